// The real layered window under Windows: its place and style, and window
// messages reaching the handlers through the host.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/process/app_runtime.h"
#include "runtime/text/codepage.h"
#include "skin/host.h"
#include "skin/window.h"
#include "ui/form.h"
#include "ui/main_window.h"

#ifndef WM_GETDPISCALEDSIZE
#define WM_GETDPISCALEDSIZE 0x02E4
#endif

namespace {

std::vector<std::string> g_events;

ui::FormHandlers recordingHandlers() {
  ui::FormHandlers h;
  h.onExitClicked = [] { g_events.push_back("exit"); };
  h.onQuickInstallClicked = [] { g_events.push_back("quick"); };
  h.onCustomLinkHover = [](int32_t e) { g_events.push_back("hover" + std::to_string(e)); };
  h.onCustomLinkClicked = [] { g_events.push_back("customLink"); };
  return h;
}

class LayeredWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real pointer must not wander over the window and add its own moves.
    SetCursorPos(0, 0);
    g_events.clear();
    ASSERT_TRUE(ui::loadMainWindow(recordingHandlers()));
    hwnd_ = static_cast<HWND>(ui::mainWindowHandle());
    ASSERT_NE(hwnd_, nullptr);
    runtime::processEvents();
    g_events.clear();
  }
  void TearDown() override {
    ui::closeMainWindowForTesting();
    skin::setFrameIntervalForTesting(skin::kFrameIntervalMs);
  }

  LPARAM at(ui::Ctl c) const {
    const skin::Rect r = ui::mainSkinWindowForTesting()->windowRect(int(c));
    return MAKELPARAM(r.x + r.width / 2, r.y + r.height / 2);
  }
  void send(UINT msg, WPARAM wp, LPARAM lp) {
    PostMessageW(hwnd_, msg, wp, lp);
    runtime::processEvents();
  }

  HWND hwnd_ = nullptr;
};

// The work area (the screen less the taskbar) of the monitor at point.
RECT workAreaAt(POINT point) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

TEST_F(LayeredWindowTest, OpensCentredInTheWorkAreaAt440x540WithoutCaptionOrBorder) {
  RECT r{};
  ASSERT_TRUE(GetWindowRect(hwnd_, &r));
  EXPECT_EQ(r.right - r.left, 440);
  EXPECT_EQ(r.bottom - r.top, 540);
  // The pointer is at 0,0 (SetUp): the window opens on that monitor.
  const RECT work = workAreaAt(POINT{0, 0});
  EXPECT_EQ(r.left, work.left + (work.right - work.left - 440) / 2);
  EXPECT_EQ(r.top, work.top + (work.bottom - work.top - 540) / 2);
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_SYSMENU));
  EXPECT_TRUE(exStyle & WS_EX_LAYERED);
  // Its class and its title, the product name, by which other programs find it.
  wchar_t text[64] = {};
  GetClassNameW(hwnd_, text, 64);
  EXPECT_EQ(std::wstring(text), L"LanJingSetupWindow");
  GetWindowTextW(hwnd_, text, 64);
  const std::u16string title = runtime::utf8ToUtf16(ui::productNameUtf8());
  EXPECT_EQ(std::wstring(text), std::wstring(title.begin(), title.end()));
  EXPECT_NE(FindWindowW(L"LanJingSetupWindow", reinterpret_cast<const wchar_t*>(title.c_str())), nullptr);
}

TEST_F(LayeredWindowTest, MouseMessagesReachTheHandlers) {
  send(WM_MOUSEMOVE, 0, at(ui::Ctl::标签_自定义安装));
  send(WM_LBUTTONDOWN, MK_LBUTTON, at(ui::Ctl::标签_自定义安装));
  send(WM_LBUTTONUP, 0, at(ui::Ctl::标签_自定义安装));
  send(WM_MOUSEMOVE, 0, at(ui::Ctl::按钮_快速安装));
  send(WM_LBUTTONDOWN, MK_LBUTTON, at(ui::Ctl::按钮_快速安装));
  send(WM_LBUTTONUP, 0, at(ui::Ctl::按钮_快速安装));
  // A double click arrives as a press, or as WM_LBUTTONDBLCLK: one more click.
  send(WM_LBUTTONDBLCLK, MK_LBUTTON, at(ui::Ctl::按钮_快速安装));
  send(WM_LBUTTONUP, 0, at(ui::Ctl::按钮_快速安装));
  // Hover changes first on entering the link, and on leaving it for the button.
  EXPECT_EQ(g_events, (std::vector<std::string>{"hover1", "customLink", "hover0", "quick", "quick"}));
}

