#include "ui/window_handlers.h"

#include "runtime/process/app_runtime.h"
#include "runtime/text/codepage.h"
#include "runtime/shell/dialogs.h"
#include "ui/main_window.h"

namespace ui {

namespace {

void setLinkColor(Ctl label, int32_t entered) {
  setLabelColor(label, entered == 1 ? kLinkColorHovered : kLinkColorNormal);
}

}  // namespace

void onCustomLinkHover(int32_t entered) { setLinkColor(Ctl::标签_自定义安装, entered); }

void onBackLinkHover(int32_t entered) { setLinkColor(Ctl::标签_返回快速安装, entered); }

void onBackLinkClicked() { setCurrentPage(kPageQuickInstall); }

void onExitClicked() {
  // OK and Cancel, OK the default, no icon; owned by the main window so the
  // window takes no input while the question is open.
  int answer = runtime::showMessageBox(mainWindowHandle(), runtime::gbk("您确定现在退出安装吗？"),
                                       runtime::gbk("提示"), runtime::kMbOkCancel);
  if (answer == runtime::kIdOk) runtime::exitProgram(0);
}

}  // namespace ui
