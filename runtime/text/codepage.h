// Conversions between GBK Text, UTF-16 and UTF-8.
//
// Every conversion names code page 936 explicitly, never the system's ANSI
// code page, so the installer reads and shows Chinese text correctly on a
// Windows of any locale. Nothing is converted to GBK by "best fit": a
// character GBK cannot hold is never swapped for a look-alike ("ä" for
// "a"), which in a path would name another folder.
#pragma once

#include <string>

#include "runtime/text/text.h"

namespace runtime {

constexpr int kGbkCodePage = 936;

// GBK -> UTF-16 (no terminator in the result). Invalid bytes follow the
// platform converter's default replacement.
std::u16string gbkToUtf16(const Text& gbk);

// UTF-16 -> GBK. False, with *gbk empty, when a character of wide has no
// GBK form (Hangul, an emoji, a letter GBK lacks, a lone surrogate): no
// '?' or look-alike ever stands in for it.
bool utf16ToGbk(const std::u16string& wide, Text* gbk);
// The same for callers to whom an empty text means "cannot": the GBK form
// of wide, or an empty text when a character of it has none.
Text utf16ToGbk(const std::u16string& wide);

// UTF-8 text of a server or an archive -> GBK, to be searched and shown:
// a character GBK cannot hold becomes '?' (never a look-alike). Not for
// paths: use utf16ToGbk, which says when a text has no GBK form.
Text utf8ToText(const std::string& utf8);
std::string textToUtf8(const Text& gbk);
std::u16string utf8ToUtf16(const std::string& utf8);
std::string utf16ToUtf8(const std::u16string& wide);

// GBK text of a UTF-8 literal from the source code: gbk("提示").
inline Text gbk(const char* utf8) { return utf8ToText(utf8); }

}  // namespace runtime
