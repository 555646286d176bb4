// The parts of the HTTP layer both backends share.
#include "runtime/net/http.h"
#include "runtime/net/http_backend.h"

namespace runtime::http {
namespace {

Timeouts g_timeouts;
uint64_t g_bodyBytesRead = 0;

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
  // A refusal carries the length of its error page, and a 206 that of a
  // piece: neither is the file's.
  const int code = status(*request);
  if (code < 200 || code > 299 || code == 206) return -1;
  return contentLength(*request);
}

}  // namespace runtime::http
