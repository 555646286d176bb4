#include "runtime/text/path_parts.h"

#include <gtest/gtest.h>

#include "runtime/text/codepage.h"

using namespace runtime;

TEST(PathParts, FolderKeepsTheBackslashOfADriveRoot) {
  const struct {
    std::u16string path, folder, last;
  } cases[] = {
      {u"C:\\setup.exe", u"C:\\", u"setup.exe"},
      {u"d:\\LanJing", u"d:\\", u"LanJing"},
      {u"C:\\Downloads\\setup.exe", u"C:\\Downloads", u"setup.exe"},
      {u"\\\\?\\C:\\setup.exe", u"\\\\?\\C:\\", u"setup.exe"},
      {u"\\\\server\\share\\setup.exe", u"\\\\server\\share", u"setup.exe"},
      {u"D:\\游戏\\岚鲸\\LanJing", u"D:\\游戏\\岚鲸", u"LanJing"},
      {u"X:\\", u"X:\\", u""},
      // A slash separates as a backslash does.
      {u"D:\\Games/LanJing", u"D:\\Games", u"LanJing"},
      {u"C:/setup.exe", u"C:\\", u"setup.exe"},
      {u"setup.exe", u"", u"setup.exe"},
      {u"", u"", u""},
  };
  // "C:/setup.exe" first cuts to the bare drive "C:", which gets its backslash back.
  // "\\server\share\setup.exe" keeps "\\server\share" without one, and "X:\" gives folder "X:\"
  // with an empty last component.
  for (const auto& c : cases) {
    EXPECT_EQ(folderOf(c.path), c.folder) << utf16ToUtf8(c.path);
    EXPECT_EQ(lastComponent(c.path), c.last) << utf16ToUtf8(c.path);
  }
}
