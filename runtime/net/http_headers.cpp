#include "runtime/net/http_headers.h"

namespace runtime::http {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// At most 18 digits: every such number fits in int64_t.
constexpr size_t kMaxDigits = 18;

// Reads the decimal number at text[pos], moving pos past it; -1 when there
// is none or it is too long.
int64_t numberAt(const Text& text, size_t& pos) {
  const size_t start = pos;
  int64_t value = 0;
  while (pos < text.size() && isDigit(text[pos])) {
    if (pos - start == kMaxDigits) return -1;
    value = value * 10 + (text[pos++] - '0');
  }
  return pos == start ? -1 : value;
}

Text trimmedBlanks(const Text& value) {
  size_t begin = 0, end = value.size();
  while (begin < end && isBlank(value[begin])) ++begin;
  while (end > begin && isBlank(value[end - 1])) --end;
  return value.substr(begin, end - begin);
}

// A strong entity tag: a quoted string of visible characters other than the
// quote (RFC 9110's etagc, without the bytes past ASCII).
constexpr size_t kMaxEtag = 256;
bool isStrongEtag(const Text& tag) {
  if (tag.size() < 2 || tag.size() > kMaxEtag || tag.front() != '"' || tag.back() != '"') return false;
  for (size_t i = 1; i + 1 < tag.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(tag[i]);
    if (c < 0x21 || c > 0x7E || c == '"') return false;
  }
  return true;
}

// An HTTP date is 29 characters; anything printable up to this is taken as
// the server wrote it (If-Range names it byte for byte).
constexpr size_t kMaxDate = 64;
bool isUsableDate(const Text& date) {
  if (date.empty() || date.size() > kMaxDate) return false;
  for (char ch : date) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

}  // namespace

int64_t parseContentLength(const Text& value) {
  const Text digits = trimmedBlanks(value);
  size_t pos = 0;
  const int64_t length = numberAt(digits, pos);
  return pos == digits.size() ? length : -1;
}

bool parseContentRange(const Text& value, ContentRange* range) {
  const Text text = trimmedBlanks(value);
  static const char kUnit[] = "bytes ";
  size_t pos = 0;
  for (const char* u = kUnit; *u; ++u, ++pos) {
    if (pos >= text.size()) return false;
    const char c = text[pos];
    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != *u) return false;
  }
  ContentRange parsed;
  parsed.first = numberAt(text, pos);
  if (parsed.first < 0 || pos >= text.size() || text[pos++] != '-') return false;
  parsed.last = numberAt(text, pos);
  if (parsed.last < parsed.first || pos >= text.size() || text[pos++] != '/') return false;
  if (pos + 1 == text.size() && text[pos] == '*') {
    parsed.size = -1;
  } else {
    parsed.size = numberAt(text, pos);
    if (parsed.size <= parsed.last || pos != text.size()) return false;
  }
  *range = parsed;
  return true;
}

bool rangeStartsAt(const Text& contentRange, int64_t start) {
  ContentRange range;
  if (!parseContentRange(contentRange, &range) || range.first != start) return false;
  // Where the size is known, the body must run to the file's end.
  return range.size < 0 || range.last == range.size - 1;
}

Text chooseValidator(const Text& etag, const Text& lastModified) {
  const Text tag = trimmedBlanks(etag);
  if (isStrongEtag(tag)) return tag;
  const Text date = trimmedBlanks(lastModified);
  return isUsableDate(date) ? date : Text();
}

}  // namespace runtime::http
