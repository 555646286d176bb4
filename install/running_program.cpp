#include "install/running_program.h"

#include "install/path_utils.h"
#include "runtime/process/process_search.h"

namespace install {

bool isProgramRunning(const Text& programPath) {
  return runtime::isProgramFileRunning(pathOfText(programPath));
}

}  // namespace install
