/*
 * Tests the custom-install folder choice with hooks in place of the folder browser and the message
 * box. Each test sets g_answer to what the browser returns, calls the handlers and checks the edit
 * box and installState().customDir against the default directory. SetUp gives every test a fresh
 * window, a fixed non-ASCII default directory, the hooks and an empty box list; TearDown removes
 * the hooks and clears both directories so nothing leaks into the next test.
 */
#include "install/directory_choice.h"

#include <gtest/gtest.h>

#include <vector>

#include "state/install_state.h"
#include "runtime/shell/dialogs.h"
#include "runtime/shell/folder_browser.h"
#include "runtime/text/codepage.h"
#include "ui/main_window.h"

using namespace install;

using runtime::chosenFolderOf;
using runtime::gbk;
using runtime::setFolderBrowserHookForTesting;

namespace {

// The UTF-16 path the hooked browser returns; empty stands for a cancelled dialog.
std::u16string g_answer;
// The title of the latest browser request, compared with the expected prompt after a test's calls.
Text g_titleAsked;

std::u16string answerWithChosenFolder(const Text& title) {
  g_titleAsked = title;
  return g_answer;
}

std::vector<Text> g_boxes;
// Keeps the text of each message box and answers OK, so no dialog waits for a user.
int recordBox(void*, const Text& text, const Text&, unsigned) {
  g_boxes.push_back(text);
  return runtime::kIdOk;
}

class DirectoryChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::loadMainWindow(ui::FormHandlers{}));
    // A GBK default with a Chinese user name, so the default directory is not plain ASCII.
    installState().defaultDir = gbk("C:\\Users\\张三\\AppData\\Roaming\\LanJing");
    setFolderBrowserHookForTesting(answerWithChosenFolder);
    runtime::setMessageBoxHookForTesting(recordBox);
    g_boxes.clear();
  }
  void TearDown() override {
    setFolderBrowserHookForTesting(nullptr);
    runtime::setMessageBoxHookForTesting(nullptr);
    installState().customDir.clear();
    installState().defaultDir.clear();
  }
  // Only the test reads the edit box; the handlers under test only write it.
  static Text edit() { return ui::editContent(ui::Ctl::编辑框_自定义目录); }
  static Text customDir() { return installState().customDir; }
  static Text defaultDir() { return installState().defaultDir; }
};

TEST_F(DirectoryChoiceTest, CustomLinkShowsTheDefaultDirectory) {
  ui::setCurrentPage(ui::kPageQuickInstall);
  onCustomLinkClicked();
  EXPECT_EQ(ui::currentPage(), ui::kPageCustomInstall);
  EXPECT_EQ(edit(), defaultDir());
  EXPECT_EQ(customDir(), defaultDir());
}

TEST_F(DirectoryChoiceTest, ChosenFolderGetsTheLanJingFolderBelowIt) {
  struct Case {
    Text chosen;
    Text shown;
    Text customDir;  // empty: the default directory
  } cases[] = {
      {"D:\\Games", "D:\\Games", "D:\\Games\\LanJing"},
      {"X:\\", "X:\\", "X:\\LanJing"},
      {"", "", ""},  // cancelled
      // A folder named LanJing is the install folder itself.
      {"D:\\LanJing", "D:\\", "D:\\LanJing"},
      {"D:\\Games\\LanJing", "D:\\Games", "D:\\Games\\LanJing"},
      {"\\\\server\\share\\LanJing", "\\\\server\\share", "\\\\server\\share\\LanJing"},
      // The word elsewhere in the path changes nothing.
      {"D:\\MyLanJingTools", "D:\\MyLanJingTools", "D:\\MyLanJingTools\\LanJing"},
      {"C:\\Users\\LanJing\\Desktop", "C:\\Users\\LanJing\\Desktop",
       "C:\\Users\\LanJing\\Desktop\\LanJing"},
      {"D:\\LanJingX\\sub", "D:\\LanJingX\\sub", "D:\\LanJingX\\sub\\LanJing"},
      {"\\\\server\\share\\x", "\\\\server\\share\\x", "\\\\server\\share\\x\\LanJing"},
      {gbk("E:\\游戏\\岚鲸"), gbk("E:\\游戏\\岚鲸"), gbk("E:\\游戏\\岚鲸\\LanJing")},
      {"D:\\lanjing", "D:\\lanjing", "D:\\lanjing\\LanJing"},  // letter case matters
      // The GBK form of 籠 ends in the byte of a backslash: not a separator.
      {gbk("D:\\籠"), gbk("D:\\籠"), gbk("D:\\籠\\LanJing")},
      {gbk("D:\\籠\\LanJing"), gbk("D:\\籠"), gbk("D:\\籠\\LanJing")},
  };
  // Each case first clicks the custom link, resetting the edit box and customDir to the default,
  // so cases do not depend on one another. An empty shown or customDir means the default: the
  // cancelled case expects both to equal defaultDir().
  for (const Case& c : cases) {
    onCustomLinkClicked();
    // The browser hook answers in UTF-16, so each GBK case path is converted back to wide text.
    g_answer = runtime::gbkToUtf16(c.chosen);
    onChooseDirectoryClicked();
    const Text shown = c.shown.empty() ? defaultDir() : c.shown;
    const Text dir = c.customDir.empty() ? defaultDir() : c.customDir;
    EXPECT_EQ(edit(), shown) << c.chosen;
    EXPECT_EQ(customDir(), dir) << c.chosen;
  }
  // Every case asks with the same prompt, so checking the last title covers all of them.
  EXPECT_EQ(g_titleAsked, gbk("请选择欲安装的目录"));
  // No case path lacks a GBK form, so no message box may appear.
  EXPECT_TRUE(g_boxes.empty());
}

