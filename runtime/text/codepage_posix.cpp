#include <iconv.h>

#include <cerrno>

#include "runtime/text/codepage.h"

namespace runtime {

namespace {

// Converts with iconv; a byte sequence the source charset cannot decode is
// replaced by the replacement character (as MultiByteToWideChar does), an
// unencodable character by '?'. *replaced (when given) tells whether
// anything was replaced.
std::string convert(const char* to, const char* from, const std::string& in,
                    const std::string& replacement, bool* replaced = nullptr) {
  if (replaced) *replaced = false;
  if (in.empty()) return {};
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) {
    if (replaced) *replaced = true;
    return {};
  }
  std::string out;
  char buf[4096];
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, size_t(dst - buf));
    if (r == size_t(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one source unit and put the replacement.
      out += replacement;
      if (replaced) *replaced = true;
      size_t skip = (std::string(from) == "UTF-16LE") ? 2 : 1;
      if (skip > srcLeft) skip = srcLeft;
      src += skip;
      srcLeft -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

// iconv speaks UTF-16LE as bytes.
std::u16string bytesToU16(const std::string& b) {
  return unitsFromLittleEndian(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

std::string u16ToBytes(const std::u16string& w) {
  const Bytes bytes = littleEndianBytes(w);
  return std::string(bytes.begin(), bytes.end());
}

const std::string kReplacementUtf16("\xFD\xFF", 2);  // U+FFFD, little-endian

}  // namespace

std::u16string gbkToUtf16(const Text& gbk) {
  return bytesToU16(convert("UTF-16LE", "CP936", gbk, kReplacementUtf16));
}
// glibc's converter knows no best fit: a character GBK lacks fails.
bool utf16ToGbk(const std::u16string& wide, Text* gbk) {
  bool replaced = false;
  *gbk = convert("CP936", "UTF-16LE", u16ToBytes(wide), "?", &replaced);
  if (replaced) gbk->clear();
  return !replaced;
}
std::u16string utf8ToUtf16(const std::string& utf8) {
  return bytesToU16(convert("UTF-16LE", "UTF-8", utf8, kReplacementUtf16));
}
std::string utf16ToUtf8(const std::u16string& wide) {
  return convert("UTF-8", "UTF-16LE", u16ToBytes(wide), "?");
}
Text utf8ToText(const std::string& utf8) {
  return convert("CP936", "UTF-16LE", u16ToBytes(utf8ToUtf16(utf8)), "?");
}

}  // namespace runtime
