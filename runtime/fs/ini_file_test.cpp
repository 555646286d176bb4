/*
 * Checks the INI editing functions. A table of before-and-after texts checks iniSetValue's edits.
 * Further cases check that GBK values keep their bytes and that GBK trail bytes are not
 * case-folded. A UTF-16 file written to a temporary directory is checked to come back through
 * iniWrite as UTF-16, and iniFileWithValue is checked in both encodings.
 */
#include "runtime/fs/ini_file.h"

#include <gtest/gtest.h>

#include "runtime/fs/file_commands.h"
#include "runtime/text/codepage.h"

#include <filesystem>
#include <random>

using namespace runtime;

namespace {

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(IniSetValue, EditsLikeTheProfileFunctions) {
  struct Case {
    const char* name;
    std::string before, section, key, value, after;
  } cases[] = {
      {"new file", "", "prompt", "prompt", "x", "[prompt]\r\nprompt=x\r\n"},
      {"second section appended", "[prompt]\r\nprompt=x\r\n", "BASE", "path", "C:\\a",
       "[prompt]\r\nprompt=x\r\n[BASE]\r\npath=C:\\a\r\n"},
      {"value replaced, case-blind names", "[Base]\r\n PATH = old\r\nother=1\r\n", "BASE", "path",
       "new", "[Base]\r\npath=new\r\nother=1\r\n"},
      {"key added after the section's last entry", "[a]\r\nk=1\r\n\r\n[b]\r\nk=2\r\n", "a", "n", "3",
       "[a]\r\nk=1\r\nn=3\r\n\r\n[b]\r\nk=2\r\n"},
      {"LF-only file keeps its entries", "[a]\nk=1\n", "a", "k", "2", "[a]\r\nk=2\r\n"},
      {"same key in another section untouched", "[x]\r\npath=1\r\n", "BASE", "path", "2",
       "[x]\r\npath=1\r\n[BASE]\r\npath=2\r\n"},
  };
  // The case name is streamed into the failure message so a failing row can be found.
  for (const Case& c : cases)
    EXPECT_EQ(str(iniSetValue(bytes(c.before), c.section, c.key, c.value)), c.after) << c.name;
}

TEST(IniSetValue, KeepsGbkValuesByteForByte) {
  Text value = gbk("这是岚鲸助手生成的一个配置文件，请勿删除");
  Bytes out = iniSetValue({}, "prompt", "prompt", value);
  // Looking the value up under "PROMPT" also exercises the case-blind section match.
  EXPECT_EQ(iniGetValue(out, "PROMPT", "prompt"), value);
  EXPECT_EQ(str(out), "[prompt]\r\nprompt=" + value + "\r\n");
}

TEST(IniSetValue, GbkTrailBytesAreNotCaseFolded) {
  // 陌 is C4 B0 and 盃 is B1 AD: in GBK a trail byte can fall in A..Z or a..z.
  Text upper = std::string("\xB1\x41");  // a lead byte followed by 'A'
  Text lower = std::string("\xB1\x61");  // the same lead byte followed by 'a'
  // The two sections differ only in a trail byte's letter case. If that byte were folded, the
  // second write would overwrite the first section's value.
  Bytes out = iniSetValue({}, upper, "k", "1");
  out = iniSetValue(out, lower, "k", "2");
  EXPECT_EQ(iniGetValue(out, upper, "k"), "1");
  EXPECT_EQ(iniGetValue(out, lower, "k"), "2");
}

TEST(IniWrite, KeepsAFileSavedAsUtf16AsUtf16) {
  namespace fs = std::filesystem;
  // A random suffix keeps runs of this test from sharing a directory.
  fs::path dir = fs::temp_directory_path() / ("ini-" + std::to_string(std::random_device()()));
  fs::create_directories(dir);
  const Text path = utf8ToText((dir / "LanJing.ini").u8string());
  // The U+FEFF unit, written low byte first, becomes the FF FE mark that iniFileWithValue looks
  // for.
  std::u16string before = u"\uFEFF[prompt]\r\nprompt=旧\r\n";
  Bytes utf16;
  for (char16_t c : before) {
    utf16.push_back(uint8_t(c & 0xFF));
    utf16.push_back(uint8_t(c >> 8));
  }
  ASSERT_TRUE(writeWholeFile(path, utf16));
  ASSERT_TRUE(iniWrite(path, "BASE", "path", gbk("D:\\游戏\\LanJing")));
  Bytes after;
  ASSERT_TRUE(readWholeFile(path, &after));
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ(after[0], 0xFF);
  EXPECT_EQ(after[1], 0xFE);
  std::u16string text;
  // Decoding starts after the mark, so the expected text carries no U+FEFF.
  for (size_t i = 2; i + 1 < after.size(); i += 2) text += char16_t(after[i] | (after[i + 1] << 8));
  EXPECT_EQ(text, u"[prompt]\r\nprompt=旧\r\n[BASE]\r\npath=D:\\游戏\\LanJing\r\n");
  fs::remove_all(dir);
}

// A file saved as UTF-16 keeps the characters GBK lacks in its other
// entries; a GBK file is edited as its bytes.
TEST(IniFileWithValue, KeepsEveryCharacterOfTheFile) {
  const auto utf16File = [](const std::u16string& text) {
    Bytes file = {0xFF, 0xFE};
    const Bytes units = littleEndianBytes(text);
    file.insert(file.end(), units.begin(), units.end());
    return file;
  };
  // The first check needs the Hangul and the emoji, which GBK lacks (the emoji as a surrogate
  // pair), to survive the UTF-8 round trip. The second checks that a GBK file is edited byte for
  // byte.
  EXPECT_EQ(iniFileWithValue(utf16File(u"[user]\r\nname=김철수 \U0001F600\r\n"), "BASE", "path", gbk("C:\\岚")),
            utf16File(u"[user]\r\nname=김철수 \U0001F600\r\n[BASE]\r\npath=C:\\岚\r\n"));
  EXPECT_EQ(str(iniFileWithValue(bytes("[a]\r\nk=\xB1\x41\r\n"), "a", "n", "1")), "[a]\r\nk=\xB1\x41\r\nn=1\r\n");
}
