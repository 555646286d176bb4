// The parts of the HTTP layer both backends share.
#include "runtime/net/http.h"
#include "runtime/net/http_backend.h"

#include <cctype>

namespace runtime::http {
namespace {

Timeouts g_timeouts;
uint64_t g_bodyBytesRead = 0;

// Reads the decimal number at text[pos], moving pos past it; -1 when there
// is none.
int64_t numberAt(const Text& text, size_t& pos) {
  if (pos >= text.size() || !isdigit(static_cast<unsigned char>(text[pos]))) return -1;
  int64_t value = 0;
  while (pos < text.size() && isdigit(static_cast<unsigned char>(text[pos]))) {
    if (value > (INT64_MAX - 9) / 10) return -1;
    value = value * 10 + (text[pos++] - '0');
  }
  return value;
}

}  // namespace

Timeouts timeouts() { return g_timeouts; }

uint64_t bodyBytesRead() { return g_bodyBytesRead; }

void countBodyBytes(size_t count) { g_bodyBytesRead += count; }

void setTimeoutsForTesting(const Timeouts& value) { g_timeouts = value; }

int64_t headContentLength(Session& session, const Text& url, const RequestOptions& options) {
  RequestOptions head = options;
  head.method = "HEAD";
  RequestHandle request = openUrl(session, url, head);
  if (!request) return -1;
  // A refusal carries the length of its error page, not of the file.
  const int code = status(*request);
  if (code < 200 || code > 299) return -1;
  return contentLength(*request);
}

bool rangeStartsAt(const Text& contentRange, int64_t start) {
  size_t pos = 0;
  while (pos < contentRange.size() && contentRange[pos] == ' ') ++pos;
  static const char kUnit[] = "bytes ";
  for (const char* u = kUnit; *u; ++u, ++pos)
    if (pos >= contentRange.size() || tolower(static_cast<unsigned char>(contentRange[pos])) != *u) return false;
  const int64_t first = numberAt(contentRange, pos);
  if (first != start || pos >= contentRange.size() || contentRange[pos++] != '-') return false;
  const int64_t last = numberAt(contentRange, pos);
  if (last < first || pos >= contentRange.size() || contentRange[pos++] != '/') return false;
  if (pos < contentRange.size() && contentRange[pos] == '*') return true;  // size unknown
  const int64_t size = numberAt(contentRange, pos);
  // The body runs to the file's end: what is asked for ("from start on").
  return size >= 0 && last == size - 1;
}

}  // namespace runtime::http
