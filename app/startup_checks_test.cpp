// The creation handler as a whole, with the real window and the test server:
// the product name reaches every page before the guard and the gate run.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

#include "app/startup.h"
#include "manifest/server_host.h"
#include "manifest/version_gate.h"
#include "runtime/process/app_runtime.h"
#include "runtime/text/codepage.h"
#include "state/install_state.h"
#include "tests/support/test_env.h"
#include "ui/main_window.h"

using runtime::gbk;

TEST(StartupChecks, NameReachesEveryPageThenTheProductIsSelected) {
  const struct {
    const char* name;
    const char* code;
    const char* brand;
  } cases[] = {
      {"LOL岚鲸助手", "lj", "岚鲸"},
      {"", "", ""},  // an empty label is copied too; no product matches
  };
  ASSERT_TRUE(ui::loadMainWindow(ui::FormHandlers()));
  manifest::setServerHostForTesting(testServerHost());
  ASSERT_TRUE(setServerRule("/vrk/azq.txt",
                            "body=安装器版本号=（V11）岚鲸自销更新跳转=（http://example.org/lj.html）"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    installState() = InstallState();
    ui::setLabelText(ui::Ctl::标签_软件名, gbk(c.name));
    onMainWindowCreated();  // V11 on both sides: returns, the window stays
    for (ui::Ctl copy : {ui::Ctl::标签_软件名1, ui::Ctl::标签_软件名2, ui::Ctl::标签_软件名3})
      EXPECT_EQ(ui::labelText(copy), gbk(c.name));
    EXPECT_EQ(installState().productCode, c.code);
    EXPECT_EQ(installState().brandName, gbk(c.brand));
    EXPECT_EQ(installState().mainProgramUrl,
              "http://" + testServerHost() + ":5001/vrk/exe/zcx/" + c.code + "_z.exe");
  }
  setServerRule("", "");
}

namespace {

int g_quickClicks = 0, g_customClicks = 0;
DWORD g_start = 0;
long g_visibleAfterMs = -1;  // when the window was first seen on screen
bool g_waitingLookSeen = false;
bool g_clicked = false;

void clickOn(ui::Ctl control) {
  const ui::PixelPoint centre = ui::controlCentreForTesting(control);
  const LPARAM at = MAKELPARAM(centre.x, centre.y);
  HWND w = static_cast<HWND>(ui::mainWindowHandle());
  PostMessageW(w, WM_MOUSEMOVE, 0, at);
  PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(w, WM_LBUTTONUP, 0, at);
}

// Runs while the start-up checks wait for the server: once the window is on
// screen, notes how it looks and clicks both ways into an install.
void CALLBACK watchTheWindow(HWND, UINT, UINT_PTR, DWORD) {
  if (!IsWindowVisible(static_cast<HWND>(ui::mainWindowHandle()))) return;
  if (g_visibleAfterMs < 0) g_visibleAfterMs = long(GetTickCount() - g_start);
  if (ui::isDisabled(ui::Ctl::按钮_快速安装) && ui::isDisabled(ui::Ctl::标签_自定义安装) &&
      ui::labelText(ui::Ctl::按钮_快速安装) == gbk("正在连接服务器..."))
    g_waitingLookSeen = true;
  if (g_clicked) return;
  clickOn(ui::Ctl::按钮_快速安装);
  clickOn(ui::Ctl::标签_自定义安装);
  g_clicked = true;
}

void checksWatched() {
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, watchTheWindow);
  onMainWindowCreated();
  KillTimer(nullptr, timer);
}

}  // namespace

// The server takes 4 s to answer the manifest. The window is on screen while
// it is asked, saying so on its install button, and clicks on the button and
// on the custom-install link start nothing: no install before the version
// gate has its answer. The answer gives both back.
TEST(StartupChecks, WindowIsShownWhileTheServerIsAskedButNoClickStartsAnInstall) {
  manifest::setServerHostForTesting(testServerHost());
  ASSERT_TRUE(setServerRule("/vrk/azq.txt", "headerdelay=4000,body=安装器版本号=（V11）"));
  ui::FormHandlers handlers;
  handlers.onMainWindowCreated = checksWatched;
  handlers.onQuickInstallClicked = [] { ++g_quickClicks; };
  handlers.onCustomLinkClicked = [] { ++g_customClicks; };
  g_start = GetTickCount();
  ASSERT_TRUE(ui::loadMainWindow(handlers));
  std::printf("window on screen after %ld ms, the server answered after %lu ms\n", g_visibleAfterMs,
              GetTickCount() - g_start);
  EXPECT_GE(g_visibleAfterMs, 0) << "the window stayed hidden until the server answered";
  EXPECT_TRUE(g_waitingLookSeen);
  ASSERT_TRUE(g_clicked);
  runtime::processEvents();
  EXPECT_EQ(g_quickClicks, 0);
  EXPECT_EQ(g_customClicks, 0);
  EXPECT_EQ(installState().serverInstallerVersion, "V11");

  EXPECT_EQ(ui::labelText(ui::Ctl::按钮_快速安装), gbk("快速安装"));
  EXPECT_FALSE(ui::isDisabled(ui::Ctl::按钮_快速安装));
  EXPECT_FALSE(ui::isDisabled(ui::Ctl::标签_自定义安装));
  clickOn(ui::Ctl::按钮_快速安装);
  clickOn(ui::Ctl::标签_自定义安装);
  runtime::processEvents();
  EXPECT_EQ(g_quickClicks, 1);
  EXPECT_EQ(g_customClicks, 1);
  setServerRule("", "");
}
