// The native build installs no Windows program that could be running.
#include "install/running_program.h"

bool isProgramRunning(const Text&) { return false; }
