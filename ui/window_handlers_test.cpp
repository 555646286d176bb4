/*
 * Tests the main window's link, back and exit handlers on a window loaded once for the whole
 * suite. The message box is replaced by answerBox, which records its arguments and returns
 * g_answer. SetUp installs that hook, clears the record and returns to page 0 before every test.
 * So each test starts on the quick-install page, and a test that wants an answer sets g_answer
 * before calling onExitClicked.
 */
#include "ui/window_handlers.h"

#include <gtest/gtest.h>

#include "runtime/process/app_runtime.h"
#include "runtime/text/codepage.h"
#include "runtime/shell/dialogs.h"
#include "ui/main_window.h"

namespace {

// Arguments of the last message-box request, plus how many requests were made.
struct Box {
  void* owner = nullptr;
  Text text, caption;
  unsigned style = 0;
  int shown = 0;
};
Box g_box;
// Defaults to Cancel, so onExitClicked returns instead of ending the process unless a test chooses
// OK.
int g_answer = runtime::kIdCancel;

int answerBox(void* owner, const Text& text, const Text& caption, unsigned style) {
  g_box.owner = owner;
  g_box.text = text;
  g_box.caption = caption;
  g_box.style = style;
  ++g_box.shown;
  return g_answer;
}

class WindowHandlers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(ui::loadMainWindow(ui::FormHandlers())); }
  void SetUp() override {
    runtime::setMessageBoxHookForTesting(answerBox);
    g_box = Box();
    ui::setCurrentPage(ui::kPageQuickInstall);
  }
};

}  // namespace

TEST_F(WindowHandlers, LinkIsBlackOnlyForExactlyOne) {
  const struct {
    int32_t entered;
    uint32_t colour;
  } table[] = {{1, 0xFF000000}, {0, 0xFF7A7A7A}, {2, 0xFF7A7A7A}, {-1, 0xFF7A7A7A}};
  for (const auto& row : table) {
    ui::onCustomLinkHover(row.entered);
    EXPECT_EQ(ui::labelColor(ui::Ctl::标签_自定义安装), row.colour) << row.entered;
    ui::onBackLinkHover(row.entered);
    EXPECT_EQ(ui::labelColor(ui::Ctl::标签_返回快速安装), row.colour) << row.entered;
  }
}

TEST_F(WindowHandlers, BackLinkReturnsToPageZeroAndKeepsTheRest) {
  ui::setCurrentPage(ui::kPageCustomInstall);
  ui::setEditContent(ui::Ctl::编辑框_自定义目录, "D:\\Games");
  ui::onBackLinkClicked();
  EXPECT_EQ(ui::currentPage(), ui::kPageQuickInstall);
  EXPECT_EQ(ui::editContent(ui::Ctl::编辑框_自定义目录), "D:\\Games");
}

TEST_F(WindowHandlers, CancelInTheExitQuestionChangesNothing) {
  ui::setCurrentPage(ui::kPageCustomInstall);
  ui::onBackLinkHover(1);
  g_answer = runtime::kIdCancel;
  ui::onExitClicked();
  EXPECT_EQ(g_box.shown, 1);
  EXPECT_EQ(g_box.text, runtime::gbk("您确定现在退出安装吗？"));
  EXPECT_EQ(g_box.caption, runtime::gbk("提示"));
  EXPECT_EQ(g_box.style, runtime::kMbOkCancel);  // OK default, no icon
  EXPECT_EQ(g_box.owner, ui::mainWindowHandle());
  EXPECT_EQ(ui::currentPage(), ui::kPageCustomInstall);
  EXPECT_EQ(ui::labelColor(ui::Ctl::标签_返回快速安装), 0xFF000000u);
}

TEST_F(WindowHandlers, OkInTheExitQuestionEndsWithZero) {
  for (int page : {ui::kPageQuickInstall, ui::kPageCustomInstall, ui::kPageFinished}) {
    ui::setCurrentPage(page);
    g_answer = runtime::kIdOk;
    // EXPECT_EXIT runs the call in a child process, so exitProgram(0) ends only the child and the
    // loop goes on to the next page.
    EXPECT_EXIT(ui::onExitClicked(), ::testing::ExitedWithCode(0), "") << "page " << page;
  }
}
