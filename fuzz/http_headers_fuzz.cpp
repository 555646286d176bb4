// Reads any input as the answer headers the installer decides by: the
// input is split at NUL bytes into a Content-Length, a Content-Range, an
// ETag and a Last-Modified value. Whatever is taken must be what the header
// says, written back the same way; and a version named in a request's
// If-Range never carries a byte that could end the header line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/net/http_headers.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "http_headers_fuzz: %s\n", what);
    std::abort();
  }
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string withoutBlanks(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void checkContentLength(const std::string& value) {
  const int64_t length = runtime::http::parseContentLength(value);
  if (length < 0) {
    check(length == -1, "a refused length is -1");
    return;
  }
  // Digits only, and the number they spell (leading zeros aside).
  const std::string digits = withoutBlanks(value);
  check(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos, "only digits");
  const size_t first = digits.find_first_not_of('0');
  const std::string significant = first == std::string::npos ? "0" : digits.substr(first);
  check(std::to_string(length) == significant, "the number of the digits");
}

void checkContentRange(const std::string& value) {
  runtime::http::ContentRange range;
  if (!runtime::http::parseContentRange(value, &range)) return;
  check(range.first >= 0 && range.first <= range.last, "first <= last");
  check(range.size == -1 || range.last < range.size, "last < size");
  // Written back in the canonical form, it reads the same.
  const std::string canonical = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                                (range.size < 0 ? std::string("*") : std::to_string(range.size));
  runtime::http::ContentRange again;
  check(runtime::http::parseContentRange(canonical, &again), "the canonical form is taken");
  check(again.first == range.first && again.last == range.last && again.size == range.size, "round trip");
  const bool toTheEnd = range.size < 0 || range.last == range.size - 1;
  check(runtime::http::rangeStartsAt(value, range.first) == toTheEnd, "starts at its first byte");
  check(!runtime::http::rangeStartsAt(value, range.first + 1), "starts nowhere else");
}

void checkValidator(const std::string& etag, const std::string& lastModified) {
  const std::string version = runtime::http::chooseValidator(etag, lastModified);
  if (version.empty()) return;
  for (char c : version) check(c >= 0x20 && c <= 0x7E, "printable ASCII only: never CR, LF or NUL");
  check(version.size() <= 256, "short");
  check(version == withoutBlanks(etag) || version == withoutBlanks(lastModified), "one of the two values");
  if (version == withoutBlanks(etag) && version != withoutBlanks(lastModified))
    check(version.size() >= 2 && version.front() == '"' && version.back() == '"', "a strong, quoted ETag");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string parts[4];
  int part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && part < 3) {
      ++part;
      continue;
    }
    parts[part] += char(data[i]);
  }
  checkContentLength(parts[0]);
  checkContentRange(parts[1]);
  checkValidator(parts[2], parts[3]);
  return 0;
}
