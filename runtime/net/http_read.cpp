#include "runtime/net/http_read.h"

#include <chrono>

#include "runtime/net/http.h"
#include "runtime/process/app_runtime.h"

namespace runtime::http {

const char* const kUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

namespace {

using Clock = std::chrono::steady_clock;

RequestOptions wholeFileRequest(const WholeReadLimits& limits) {
  RequestOptions options;
  options.flags = kReload | kNoCacheWrite | kPragmaNoCache;
  options.httpVersion = "HTTP/1.0";
  options.acceptAnything = true;
  options.answerWithinMs = limits.answerWithinMs;
  options.wholeWithinMs = limits.wholeWithinMs;
  return options;
}

// The rest of a body from byte `from` on, of the version named.
RequestOptions restRequest(const WholeReadLimits& limits, int64_t from, const Text& version) {
  RequestOptions options = wholeFileRequest(limits);
  options.extraHeaders = "\r\nRange: bytes=" + decimalText(from) + "-\r\nIf-Range: " + version;
  return options;
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

// A 204 or 205 says there is no content at all.
bool saysNoContent(int status) { return status == 204 || status == 205; }

// Milliseconds left of a bound that started at `start`; 1 when it has
// passed (0 would mean no bound at all).
uint32_t leftOf(uint32_t boundMs, Clock::time_point start) {
  if (!boundMs) return 0;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return spent >= boundMs ? 1 : uint32_t(boundMs - spent);
}

class BodyReader {
 public:
  BodyReader(const Text& url, WholeRead& read, const WholeReadLimits& limits)
      : url_(url), read_(read), limits_(limits), start_(Clock::now()) {}

  void run() {
    const bool continuing = !read_.body.empty() && !read_.validator.empty();
    // Without a version to name, the rest could come from another file.
    if (!continuing) read_.body.clear();
    const int64_t from = int64_t(read_.body.size());
    read_.status = 0;
    read_.complete = false;
    read_.refused = false;
    read_.overLimit = false;
    session_ = openSession({kUserAgent});
    if (!session_) return;
    const RequestOptions options =
        continuing ? restRequest(limits_, from, read_.validator) : wholeFileRequest(limits_);
    RequestHandle request = openUrl(*session_, url_, options);
    if (!request) return;
    read_.status = status(*request);
    if (!takeAnswer(*request, continuing, from)) return;
    readBody(*request);
  }

 private:
  void refuse() {
    read_.body.clear();
    read_.validator.clear();
    read_.refused = true;
  }

  void refuseAsTooLong() {
    refuse();
    read_.overLimit = true;
  }

  // Decides what the answer's body is to the read: the rest of the body,
  // the body anew, or nothing usable. False when it is refused.
  bool takeAnswer(Request& request, bool continuing, int64_t from) {
    const int code = read_.status;
    if (saysNoContent(code)) {
      refuse();
      return false;
    }
    if (code == 206) {
      // Only a 206 that starts where the body stopped, of the version it
      // came from, continues it; a piece nobody asked for is no file.
      const bool continues = continuing && rangeStartsAt(contentRange(request), from) &&
                             validator(request) == read_.validator;
      if (!continues) refuse();
      return continues;
    }
    read_.body.clear();
    read_.validator = isSuccess(code) ? validator(request) : Text();
    return true;
  }

  // True when `more` bytes fit under the size cap with the body's.
  bool fits(int64_t more) const { return more <= int64_t(limits_.maxBytes) - int64_t(read_.body.size()); }

  void readBody(Request& request) {
    const int64_t announced = contentLength(request);
    if (announced >= 0 && !fits(announced)) {
      refuseAsTooLong();
      return;
    }
    const size_t before = read_.body.size();
    uint8_t chunk[16384];
    for (;;) {
      size_t got = 0;
      if (!http::read(request, chunk, sizeof chunk, got)) return;
      if (got == 0) break;
      if (!fits(int64_t(got))) {
        refuseAsTooLong();
        return;
      }
      read_.body.insert(read_.body.end(), chunk, chunk + got);
      // The window keeps painting and answering between the chunks.
      processEvents();
    }
    const int64_t arrived = int64_t(read_.body.size() - before);
    if (announced >= 0) {
      read_.complete = arrived == announced;
    } else if (isSuccess(read_.status) && !read_.body.empty()) {
      judgeByHead();
    } else {
      read_.complete = true;  // an error page or nothing at all, as it came
    }
  }

  // A body without a length (chunked, or ended by the connection) is whole
  // only when it is as long as the file's HEAD says; WinInet ends a cut
  // chunked body like a whole one, and a clean close looks the same at any
  // byte.
  void judgeByHead() {
    RequestOptions head = wholeFileRequest(limits_);
    head.wholeWithinMs = leftOf(limits_.wholeWithinMs, start_);
    const int64_t length = headContentLength(*session_, url_, head);
    if (length < 0) {
      refuse();
      return;
    }
    read_.complete = int64_t(read_.body.size()) == length;
  }

  const Text& url_;
  WholeRead& read_;
  const WholeReadLimits& limits_;
  const Clock::time_point start_;
  SessionHandle session_;
};

}  // namespace

void continueWholeRead(const Text& url, WholeRead& read, const WholeReadLimits& limits) {
  BodyReader(url, read, limits).run();
}

Bytes readWhole(const Text& url, int* status, bool* complete, const WholeReadLimits& limits) {
  WholeRead read;
  continueWholeRead(url, read, limits);
  if (status) *status = read.status;
  if (complete) *complete = read.complete;
  return std::move(read.body);
}

}  // namespace runtime::http
