/*
 * Converts the GBK path to a run-time path and asks the run time's process search.
 */
#include "install/running_program.h"

#include "runtime/fs/file_commands.h"
#include "runtime/process/process_search.h"

namespace install {

bool isProgramRunning(const Text& programPath) {
  return runtime::isProgramFileRunning(runtime::pathOfText(programPath));
}

}  // namespace install
