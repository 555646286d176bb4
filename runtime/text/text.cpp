/*
 * Parses and formats 64-bit decimals, and packs UTF-16 units into little-endian bytes for the
 * Text, Bytes and WideText types.
 */
#include "runtime/text/text.h"

#include <algorithm>
#include <climits>

namespace runtime {

int64_t textToInt64(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  uint64_t value = 0;
  // The negative limit is 2^63, one more than INT64_MAX, so "-9223372036854775808" reaches
  // INT64_MIN exactly.
  const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
  for (; *p >= '0' && *p <= '9'; ++p) {
    const uint64_t digit = uint64_t(*p - '0');
    // Checked before the step, which could otherwise wrap past 2^64.
    if (value > (limit - digit) / 10) { value = limit; break; }
    value = value * 10 + digit;
  }
  // Negating 2^63 as an int64_t would overflow, so that value is mapped straight to INT64_MIN.
  if (negative) return value == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(value);
  return int64_t(value);
}

int formatDecimal(int64_t value, char* buf) {
  char digits[20];
  int n = 0;
  // Unsigned subtraction gives the magnitude of INT64_MIN without signed overflow; at most 19
  // digits.
  uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  // The do-while writes "0" for zero.
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  int len = 0;
  if (value < 0) buf[len++] = '-';
  while (n) buf[len++] = digits[--n];
  buf[len] = 0;
  return len;
}

Text decimalText(int64_t value) {
  // The largest output, "-" plus 19 digits plus NUL, is 21 bytes.
  char buf[24];
  int len = formatDecimal(value, buf);
  return Text(buf, size_t(len));
}

std::u16string unitsFromLittleEndian(const uint8_t* bytes, size_t size) {
  // size / 2 drops an odd trailing byte.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return units;
}

Bytes littleEndianBytes(const std::u16string& units) {
  Bytes out;
  out.reserve(units.size() * 2 + 2);  // room for a terminator
  for (char16_t u : units) {
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  }
  return out;
}

std::u16string utf16OfWideText(const WideText& wide) {
  std::u16string units = unitsFromLittleEndian(wide.data(), wide.size());
  // find gives npos when there is no zero unit, so min keeps every unit.
  units.resize(std::min(units.size(), units.find(u'\0')));
  return units;
}

WideText wideTextOfUtf16(const std::u16string& units) {
  if (units.empty()) return WideText();
  WideText out = littleEndianBytes(units);
  // Two zero bytes end the WideText and are counted in its length.
  out.insert(out.end(), 2, 0);
  return out;
}

}  // namespace runtime
