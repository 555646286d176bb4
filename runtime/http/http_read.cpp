#include "runtime/http/http_read.h"

#include "runtime/http/http.h"

namespace runtime::http {

const char* const kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

namespace {

RequestOptions wholeFileRequest() {
  RequestOptions options;
  options.flags = kReload | kNoCacheWrite | kPragmaNoCache;
  options.httpVersion = "HTTP/1.0";
  options.acceptAnything = true;
  return options;
}

}  // namespace

Bytes readWhole(const Text& url, int* status, bool* complete) {
  if (status) *status = 0;
  if (complete) *complete = false;
  SessionHandle session = openSession({kUserAgent, Access::Direct});
  if (!session) return Bytes();
  RequestHandle request = openUrl(*session, url, wholeFileRequest());
  if (!request) return Bytes();
  if (status) *status = http::status(*request);
  const int64_t announced = contentLength(*request);

  // Whatever the status, the body is the answer; a failed read keeps what
  // arrived before it, and says the body is not whole.
  Bytes body;
  uint8_t chunk[16384];
  bool ended = false;
  for (;;) {
    size_t got = 0;
    if (!http::read(*request, chunk, sizeof chunk, got)) break;
    if (got == 0) {
      ended = true;
      break;
    }
    body.insert(body.end(), chunk, chunk + got);
  }
  if (complete) *complete = ended && (announced < 0 || int64_t(body.size()) == announced);
  return body;
}

}  // namespace runtime::http
