// libcurl backend of the HTTP layer, pull-style: a read pumps the transfer
// just until some body bytes are buffered, so the caller still reads its own
// chunk size and memory stays bounded whatever the file's size.
#include "runtime/net/http.h"
#include "runtime/net/http_backend.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <vector>

namespace runtime::http {

struct Session {
  Text agent;
};

struct Request {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;

  // Body bytes delivered by libcurl and not yet handed out.
  std::vector<uint8_t> pending;
  size_t pendingPos = 0;
  bool paused = false;

  bool done = false;
  CURLcode doneCode = CURLE_OK;

  // The response being received; a redirect starts a new one.
  int status = 0;
  bool headersComplete = false;
  bool hasContentLength = false;
  bool chunked = false;
  Text contentLengthText;
  Text contentRangeText;
  Text etagText;
  Text lastModifiedText;

  // When the server last sent something; a silence of the receive time-out
  // fails the request.
  std::chrono::steady_clock::time_point lastHeard = std::chrono::steady_clock::now();
  bool timedOut = false;
  // Past this the open, or the whole request, fails (answerWithinMs,
  // wholeWithinMs); the latest time point when there is none.
  std::chrono::steady_clock::time_point answerBy = std::chrono::steady_clock::time_point::max();
  std::chrono::steady_clock::time_point wholeBy = std::chrono::steady_clock::time_point::max();

  ~Request();
};

namespace {

int g_liveHandles = 0;

// Past this much unread body the transfer pauses until the caller catches up.
constexpr size_t kMaxPending = 256 * 1024;
constexpr size_t kReceiveBuffer = 128 * 1024;

void initCurlOnce() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)ready;
}

bool startsWithNoCase(const char* line, size_t size, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return size >= n && strncasecmp(line, prefix, n) == 0;
}

Text trimmed(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == '\r' || end[-1] == '\n' || end[-1] == ' ')) --end;
  return Text(begin, end);
}

size_t onHeaderLine(char* line, size_t one, size_t size, void* user) {
  auto* r = static_cast<Request*>(user);
  size *= one;
  r->lastHeard = std::chrono::steady_clock::now();
  if (startsWithNoCase(line, size, "HTTP/")) {
    r->status = 0;
    r->headersComplete = false;
    r->hasContentLength = false;
    r->chunked = false;
    r->contentLengthText.clear();
    r->contentRangeText.clear();
    r->etagText.clear();
    r->lastModifiedText.clear();
    const char* space = static_cast<const char*>(std::memchr(line, ' ', size));
    if (space) r->status = int(textToInt64(trimmed(space, line + size)));
  } else if (startsWithNoCase(line, size, "content-length:")) {
    r->hasContentLength = true;
    r->contentLengthText = trimmed(line + 15, line + size);
  } else if (startsWithNoCase(line, size, "content-range:")) {
    r->contentRangeText = trimmed(line + 14, line + size);
  } else if (startsWithNoCase(line, size, "etag:")) {
    r->etagText = trimmed(line + 5, line + size);
  } else if (startsWithNoCase(line, size, "last-modified:")) {
    r->lastModifiedText = trimmed(line + 14, line + size);
  } else if (startsWithNoCase(line, size, "transfer-encoding:")) {
    Text encoding = trimmed(line + 18, line + size);
    for (char& c : encoding) c = char(tolower(static_cast<unsigned char>(c)));
    r->chunked = encoding.find("chunked") != Text::npos;
  } else if (trimmed(line, line + size).empty()) {
    r->headersComplete = true;
  }
  return size;
}

size_t onBody(char* data, size_t one, size_t size, void* user) {
  auto* r = static_cast<Request*>(user);
  size *= one;
  if (r->pending.size() - r->pendingPos >= kMaxPending) {
    r->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  r->lastHeard = std::chrono::steady_clock::now();
  // Same byte type on both sides, so this is one memmove.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
  r->pending.insert(r->pending.end(), bytes, bytes + size);
  return size;
}

void noteFinished(Request& r) {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(r.multi, &left)) {
    if (msg->msg == CURLMSG_DONE) {
      r.done = true;
      r.doneCode = msg->data.result;
    }
  }
}

bool hasUnread(const Request& r) { return r.pendingPos < r.pending.size(); }

// A redirect's headers are followed by the next response's.
bool responseReady(const Request& r) {
  const bool redirect = r.status >= 300 && r.status < 400;
  return hasUnread(r) || (r.headersComplete && !redirect);
}

template <typename Ready>
void pumpUntil(Request& r, Ready ready, std::chrono::steady_clock::time_point giveUpAt) {
  // A body that trickles in never falls silent: the bound is looked at
  // before every pump, not only while nothing arrives.
  if (!r.done && std::chrono::steady_clock::now() >= giveUpAt) {
    r.done = true;
    r.timedOut = true;
    r.doneCode = CURLE_OPERATION_TIMEDOUT;
    return;
  }
  while (!r.done) {
    int active = 0;
    if (curl_multi_perform(r.multi, &active) != CURLM_OK) {
      r.done = true;
      r.doneCode = CURLE_RECV_ERROR;
      return;
    }
    noteFinished(r);
    if (ready(r) || r.done) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - r.lastHeard > std::chrono::milliseconds(timeouts().receiveMs) || now >= giveUpAt) {
      r.done = true;
      r.timedOut = true;
      r.doneCode = CURLE_OPERATION_TIMEDOUT;
      return;
    }
    curl_multi_poll(r.multi, nullptr, 0, 100, nullptr);
  }
}

