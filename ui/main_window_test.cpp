// The main window as the handlers see it, on the headless host: pages,
// the progress range, label texts, and mouse input reaching the handlers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/text/codepage.h"
#include "skin/window.h"
#include "ui/form.h"
#include "ui/main_window.h"

using runtime::gbk;

namespace {

// What the handlers saw.
struct Seen {
  // Each click handler pushes its own tag here, and the tests compare whole vectors, so both the
  // order and the number of clicks count.
  std::vector<std::string> clicks;
  // Which link raised a hover and the value it passed: 1 on entering and 0 on leaving, as the
  // hover test traces.
  std::vector<std::pair<std::string, int32_t>> hovers;
  std::vector<int32_t> unzip;
  // loadMainWindow raises creation-complete once per load, so after SetUp this should be exactly
  // 1.
  int created = 0;
  bool windowExistedAtCreation = false;
};
// FormHandlers holds plain function pointers, so the recording lambdas can't capture anything and
// must write to this global.
Seen g_seen;

// Binds every handler of the form to a captureless lambda that records its event in g_seen under a
// short tag.
ui::FormHandlers recordingHandlers() {
  ui::FormHandlers h;
  h.onMainWindowCreated = [] {
    ++g_seen.created;
    // loadMainWindow moves the new window into its slot before it raises creation-complete, so the
    // test seam already sees it here.
    g_seen.windowExistedAtCreation = ui::mainSkinWindowForTesting() != nullptr;
  };
  h.onUnzipProgress = [](int32_t v) { g_seen.unzip.push_back(v); };
  h.onExitClicked = [] { g_seen.clicks.push_back("exit"); };
  h.onQuickInstallClicked = [] { g_seen.clicks.push_back("quick"); };
  h.onCustomLinkHover = [](int32_t e) { g_seen.hovers.push_back({"custom", e}); };
  h.onCustomLinkClicked = [] { g_seen.clicks.push_back("customLink"); };
  h.onCustomInstallClicked = [] { g_seen.clicks.push_back("customInstall"); };
  h.onChooseDirectoryClicked = [] { g_seen.clicks.push_back("chooseDir"); };
  h.onBackLinkHover = [](int32_t e) { g_seen.hovers.push_back({"back", e}); };
  h.onBackLinkClicked = [] { g_seen.clicks.push_back("backLink"); };
  h.onRunClicked = [] { g_seen.clicks.push_back("run"); };
  return h;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before the load, because the load itself raises creation-complete and records into
    // g_seen.
    g_seen = Seen();
    ASSERT_TRUE(ui::loadMainWindow(recordingHandlers()));
    win_ = ui::mainSkinWindowForTesting();
    ASSERT_NE(win_, nullptr);
  }
  // Closing here makes the next test's load start from a fresh form, with no state left over from
  // this one.
  void TearDown() override { ui::closeMainWindowForTesting(); }

  // Centre of a control in window coordinates.
  std::pair<int, int> centre(ui::Ctl c) const {
    // windowRect is in window units, the coordinates that win_'s mouse calls take, not the pixels
    // of controlCentreForTesting.
    skin::Rect r = win_->windowRect(int(c));
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  // The move comes first so that hover is entered as a real pointer would. The press and release
  // then land on the same control, which is what makes a click.
  void clickOn(ui::Ctl c) {
    auto [x, y] = centre(c);
    win_->mouseMove(x, y);
    win_->mouseDown(x, y);
    win_->mouseUp(x, y);
  }
  bool shown(ui::Ctl c) const { return win_->isShown(int(c)); }

  skin::Window* win_ = nullptr;
};

TEST_F(MainWindowTest, CreationCompleteRunsOnceInsideTheLoad) {
  EXPECT_EQ(g_seen.created, 1);
  EXPECT_TRUE(g_seen.windowExistedAtCreation);
  EXPECT_EQ(ui::currentPage(), ui::kPageQuickInstall);
}

TEST_F(MainWindowTest, PageIsClampedAndOnlyItsControlsShow) {
  struct Case {
    int requested;
    int shownPage;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 3}, {100, 3}, {INT_MAX, 3}, {-1, 0}, {INT_MIN, 0}, {0, 0}};
  // One control of each page, and the banner's two children.
  const ui::Ctl perPage[] = {ui::Ctl::按钮_快速安装, ui::Ctl::按钮_自定义安装, ui::Ctl::进度条EX1, ui::Ctl::按钮_运行};
  // Out-of-range requests clamp to the nearest page: 4, 100 and INT_MAX show page 3, and -1 and
  // INT_MIN show page 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    ui::setCurrentPage(c.requested);
    EXPECT_EQ(ui::currentPage(), c.shownPage);
    // perPage[p] belongs to page p, so each control must be shown on its own page and nowhere
    // else.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(shown(perPage[p]), p == c.shownPage) << "page " << p;
    EXPECT_EQ(shown(ui::Ctl::标签_软件名1), c.shownPage == ui::kPageCustomInstall);
    EXPECT_EQ(shown(ui::Ctl::图片框EX2), c.shownPage == ui::kPageCustomInstall);
    EXPECT_TRUE(shown(ui::Ctl::图片按钮_退出));  // the window's own control
  }
}

