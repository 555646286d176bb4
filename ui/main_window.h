// The main window 窗口 as the handlers see it: its controls by their form
// names and the operations the handlers rely on. The skinned-control library
// (skin/) and the form table (ui/form.*) implement it; a headless host serves
// the tests.
#pragma once

#include <cstdint>

#include "runtime/text/text.h"

namespace skin {
class Window;
}

namespace ui {

// Every control of the form, by the name the form gives it.
enum class Ctl {
  窗口,
  窗口EX1,
  ZIP压缩1,
  图片按钮_退出,
  选择夹EX1,
  // page 0: quick install
  图片框EX3,
  标签_软件名,
  按钮_快速安装,
  标签_自定义安装,
  // page 1: custom install
  图片框EX1,
  标签_软件名1,
  图片框EX2,
  标签EX2,
  编辑框_自定义目录,
  图片按钮_目录选择,
  按钮_自定义安装,
  标签_返回快速安装,
  // page 2: installing
  图片框EX5,
  标签_软件名2,
  进度条EX1,
  标签_进度,
  标签_提示文本,
  // page 3: finished
  图片框EX6,
  标签_软件名3,
  图片框EX4,
  按钮_运行,
};

// The window class of 窗口; its title is the product name. Another copy of
// the program finds this copy's window by the two.
extern const char16_t kMainWindowClassName[];

// Pages of 选择夹EX1.
constexpr int kPageQuickInstall = 0;
constexpr int kPageCustomInstall = 1;
constexpr int kPageInstalling = 2;
constexpr int kPageFinished = 3;

// The handlers the form binds to its events. A null entry means no handler.
struct FormHandlers {
  void (*onMainWindowCreated)() = nullptr;          // 窗口, creation complete
  void (*onUnzipProgress)(int32_t value) = nullptr;  // ZIP压缩1, progress
  void (*onExitClicked)() = nullptr;                 // 图片按钮_退出, click
  void (*onQuickInstallClicked)() = nullptr;         // 按钮_快速安装, click
  void (*onCustomLinkHover)(int32_t entered) = nullptr;  // 标签_自定义安装, hover
  void (*onCustomLinkClicked)() = nullptr;           // 标签_自定义安装, click
  void (*onCustomInstallClicked)() = nullptr;        // 按钮_自定义安装, click
  void (*onChooseDirectoryClicked)() = nullptr;      // 图片按钮_目录选择, click
  void (*onBackLinkHover)(int32_t entered) = nullptr;  // 标签_返回快速安装, hover
  void (*onBackLinkClicked)() = nullptr;             // 标签_返回快速安装, click
  void (*onRunClicked)() = nullptr;                  // 按钮_运行, click
};

// Creates the main window from its stored form, binds the handlers and raises
// the creation-complete event; its handler runs to its end (and may end the
// process) before this returns, and the window is shown then at the latest.
// False when the window could not be made.
bool loadMainWindow(const FormHandlers& handlers);

// While the start-up waits for the server: the controls of page 0 that lead
// to an install (按钮_快速安装, 标签_自定义安装) take no click, the
// quick-install button drawn faded. false gives them back as they were.
void setWaitingForServer(bool waiting);

// Shows 窗口 once ms have passed while events are dispatched, unless it was
// shown before; dropPendingShow() forgets a show that has not happened yet.
// The start-up uses them while it asks the server: a server that answers
// at once leaves the window to be shown in its final state. A window seen
// while it waits for the server (shown this way, or on screen already) says
// so: its quick-install button reads "正在连接服务器..." until the wait ends.
void showMainWindowAfter(uint32_t ms);
void dropPendingShow();

// 选择夹EX1: clamped to 0..3; the old page's controls hide, the new page's show.
void setCurrentPage(int page);
int currentPage();

// 进度条EX1: clamped to 0..300; writing the stored value does nothing.
void setProgressPosition(int32_t position);
int32_t progressPosition();

// Label texts are GBK Text, converted with code page 936 (never the system's
// ANSI code page).
void setLabelText(Ctl label, const Text& text);
Text labelText(Ctl label);
void setLabelColor(Ctl label, uint32_t argb);
uint32_t labelColor(Ctl label);

void setDisabled(Ctl control, bool disabled);
bool isDisabled(Ctl control);

// 编辑框_自定义目录: replaces the whole shown text.
void setEditContent(Ctl edit, const Text& text);
Text editContent(Ctl edit);

// ZIP压缩1: raises its progress event with value (the bound onUnzipProgress
// handler, when there is one). The unpack that drives it sits in install/.
void raiseUnzipProgress(int32_t value);

// Native handle of 窗口 (HWND on Windows), or nullptr when there is none.
void* mainWindowHandle();

// Test seams: the skinned window behind 窗口 (nullptr before the load), to
// drive mouse input and read the drawn frame; and closing 窗口 so that the
// next test loads a fresh one.
skin::Window* mainSkinWindowForTesting();
void closeMainWindowForTesting();
// Where a click on control lands: its centre, in pixels of 窗口 at its scale
// (the coordinates of the native window's mouse messages).
struct PixelPoint {
  int x = 0, y = 0;
};
PixelPoint controlCentreForTesting(Ctl control);

}  // namespace ui
