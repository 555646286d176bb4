#include "runtime/text/codepage.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/table_rows.h"

using namespace runtime;

TEST(Codepage, GbkBytesOfChineseText) {
  // 提示 in GBK is CC E1 CA BE; "（" is A3 A8 and "）" is A3 A9.
  EXPECT_EQ(gbk("提示"), Text("\xCC\xE1\xCA\xBE"));
  EXPECT_EQ(gbk("（）="), Text("\xA3\xA8\xA3\xA9="));
}

TEST(Codepage, RoundTripsThroughUtf16AndUtf8) {
  const std::string utf8 = "LOL岚鲸助手 V11";
  Text t = utf8ToText(utf8);
  EXPECT_EQ(textToUtf8(t), utf8);
  EXPECT_EQ(utf16ToGbk(gbkToUtf16(t)), t);
  EXPECT_EQ(gbkToUtf16(gbk("岚")), std::u16string(u"岚"));
}

TEST(Codepage, EmptyStaysEmpty) {
  EXPECT_EQ(gbkToUtf16(""), std::u16string());
  EXPECT_EQ(utf8ToText(""), Text());
}

namespace {

// A UTF-16 text and its GBK form; null when it has none.
struct GbkRow {
  const char* label;
  std::u16string wide;
  const char* gbk;
};

const GbkRow kGbkRows[] = {
    {"Chinese", u"岚鲸助手", "\xE1\xB0\xBE\xA8\xD6\xFA\xCA\xD6"},
    {"pinyin letters GBK has", u"é", "\xA8\xA6"},
    {"a question mark of its own", u"C:\\a?b", "C:\\a?b"},
    // Best fit would write "a", "s" and "A": another folder's name.
    {"a letter GBK lacks", u"Mäx", nullptr},
    {"sharp s", u"Straße", nullptr},
    {"A with ring", u"\u00C5", nullptr},
    {"Hangul", u"C:\\users\\김철수", nullptr},
    {"emoji", u"D:\\\U0001F600", nullptr},
    {"lone surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", nullptr},
};

void PrintTo(const GbkRow& row, std::ostream* os) { *os << row.label; }

class ToGbk : public ::testing::TestWithParam<GbkRow> {};

}  // namespace

// The conversion to GBK says when a text has no GBK form instead of
// answering a '?' or a look-alike.
TEST_P(ToGbk, HasAFormOrSaysSo) {
  const GbkRow& row = GetParam();
  Text out = "before";
  EXPECT_EQ(utf16ToGbk(row.wide, &out), row.gbk != nullptr);
  EXPECT_EQ(out, row.gbk ? Text(row.gbk) : Text());
  EXPECT_EQ(utf16ToGbk(row.wide), row.gbk ? Text(row.gbk) : Text());
}

INSTANTIATE_TEST_SUITE_P(Table, ToGbk, ::testing::ValuesIn(kGbkRows), rowName<GbkRow>);

// Server text is read and shown: a character GBK lacks is a '?', never a
// look-alike.
TEST(Codepage, ServerTextShowsAQuestionMarkForWhatGbkLacks) {
  EXPECT_EQ(utf8ToText("Mäx 岚"), "M?x " + gbk("岚"));
}