// The range is 0..kProgressMaximum (300): 301 and INT32_MAX store 300, and -1 and INT32_MIN store
// 0.
TEST_F(MainWindowTest, ProgressPositionIsClampedToItsRange) {
  struct Case {
    int32_t written, stored;
  } cases[] = {{150, 150}, {300, 300}, {301, 300}, {INT32_MAX, 300}, {-1, 0}, {INT32_MIN, 0}, {7, 7}};
  for (const Case& c : cases) {
    ui::setProgressPosition(c.written);
    EXPECT_EQ(ui::progressPosition(), c.stored) << c.written;
  }
}

TEST_F(MainWindowTest, LabelTextsReadBackAsStoredGbk) {
  EXPECT_EQ(ui::labelText(ui::Ctl::标签_软件名), gbk(ui::productNameUtf8()));
  // The progress label's stored text in the form.
  EXPECT_EQ(ui::labelText(ui::Ctl::标签_进度), "0%");
  const Text chinese = gbk("LOL云獭助手");
  for (ui::Ctl label : {ui::Ctl::标签_软件名1, ui::Ctl::标签_软件名2, ui::Ctl::标签_软件名3, ui::Ctl::标签_提示文本}) {
    // setLabelText converts GBK to UTF-16 and labelText converts back with code page 936, so
    // equality shows that the round trip keeps these characters.
    ui::setLabelText(label, chinese);
    EXPECT_EQ(ui::labelText(label), chinese);
  }
  ui::setEditContent(ui::Ctl::编辑框_自定义目录, gbk("D:\\游戏\\LanJing"));
  EXPECT_EQ(ui::editContent(ui::Ctl::编辑框_自定义目录), gbk("D:\\游戏\\LanJing"));
}

TEST_F(MainWindowTest, EachClickableControlReachesItsHandler) {
  struct Case {
    int page;
    ui::Ctl control;
    const char* handler;  // nullptr: a decoration, nothing happens
  } cases[] = {
      {0, ui::Ctl::按钮_快速安装, "quick"},       {0, ui::Ctl::标签_自定义安装, "customLink"},
      {1, ui::Ctl::按钮_自定义安装, "customInstall"}, {1, ui::Ctl::图片按钮_目录选择, "chooseDir"},
      {1, ui::Ctl::标签_返回快速安装, "backLink"},   {3, ui::Ctl::按钮_运行, "run"},
      {0, ui::Ctl::图片按钮_退出, "exit"},         {0, ui::Ctl::图片框EX3, nullptr},
      {0, ui::Ctl::标签_软件名, nullptr},          {1, ui::Ctl::图片框EX1, nullptr},
      {1, ui::Ctl::标签_软件名1, nullptr},         {1, ui::Ctl::编辑框_自定义目录, nullptr},
      {2, ui::Ctl::进度条EX1, nullptr},            {2, ui::Ctl::标签_进度, nullptr},
      {3, ui::Ctl::图片框EX4, nullptr},
  };
  for (const Case& c : cases) {
    // The form's own label names the failing case in the trace.
    SCOPED_TRACE(ui::formControl(c.control).label);
    g_seen.clicks.clear();
    // Switch pages first, because controls of hidden pages take no clicks.
    ui::setCurrentPage(c.page);
    clickOn(c.control);
    if (c.handler) {
      EXPECT_EQ(g_seen.clicks, std::vector<std::string>{c.handler});
    } else {
      EXPECT_TRUE(g_seen.clicks.empty());
    }
  }
}

