/*
 * Implements the codepage.h conversions over MultiByteToWideChar and WideCharToMultiByte. Each
 * helper calls the API twice: first with no buffer to learn the length, then into a buffer of
 * exactly that length. Every conversion to GBK goes through toGbk with WC_NO_BEST_FIT_CHARS and
 * learns whether the default character was used. utf16ToGbk turns that into failure, while
 * utf8ToText keeps the '?'.
 */
#include <windows.h>

#include "runtime/text/codepage.h"

namespace runtime {

namespace {

std::u16string toWide(UINT codePage, const std::string& bytes) {
  // A zero length is an error to these APIs, so empty input returns before the call.
  if (bytes.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(size_t(n), u'\0');
  MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()),
                      reinterpret_cast<wchar_t*>(&out[0]), n);
  return out;
}

std::string toUtf8(const std::u16string& wide) {
  if (wide.empty()) return {};
  const wchar_t* w = reinterpret_cast<const wchar_t*>(wide.data());
  int n = WideCharToMultiByte(CP_UTF8, 0, w, int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, int(wide.size()), &out[0], n, nullptr, nullptr);
  return out;
}

// UTF-16 -> GBK without best fit. *defaulted tells whether a character
// had no GBK form and became the default character '?'.
std::string toGbk(const std::u16string& wide, bool* defaulted) {
  *defaulted = false;
  if (wide.empty()) return {};
  const wchar_t* w = reinterpret_cast<const wchar_t*>(wide.data());
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, w, int(wide.size()), nullptr, 0, nullptr,
                              &usedDefault);
  // A failed length query counts as defaulted, so utf16ToGbk reports failure for non-empty input
  // instead of an empty success.
  if (n <= 0) {
    *defaulted = true;
    return {};
  }
  std::string out(size_t(n), '\0');
  const int written = WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, w, int(wide.size()), &out[0], n,
                                          nullptr, &usedDefault);
  *defaulted = usedDefault || written != n;
  return out;
}

}  // namespace

std::u16string gbkToUtf16(const Text& gbk) { return toWide(kGbkCodePage, gbk); }

bool utf16ToGbk(const std::u16string& wide, Text* gbk) {
  bool defaulted = false;
  *gbk = toGbk(wide, &defaulted);
  if (defaulted) gbk->clear();
  return !defaulted;
}

Text utf8ToText(const std::string& utf8) {
  bool defaulted = false;
  // The defaulted flag is ignored, so an unencodable character stays '?': "Mäx" gives "M?x".
  return toGbk(utf8ToUtf16(utf8), &defaulted);
}

// No flags are passed, so invalid UTF-8 gets the API's default replacement.
std::u16string utf8ToUtf16(const std::string& utf8) { return toWide(CP_UTF8, utf8); }
std::string utf16ToUtf8(const std::u16string& wide) { return toUtf8(wide); }

}  // namespace runtime