// A folder with no GBK form, even in a short form: the user is told at once
// and the default directory stays, never a path with '?' in it.
TEST_F(DirectoryChoiceTest, FolderWithoutAGbkFormIsRefusedWithTheReason) {
  onCustomLinkClicked();
  // Hangul has no GBK form; the expected box text is compared in GBK.
  g_answer = u"D:\\게임";
  onChooseDirectoryClicked();
  EXPECT_EQ(g_boxes, std::vector<Text>{gbk("安装路径包含无法识别的字符，请选择其他目录")});
  EXPECT_EQ(customDir(), defaultDir());
  EXPECT_EQ(edit(), defaultDir());
}

TEST_F(DirectoryChoiceTest, ReopeningTheCustomPageDiscardsTheChoice) {
  onCustomLinkClicked();
  g_answer = u"D:\\Games";
  onChooseDirectoryClicked();
  ASSERT_EQ(customDir(), "D:\\Games\\LanJing");
  ui::setCurrentPage(ui::kPageQuickInstall);
  onCustomLinkClicked();
  EXPECT_EQ(edit(), defaultDir());
  EXPECT_EQ(customDir(), defaultDir());
}

// The typed text must not affect the result: a cancel still gives the default directory, and a
// chosen D:\Games gives D:\Games\LanJing.
TEST_F(DirectoryChoiceTest, TypedTextIsNeverRead) {
  onCustomLinkClicked();
  ui::setEditContent(ui::Ctl::编辑框_自定义目录, "E:\\Typed");
  g_answer = u"";
  onChooseDirectoryClicked();
  EXPECT_EQ(customDir(), defaultDir());

  ui::setEditContent(ui::Ctl::编辑框_自定义目录, "E:\\Typed");
  g_answer = u"D:\\Games";
  onChooseDirectoryClicked();
  EXPECT_EQ(customDir(), "D:\\Games\\LanJing");
}

TEST(ChosenFolder, PathsWithoutAGbkFormAreNoChoice) {
  const struct {
    std::u16string answer;
    Text path;
    bool noGbkForm;
  } rows[] = {
      {u"D:\\游戏", gbk("D:\\游戏"), false},
      {u"X:\\", "X:\\", false},
      {u"", "", false},  // cancelled
      {u"C:\\users\\root\\Documents\\", "C:\\users\\root\\Documents", false},
      // Korean and an emoji have no GBK form (natively no short form either):
      // '?' would name another folder.
      {u"D:\\게임", "", true},
      {u"D:\\\U0001F600", "", true},
  };
  for (const auto& row : rows) {
    const runtime::ChosenFolder chosen = chosenFolderOf(row.answer);
    EXPECT_EQ(chosen.path, row.path);
    EXPECT_EQ(chosen.noGbkForm, row.noGbkForm);
  }
}

}  // namespace
