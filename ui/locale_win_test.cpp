// Runs with Wine's ANSI code page at 1252 (LC_ALL=C.UTF-8): label texts must
// still read back exactly as stored, GBK in and GBK out.
#include <windows.h>

#include <gtest/gtest.h>

#include "runtime/text/codepage.h"
#include "ui/form.h"
#include "ui/main_window.h"

using runtime::gbk;

namespace {

TEST(NonChineseLocale, LabelTextsReadBackAsStored) {
  ASSERT_NE(GetACP(), 936u) << "this test needs a system code page other than GBK";
  ASSERT_TRUE(ui::loadMainWindow(ui::FormHandlers()));
  EXPECT_EQ(ui::labelText(ui::Ctl::标签_软件名), gbk(ui::productNameUtf8()));
  const Text chinese = gbk("LOL云獭助手");
  ui::setLabelText(ui::Ctl::标签_软件名, chinese);
  EXPECT_EQ(ui::labelText(ui::Ctl::标签_软件名), chinese);
  ui::setEditContent(ui::Ctl::编辑框_自定义目录, gbk("D:\\游戏\\LanJing"));
  EXPECT_EQ(ui::editContent(ui::Ctl::编辑框_自定义目录), gbk("D:\\游戏\\LanJing"));
  ui::closeMainWindowForTesting();
}

}  // namespace
