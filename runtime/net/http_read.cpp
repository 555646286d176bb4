#include "runtime/net/http_read.h"

#include "runtime/net/http.h"
#include "runtime/process/app_runtime.h"

namespace runtime::http {

const char* const kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

namespace {

RequestOptions wholeFileRequest(int64_t from) {
  RequestOptions options;
  options.flags = kReload | kNoCacheWrite | kPragmaNoCache;
  options.httpVersion = "HTTP/1.0";
  options.acceptAnything = true;
  if (from > 0) options.extraHeaders = "\r\nRange: bytes=" + decimalText(from) + "-";
  return options;
}

// Whatever the status, the body is the answer; a failed read keeps what
// arrived before it, and says the body is not whole. True when the body
// ended and was as long as announced. A body that grows past read.maxBody
// stops the read there.
bool readBody(Request& request, WholeRead& read) {
  Bytes& body = read.body;
  const int64_t announced = contentLength(request);
  const size_t before = body.size();
  uint8_t chunk[16384];
  for (;;) {
    size_t got = 0;
    if (!http::read(request, chunk, sizeof chunk, got)) return false;
    if (got == 0) break;
    body.insert(body.end(), chunk, chunk + got);
    if (body.size() > read.maxBody) {
      body.resize(read.maxBody + 1);
      read.overLimit = true;
      return false;
    }
    // The window keeps painting and answering between the chunks.
    processEvents();
  }
  return announced < 0 || int64_t(body.size() - before) == announced;
}

}  // namespace

void continueWholeRead(const Text& url, WholeRead& read) {
  const int64_t from = int64_t(read.body.size());
  read.status = 0;
  read.complete = false;
  read.overLimit = false;
  SessionHandle session = openSession({kUserAgent});
  if (!session) return;
  RequestHandle request = openUrl(*session, url, wholeFileRequest(from));
  if (!request) return;
  read.status = http::status(*request);
  // Only a 206 that starts where the body stopped continues it.
  const bool continues = from > 0 && read.status == 206 && rangeStartsAt(contentRange(*request), from);
  if (!continues) read.body.clear();
  if (from > 0 && read.status == 206 && !continues) return;  // a piece of the file from elsewhere
  read.complete = readBody(*request, read);
}

Bytes readWhole(const Text& url, int* status, bool* complete) {
  WholeRead read;
  continueWholeRead(url, read);
  if (status) *status = read.status;
  if (complete) *complete = read.complete;
  return std::move(read.body);
}

}  // namespace runtime::http