void addHeaderLines(Request& r, const RequestOptions& options) {
  const Text& extra = options.extraHeaders;
  size_t start = 0;
  while (start < extra.size()) {
    size_t end = extra.find("\r\n", start);
    if (end == Text::npos) end = extra.size();
    if (end > start) r.headers = curl_slist_append(r.headers, extra.substr(start, end - start).c_str());
    start = end + 2;
  }
  // What WinInet sends for the same options.
  if (options.acceptAnything) r.headers = curl_slist_append(r.headers, "Accept: */*");
  if (options.flags & kPragmaNoCache) r.headers = curl_slist_append(r.headers, "Pragma: no-cache");
  if (options.flags & kReload) r.headers = curl_slist_append(r.headers, "Cache-Control: no-cache");
}

bool configure(Request& r, const Session& session, const Text& url, const RequestOptions& options) {
  r.pending.reserve(kMaxPending + kReceiveBuffer);
  r.easy = curl_easy_init();
  r.multi = curl_multi_init();
  if (!r.easy || !r.multi) return false;
  addHeaderLines(r, options);
  curl_easy_setopt(r.easy, CURLOPT_URL, url.c_str());
  if (options.httpVersion && Text(options.httpVersion) == "HTTP/1.0")
    curl_easy_setopt(r.easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(r.easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // A HEAD: the transfer ends with the headers.
  if (options.method && Text(options.method) == "HEAD") curl_easy_setopt(r.easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(r.easy, CURLOPT_USERAGENT, session.agent.c_str());
  curl_easy_setopt(r.easy, CURLOPT_HTTPHEADER, r.headers);
  curl_easy_setopt(r.easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(r.easy, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(r.easy, CURLOPT_PROXY, "");  // no proxy from the environment
  curl_easy_setopt(r.easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(r.easy, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts().connectMs));
  curl_easy_setopt(r.easy, CURLOPT_BUFFERSIZE, long(kReceiveBuffer));
  curl_easy_setopt(r.easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(r.easy, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(r.easy, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(r.easy, CURLOPT_WRITEDATA, &r);
  return curl_multi_add_handle(r.multi, r.easy) == CURLM_OK;
}

}  // namespace

Request::~Request() {
  if (multi && easy) curl_multi_remove_handle(multi, easy);
  if (easy) curl_easy_cleanup(easy);
  if (multi) curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
}

void SessionCloser::operator()(Session* session) const {
  --g_liveHandles;
  delete session;
}

void RequestCloser::operator()(Request* request) const {
  --g_liveHandles;
  delete request;
}

SessionHandle openSession(const SessionOptions& options) {
  initCurlOnce();
  ++g_liveHandles;
  return SessionHandle(new Session{options.agent});
}

RequestHandle openUrl(Session& session, const Text& url, const RequestOptions& options) {
  ++g_liveHandles;
  RequestHandle request(new Request);
  const auto now = std::chrono::steady_clock::now();
  if (options.wholeWithinMs) request->wholeBy = now + std::chrono::milliseconds(options.wholeWithinMs);
  request->answerBy = request->wholeBy;
  if (options.answerWithinMs)
    request->answerBy = std::min(request->answerBy, now + std::chrono::milliseconds(options.answerWithinMs));
  if (!configure(*request, session, url, options)) return nullptr;
  pumpUntil(*request, responseReady, request->answerBy);
  if (!request->headersComplete || request->status == 0) return nullptr;
  return request;
}

int status(Request& request) { return request.status; }

int64_t contentLength(Request& request) {
  if (request.chunked || !request.hasContentLength) return -1;
  return parseContentLength(request.contentLengthText);
}

Text contentRange(Request& request) { return request.contentRangeText; }

Text validator(Request& request) { return chooseValidator(request.etagText, request.lastModifiedText); }

bool read(Request& r, uint8_t* buffer, size_t capacity, size_t& count) {
  count = 0;
  if (!hasUnread(r)) {
    r.pending.clear();
    r.pendingPos = 0;
    // The silence is counted from when the caller asks for more.
    r.lastHeard = std::chrono::steady_clock::now();
    if (r.paused) {
      r.paused = false;
      curl_easy_pause(r.easy, CURLPAUSE_CONT);
    }
    pumpUntil(r, hasUnread, r.wholeBy);
  }
  if (hasUnread(r)) {
    count = std::min(capacity, r.pending.size() - r.pendingPos);
    std::memcpy(buffer, r.pending.data() + r.pendingPos, count);
    r.pendingPos += count;
    countBodyBytes(count);
    return true;
  }
  // curl reports a body short of its length, a chunked body without its
  // last chunk and a broken connection alike as a failed transfer.
  return r.doneCode == CURLE_OK;
}

int liveHandles() { return g_liveHandles; }

int closesOnWindowThread() { return 0; }

}  // namespace runtime::http
