// The shared value types of the program.
//
//   Text      a NUL-terminated string in the GBK code page (936); every Text
//             has exactly one owner (std::string gives that for free:
//             assigning releases the old value).
//   Bytes     a counted byte sequence; an empty Bytes has length 0.
//   WideText  UTF-16LE held in Bytes, ended by two zero bytes that its length
//             counts; an empty WideText has no terminator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runtime {

using Text = std::string;
using Bytes = std::vector<uint8_t>;
using WideText = Bytes;

// The run time's text-to-integer rule: skip leading white space, take an
// optional sign, read decimal digits up to the first non-digit; an empty or
// non-numeric text gives 0. Saturates instead of overflowing.
int64_t textToInt64(const char* text);
inline int64_t textToInt64(const Text& text) { return textToInt64(text.c_str()); }

// Plain ASCII decimal digits, a leading "-" for negative values.
Text decimalText(int64_t value);

// Writes the decimal text of value into buf (at least 21 bytes), NUL-ended;
// returns the length. For hot paths that must not allocate.
int formatDecimal(int64_t value, char* buf);

// UTF-16 units and their little-endian bytes, the one packing of UTF-16 into
// bytes (WideText, UTF-16 files, byte-oriented converters). An odd trailing
// byte is dropped.
std::u16string unitsFromLittleEndian(const uint8_t* bytes, size_t size);
Bytes littleEndianBytes(const std::u16string& units);

// A WideText's units up to its first zero unit; and the WideText of units,
// terminator included (empty for no units).
std::u16string utf16OfWideText(const WideText& wide);
WideText wideTextOfUtf16(const std::u16string& units);

}  // namespace runtime

// The three value types are the program's vocabulary: every layer's
// interface speaks them, and there is only one of each. They are therefore
// named here, once, for the whole program, as std::string is; everything
// else of the run time is named runtime::.
using runtime::Bytes;
using runtime::Text;
using runtime::WideText;