TEST_F(LayeredWindowTest, CloseRequestGoesToTheCloseButtonOnlyWhenEnabled) {
  send(WM_CLOSE, 0, 0);
  EXPECT_EQ(g_events, std::vector<std::string>{"exit"});
  ui::setDisabled(ui::Ctl::图片按钮_退出, true);
  send(WM_CLOSE, 0, 0);
  send(WM_LBUTTONDOWN, MK_LBUTTON, at(ui::Ctl::图片按钮_退出));
  send(WM_LBUTTONUP, 0, at(ui::Ctl::图片按钮_退出));
  EXPECT_EQ(g_events, std::vector<std::string>{"exit"});
  EXPECT_TRUE(IsWindow(hwnd_));
}

TEST_F(LayeredWindowTest, ChangesArePaintedOnTheNextPumpOnlyWhenDirty) {
  skin::setFrameIntervalForTesting(0);  // frames not paced: see the next test
  skin::Window* w = ui::mainSkinWindowForTesting();
  const uint64_t before = w->redrawCount();
  for (int i = 0; i <= 300; i += 3) ui::setProgressPosition(i);  // many changes, one pump
  EXPECT_TRUE(w->dirty());
  runtime::processEvents();
  EXPECT_FALSE(w->dirty());
  EXPECT_EQ(w->redrawCount(), before + 1);
  runtime::processEvents();
  EXPECT_EQ(w->redrawCount(), before + 1);
}

// Pumps the window's messages until it has drawn what changed; false when
// it has not after limitMs.
bool pumpUntilDrawn(skin::Window* w, DWORD limitMs) {
  const DWORD start = GetTickCount();
  while (w->dirty()) {
    if (GetTickCount() - start > limitMs) return false;
    MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    runtime::processEvents();
  }
  return true;
}

// A frame goes out at most once per interval: a change within it waits, and
// every change made meanwhile goes out in one frame when the interval is up.
TEST_F(LayeredWindowTest, ChangesWithinTheFrameIntervalGoOutWhenItIsUp) {
  const DWORD interval = 1000;
  skin::setFrameIntervalForTesting(interval);
  skin::Window* w = ui::mainSkinWindowForTesting();
  ui::setCurrentPage(ui::kPageInstalling);  // where the ring shows
  runtime::presentNow();
  Sleep(interval + 100);  // that frame is an interval ago
  ui::setProgressPosition(30);
  runtime::presentNow();
  EXPECT_FALSE(w->dirty()) << "a change an interval after the last frame goes out at once";
  const uint64_t before = w->redrawCount();
  for (int i = 33; i <= 300; i += 3) {
    ui::setProgressPosition(i);
    runtime::presentNow();
    runtime::processEvents();
  }
  EXPECT_TRUE(w->dirty()) << "changes within the interval wait for it";
  EXPECT_EQ(w->redrawCount(), before);
  ASSERT_TRUE(pumpUntilDrawn(w, 10 * interval));
  EXPECT_EQ(w->redrawCount(), before + 1);
  EXPECT_EQ(ui::progressPosition(), 300);
}

// Rows of the control's pixel rectangle that hold ink darker than the card.
int inkHeight(const skin::Image& frame, const skin::Rect& r) {
  int first = -1, last = -1;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x)
      if ((frame.at(x, y) & 0xFF) < 200) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

