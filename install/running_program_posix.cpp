// The native build installs no Windows program that could be running.
#include "install/running_program.h"

namespace install {

bool isProgramRunning(const Text&) { return false; }

}  // namespace install
