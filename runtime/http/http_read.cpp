#include "runtime/http/http_read.h"

#include "runtime/http/http.h"

const char* const kHttpUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

namespace {

namespace http = runtime::http;

http::RequestOptions wholeFileRequest() {
  http::RequestOptions options;
  options.flags = http::kReload | http::kNoCacheWrite | http::kPragmaNoCache;
  options.httpVersion = "HTTP/1.0";
  options.acceptAnything = true;
  return options;
}

}  // namespace

Bytes httpReadWhole(const Text& url, int* status, bool* complete) {
  if (status) *status = 0;
  if (complete) *complete = false;
  http::SessionHandle session = http::openSession({kHttpUserAgent, http::Access::Direct});
  if (!session) return Bytes();
  http::RequestHandle request = http::openUrl(*session, url, wholeFileRequest());
  if (!request) return Bytes();
  if (status) *status = http::status(*request);
  const int64_t announced = http::contentLength(*request);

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