TEST_F(LayeredWindowTest, ChangeOfScaleRedrawsAtItAndTakesTheSuggestedRectangle) {
  // Two changes may end at the same capped scale: the hover of the one
  // before must be on screen at once, not a frame interval later.
  skin::setFrameIntervalForTesting(0);
  skin::Window* w = ui::mainSkinWindowForTesting();
  runtime::processEvents();
  const int ink1x = inkHeight(w->frame(), w->pixelRect(int(ui::Ctl::标签_软件名)));
  ASSERT_GT(ink1x, 8);
  struct Case {
    int dpi;
    int width, height;
  } cases[] = {{144, 660, 810}, {192, 880, 1080}, {120, 550, 675}, {96, 440, 540}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    // What the system would suggest on moving to a monitor of that scale,
    // one pixel wider than ours: we keep our size and its centre.
    RECT suggested{300, 100, 300 + c.width + 1, 100 + c.height};
    SendMessageW(hwnd_, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&suggested));
    runtime::processEvents();
    RECT r{};
    ASSERT_TRUE(GetWindowRect(hwnd_, &r));
    const RECT work = workAreaAt(POINT{300, 100});
    if (c.width <= work.right - work.left && c.height <= work.bottom - work.top) {
      EXPECT_EQ(r.right - r.left, c.width);
      EXPECT_EQ(r.bottom - r.top, c.height);
      EXPECT_EQ(r.left, 300);
      EXPECT_EQ(r.top, 100);
      EXPECT_EQ(w->dpi(), c.dpi);
    } else {
      // Too large for the work area of that monitor (the test screen is
      // 1280 x 800): drawn at a smaller scale that fits, around the same centre.
      EXPECT_LT(w->dpi(), c.dpi);
      EXPECT_LE(r.right - r.left, work.right - work.left);
      EXPECT_LE(r.bottom - r.top, work.bottom - work.top);
      EXPECT_EQ(r.left, 300 + (c.width + 1 - (r.right - r.left)) / 2);
      EXPECT_EQ(r.top, 100 + (c.height - (r.bottom - r.top)) / 2);
    }
    EXPECT_EQ(w->frame().width, r.right - r.left);
    EXPECT_FALSE(w->dirty());
    // GDI drew the product name at the scaled size, not a 1x run enlarged.
    EXPECT_NEAR(inkHeight(w->frame(), w->pixelRect(int(ui::Ctl::标签_软件名))), ink1x * w->dpi() / 96.0, 2.0);

    // Asked ahead of such a change, the window gives its own size there.
    SIZE size{};
    EXPECT_TRUE(SendMessageW(hwnd_, WM_GETDPISCALEDSIZE, WPARAM(c.dpi), reinterpret_cast<LPARAM>(&size)));
    EXPECT_EQ(size.cx, c.width);
    EXPECT_EQ(size.cy, c.height);

    // Mouse messages carry pixels: a click in the middle of the drawn
    // button still reaches its handler, the link's hover too.
    g_events.clear();
    const skin::Rect link = w->pixelRect(int(ui::Ctl::标签_自定义安装));
    const skin::Rect button = w->pixelRect(int(ui::Ctl::按钮_快速安装));
    const LPARAM onLink = MAKELPARAM(link.x + link.width / 2, link.y + link.height / 2);
    const LPARAM onButton = MAKELPARAM(button.x + 2, button.y + button.height - 2);
    send(WM_MOUSEMOVE, 0, onLink);
    send(WM_MOUSEMOVE, 0, onButton);
    send(WM_LBUTTONDOWN, MK_LBUTTON, onButton);
    send(WM_LBUTTONUP, 0, onButton);
    EXPECT_EQ(g_events, (std::vector<std::string>{"hover1", "hover0", "quick"}));
  }
}

TEST_F(LayeredWindowTest, DestroyingTheWindowEndsTheMessageLoop) {
  DestroyWindow(hwnd_);
  EXPECT_EQ(ui::mainWindowHandle(), nullptr);
  EXPECT_EQ(runtime::runMessageLoop(), 0);  // returns at once: no window left
}

}  // namespace