TEST_F(MainWindowTest, HandCursorOnlyOverTheLinksAndTheFolderButton) {
  struct Case {
    int page;
    ui::Ctl control;
    bool hand;
  } cases[] = {
      {0, ui::Ctl::标签_自定义安装, true}, {1, ui::Ctl::标签_返回快速安装, true}, {1, ui::Ctl::图片按钮_目录选择, true},
      {0, ui::Ctl::按钮_快速安装, false},  {0, ui::Ctl::标签_软件名, false},      {1, ui::Ctl::编辑框_自定义目录, false},
  };
  for (const Case& c : cases) {
    ui::setCurrentPage(c.page);
    auto [x, y] = centre(c.control);
    // The hand cursor depends on the control under the point, which is why the page is set before
    // each probe.
    EXPECT_EQ(win_->wantsHandCursor(x, y), c.hand) << ui::formControl(c.control).label;
  }
}

TEST_F(MainWindowTest, ControlsOfHiddenPagesTakeNoClicks) {
  // On page 2, both install buttons of pages 0 and 1 are hidden.
  ui::setCurrentPage(ui::kPageInstalling);
  // 按钮_快速安装 (page 0) lies where nothing of page 2 takes the mouse.
  clickOn(ui::Ctl::按钮_快速安装);
  clickOn(ui::Ctl::按钮_自定义安装);
  EXPECT_TRUE(g_seen.clicks.empty());
}

TEST_F(MainWindowTest, DisabledCloseButtonIgnoresClicksUntilEnabled) {
  // isDisabled reads the flag straight back from the skin control.
  ui::setDisabled(ui::Ctl::图片按钮_退出, true);
  EXPECT_TRUE(ui::isDisabled(ui::Ctl::图片按钮_退出));
  clickOn(ui::Ctl::图片按钮_退出);
  EXPECT_TRUE(g_seen.clicks.empty());
  ui::setDisabled(ui::Ctl::图片按钮_退出, false);
  clickOn(ui::Ctl::图片按钮_退出);
  EXPECT_EQ(g_seen.clicks, std::vector<std::string>{"exit"});
}

// While the start-up waits for the server, neither way into an install
// answers and the window seen says why; the close button still answers.
TEST_F(MainWindowTest, WhileWaitingForTheServerNothingLeadsToAnInstall) {
  // This disables 按钮_快速安装 and 标签_自定义安装, but not the close button.
  ui::setWaitingForServer(true);
  // When the window is shown, the host calls sayWaitingForServer, which saves the button's text
  // and puts up the waiting text.
  ui::showMainWindowAfter(250);  // the headless host shows it at once
  EXPECT_EQ(ui::labelText(ui::Ctl::按钮_快速安装), gbk("正在连接服务器..."));
  clickOn(ui::Ctl::按钮_快速安装);
  clickOn(ui::Ctl::标签_自定义安装);
  clickOn(ui::Ctl::图片按钮_退出);
  EXPECT_EQ(g_seen.clicks, std::vector<std::string>{"exit"});
  // The disabled link raised no hover even though clickOn moved the pointer onto it.
  EXPECT_TRUE(g_seen.hovers.empty());

  ui::setWaitingForServer(false);
  // Ending the wait restores the text saved when the waiting text went up.
  EXPECT_EQ(ui::labelText(ui::Ctl::按钮_快速安装), gbk("快速安装"));
  clickOn(ui::Ctl::按钮_快速安装);
  clickOn(ui::Ctl::标签_自定义安装);
  EXPECT_EQ(g_seen.clicks, (std::vector<std::string>{"exit", "quick", "customLink"}));
}

