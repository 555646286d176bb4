// The conversions both backends share, written over their own.
#include "runtime/text/codepage.h"

namespace runtime {

Text utf16ToGbk(const std::u16string& wide) {
  Text gbk;
  utf16ToGbk(wide, &gbk);
  return gbk;
}

std::string textToUtf8(const Text& gbk) { return utf16ToUtf8(gbkToUtf16(gbk)); }

}  // namespace runtime
