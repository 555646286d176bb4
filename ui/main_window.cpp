#include "ui/main_window.h"

#include <memory>

#include "runtime/process/app_runtime.h"
#include "runtime/text/codepage.h"
#include "skin/host.h"
#include "ui/form.h"

namespace ui {

const char16_t kMainWindowClassName[] = u"LanJingSetupWindow";

namespace {

struct MainWindow {
  skin::Window window{kWindowWidth, kWindowHeight};
  std::unique_ptr<skin::Host> host;
  FormHandlers handlers;
  bool alive = false;  // the native window exists and was counted
  bool waitingForServer = false;
  bool waitingTextShown = false;
  std::u16string quickInstallText;  // the button's own text while it waits
};

std::unique_ptr<MainWindow>& mainWindow() {
  static std::unique_ptr<MainWindow> w;
  return w;
}

skin::Window* skinned() {
  auto& w = mainWindow();
  return w ? &w->window : nullptr;
}

void onHostDestroyed() {
  auto& w = mainWindow();
  if (w && w->alive) {
    w->alive = false;
    runtime::noteWindowDestroyed();
  }
}

bool isControl(Ctl c) { return int(c) >= 0 && skinned() && int(c) < skinned()->count(); }

// Destroys the native window and forgets the form: the next load starts afresh.
void closeMainWindow() {
  auto& w = mainWindow();
  if (!w) return;
  if (w->host) w->host->destroy();
  onHostDestroyed();
  w.reset();
}

}  // namespace

bool loadMainWindow(const FormHandlers& handlers) {
  closeMainWindow();
  auto w = std::make_unique<MainWindow>();
  w->handlers = handlers;
  if (!buildForm(&w->window, handlers)) return false;
  w->host = skin::makePlatformHost();
  w->host->setDestroyedListener(&onHostDestroyed);
  const std::u16string title = runtime::utf8ToUtf16(productNameUtf8());
  if (!w->host->create(&w->window, kMainWindowClassName, title)) return false;
  w->alive = true;
  mainWindow() = std::move(w);
  runtime::noteWindowCreated();
  // Creation complete: the handler runs to its end (or ends the process);
  // the window is shown when it returns, unless the handler showed it
  // already while it waited for the server.
  if (handlers.onMainWindowCreated) handlers.onMainWindowCreated();
  if (mainWindow()) mainWindow()->host->show();
  return true;
}

namespace {

// Only a window that is seen while it waits says so: under Wine each new
// text costs its rasterisation, a tenth of a second and more for Chinese,
// and a server that answers at once leaves nothing to say.
void sayWaitingForServer() {
  auto& w = mainWindow();
  if (!w || !w->waitingForServer || w->waitingTextShown) return;
  const int button = int(Ctl::按钮_快速安装);
  w->quickInstallText = w->window.text(button);
  w->window.setText(button, u"正在连接服务器...");
  w->waitingTextShown = true;
}

}  // namespace

void showMainWindowAfter(uint32_t ms) {
  if (mainWindow()) mainWindow()->host->showAfter(ms, &sayWaitingForServer);
}

void dropPendingShow() {
  if (mainWindow()) mainWindow()->host->dropPendingShow();
}

void setWaitingForServer(bool waiting) {
  auto& w = mainWindow();
  if (!w || w->waitingForServer == waiting) return;
  w->waitingForServer = waiting;
  if (!waiting && w->waitingTextShown) {
    w->window.setText(int(Ctl::按钮_快速安装), w->quickInstallText);
    w->waitingTextShown = false;
  }
  setDisabled(Ctl::按钮_快速安装, waiting);
  setDisabled(Ctl::标签_自定义安装, waiting);
}

void setCurrentPage(int page) {
  if (skinned()) skinned()->setCurrentPage(page);
}

int currentPage() { return skinned() ? skinned()->currentPage() : 0; }

void setProgressPosition(int32_t position) {
  if (skinned()) skinned()->setPosition(int(Ctl::进度条EX1), position);
}

int32_t progressPosition() { return skinned() ? skinned()->position(int(Ctl::进度条EX1)) : 0; }

void setLabelText(Ctl label, const Text& text) {
  if (isControl(label)) skinned()->setText(int(label), runtime::gbkToUtf16(text));
}

Text labelText(Ctl label) {
  return isControl(label) ? runtime::utf16ToGbk(skinned()->text(int(label))) : Text();
}

void setLabelColor(Ctl label, uint32_t argb) {
  if (isControl(label)) skinned()->setTextColor(int(label), argb);
}

uint32_t labelColor(Ctl label) { return isControl(label) ? skinned()->control(int(label)).textColor : 0; }

void setDisabled(Ctl control, bool disabled) {
  if (isControl(control)) skinned()->setDisabled(int(control), disabled);
}

bool isDisabled(Ctl control) { return isControl(control) && skinned()->control(int(control)).disabled; }

void setEditContent(Ctl edit, const Text& text) {
  if (isControl(edit)) skinned()->setText(int(edit), runtime::gbkToUtf16(text));
}

Text editContent(Ctl edit) {
  return isControl(edit) ? runtime::utf16ToGbk(skinned()->text(int(edit))) : Text();
}

void raiseUnzipProgress(int32_t value) {
  if (mainWindow() && mainWindow()->handlers.onUnzipProgress) mainWindow()->handlers.onUnzipProgress(value);
}

void* mainWindowHandle() { return mainWindow() ? mainWindow()->host->nativeHandle() : nullptr; }

skin::Window* mainSkinWindowForTesting() { return skinned(); }

void closeMainWindowForTesting() { closeMainWindow(); }

PixelPoint controlCentreForTesting(Ctl control) {
  if (!isControl(control)) return PixelPoint();
  const skin::Rect r = skinned()->pixelRect(int(control));
  return PixelPoint{r.x + r.width / 2, r.y + r.height / 2};
}

}  // namespace ui
