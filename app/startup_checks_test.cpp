// The creation handler as a whole, with the real window and the test server:
// the product name reaches every page before the guard and the gate run.
#include <gtest/gtest.h>

#include <windows.h>

#include "app/startup.h"
#include "manifest/server_host.h"
#include "manifest/version_gate.h"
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

int g_ticks = 0;
bool g_visibleDuringChecks = false;

void CALLBACK onTick(HWND, UINT, UINT_PTR, DWORD) {
  ++g_ticks;
  if (IsWindowVisible(static_cast<HWND>(ui::mainWindowHandle()))) g_visibleDuringChecks = true;
}

void checksWithATimer() {
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, onTick);
  onMainWindowCreated();
  KillTimer(nullptr, timer);
}

}  // namespace

// The server takes 1.5 s to answer the manifest: meanwhile the program goes
// on processing its events (a timer keeps firing), but the window is shown
// only once the start-up checks are done, so no click can reach it and no
// install can start before the version gate has its answer.
TEST(StartupChecks, EventsRunButTheWindowIsHiddenWhileTheManifestIsRead) {
  manifest::setServerHostForTesting(testServerHost());
  ASSERT_TRUE(setServerRule("/vrk/azq.txt", "headerdelay=1500,body=安装器版本号=（V11）"));
  ui::FormHandlers handlers;
  handlers.onMainWindowCreated = checksWithATimer;
  ASSERT_TRUE(ui::loadMainWindow(handlers));
  EXPECT_GE(g_ticks, 5);
  EXPECT_FALSE(g_visibleDuringChecks);
  EXPECT_TRUE(IsWindowVisible(static_cast<HWND>(ui::mainWindowHandle())));
  EXPECT_EQ(installState().serverInstallerVersion, "V11");
  setServerRule("", "");
}