TEST_F(MainWindowTest, PressAndReleaseOverDifferentControlsIsNoClick) {
  auto [qx, qy] = centre(ui::Ctl::按钮_快速安装);
  auto [lx, ly] = centre(ui::Ctl::标签_自定义安装);
  win_->mouseDown(qx, qy);
  win_->mouseMove(lx, ly);
  win_->mouseUp(lx, ly);
  // Pressed on the page, released over the button: no click either.
  win_->mouseDown(200, 480);
  win_->mouseUp(qx, qy);
  EXPECT_TRUE(g_seen.clicks.empty());
  // Dragged off and back before the release still clicks.
  win_->mouseDown(qx, qy);
  win_->mouseMove(200, 480);
  win_->mouseUp(qx, qy);
  EXPECT_EQ(g_seen.clicks, std::vector<std::string>{"quick"});
}

TEST_F(MainWindowTest, DoubleClickGivesTwoClicks) {
  auto [x, y] = centre(ui::Ctl::按钮_快速安装);
  // Two quick press-and-release pairs count as two clicks, because nothing here merges them into
  // one.
  for (int i = 0; i < 2; ++i) {
    win_->mouseDown(x, y);
    win_->mouseUp(x, y);
  }
  EXPECT_EQ(g_seen.clicks, (std::vector<std::string>{"quick", "quick"}));
}

TEST_F(MainWindowTest, HoverEntersAndLeavesOneControlAtATime) {
  auto [lx, ly] = centre(ui::Ctl::标签_自定义安装);
  auto [qx, qy] = centre(ui::Ctl::按钮_快速安装);
  // Expected trace: enter (1), no event for the move inside the label, leave onto the page (0),
  // enter (1), leave for the button (0), enter (1), leave the window (0).
  win_->mouseMove(lx, ly);
  win_->mouseMove(lx + 1, ly);  // moving within the label raises nothing more
  win_->mouseMove(200, 480);    // off the label, onto the page
  win_->mouseMove(lx, ly);
  win_->mouseMove(qx, qy);      // straight onto another control
  win_->mouseMove(lx, ly);
  win_->mouseLeave();           // out of the window
  using H = std::pair<std::string, int32_t>;
  EXPECT_EQ(g_seen.hovers, (std::vector<H>{{"custom", 1}, {"custom", 0}, {"custom", 1}, {"custom", 0},
                                           {"custom", 1}, {"custom", 0}}));
  // -1 means no control is hovered after the pointer leaves the window.
  EXPECT_EQ(win_->hovered(), -1);
  win_->mouseMove(qx, qy);
  EXPECT_EQ(win_->hovered(), int(ui::Ctl::按钮_快速安装));
}

TEST_F(MainWindowTest, LinkColourIsWrittenAndReadBack) {
  // The link starts in the form's grey, kTextGrey.
  EXPECT_EQ(ui::labelColor(ui::Ctl::标签_自定义安装), 0xFF7A7A7Au);
  ui::setLabelColor(ui::Ctl::标签_自定义安装, 0xFF000000u);
  EXPECT_EQ(ui::labelColor(ui::Ctl::标签_自定义安装), 0xFF000000u);
}

TEST_F(MainWindowTest, OperationsBeforeTheLoadDoNothing) {
  // With no window, isControl and skinned() find nothing, so the setters do nothing and the
  // getters return 0, an empty Text or nullptr. TearDown's second close then returns at once.
  ui::closeMainWindowForTesting();
  ui::setCurrentPage(2);
  ui::setProgressPosition(5);
  ui::setLabelText(ui::Ctl::标签_进度, "5%");
  EXPECT_EQ(ui::currentPage(), 0);
  EXPECT_EQ(ui::progressPosition(), 0);
  EXPECT_EQ(ui::labelText(ui::Ctl::标签_进度), "");
  EXPECT_EQ(ui::mainWindowHandle(), nullptr);
}

}  // namespace
