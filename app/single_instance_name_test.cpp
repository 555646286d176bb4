// The guard's names reach the system as UTF-16 converted from GBK with code
// page 936, whatever the system's own code page: Windows with a UTF-8 code
// page turned the GBK bytes of two Chinese product names of equal length
// into the same run of replacement characters, so the two products' guards
// shared one event.
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include "runtime/text/codepage.h"

namespace {

TEST(WideInstanceName, EveryProductHasItsOwnName) {
  const struct {
    const char* gbkName;  // the label's text, as UTF-8 here
    std::u16string wide;
  } rows[] = {
      {"LOL岚鲸助手", u"LOL岚鲸助手"}, {"LOL橙屿助手", u"LOL橙屿助手"}, {"LOL雾匣助手", u"LOL雾匣助手"},
      {"LOL赤隼助手", u"LOL赤隼助手"}, {"KK换肤盒子", u"KK换肤盒子"},    {"VIduva", u"VIduva"},
      {"", u""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.gbkName);
    EXPECT_EQ(wideInstanceName(runtime::gbk(r.gbkName)), r.wide);
  }
  // The four LOL names are of equal length in GBK (11 bytes each).
  EXPECT_EQ(runtime::gbk("LOL岚鲸助手").size(), runtime::gbk("LOL橙屿助手").size());
}

}  // namespace
