#include "install/launcher.h"

#include <string>

#include "state/install_state.h"
#include "runtime/fs/file_commands.h"
#include "runtime/process/app_runtime.h"
#include "runtime/text/codepage.h"
#include "runtime/shell/dialogs.h"
#include "runtime/text/path_parts.h"
#include "ui/main_window.h"

namespace install {

int showCommandForIndex(int32_t showIndex) {
  switch (showIndex) {
    case 1: return 0;  // SW_HIDE
    case 2: return 7;  // SW_SHOWMINNOACTIVE
    case 3: return 3;  // SW_SHOWMAXIMIZED
    default: return 1;  // SW_SHOWNORMAL, also for out-of-range indexes
  }
}

bool runProgram(const Text& path, const Text& parameters, int32_t showIndex) {
  const std::u16string widePath = runtime::pathOfText(path);
  const std::u16string wideParameters = runtime::pathOfText(parameters);
  // A product opens Data\... and Config\... relative to its current
  // directory: start it in its own folder, not in the installer's.
  const std::u16string directory = runtime::folderOf(widePath);
  const runtime::ShellRequest request = {u"Open", widePath.empty() ? nullptr : widePath.c_str(),
                                         wideParameters.c_str(), directory.c_str(),
                                         showCommandForIndex(showIndex)};
  return runtime::runShellRequest(request) == 0;
}

void onRunClicked() {
  runtime::processEvents();
  const Text& path = installState().installedProgramPath;
  // The installer ends either way; a program that did not start is said.
  if (!runProgram(path, Text(), 0))
    runtime::showMessageBox(ui::mainWindowHandle(), runtime::gbk("无法启动已安装的程序：") + "\n" + path,
                            runtime::gbk("提示"), runtime::kMbOk);
  runtime::exitProgram(0);
}

}  // namespace install
