// WinInet backend of the HTTP layer. Every HINTERNET is owned as http.h
// says: shared by whoever works on it, closed by its last owner on a
// worker, and counted while it is open.
#include "runtime/net/http.h"
#include "runtime/net/http_backend.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "runtime/net/wininet_api_win.h"
#include "runtime/process/answering_wait.h"

namespace runtime::http {
namespace {

// Changed on workers too.
std::atomic<int> g_liveHandles{0};
std::atomic<int> g_closesOnWindowThread{0};

HINTERNET counted(HINTERNET handle) {
  if (handle) ++g_liveHandles;
  return handle;
}

// A handle exists only once WinInet was loaded.
void closeHandle(HINTERNET handle) {
  if (!handle) return;
  --g_liveHandles;
  if (!onWorkerThread()) ++g_closesOnWindowThread;
  winInet()->InternetCloseHandle(handle);
}

}  // namespace

// The session's handle, shared by the session and its requests.
struct SessionCore {
  HINTERNET handle = nullptr;
  ~SessionCore() { closeHandle(handle); }
};

// A request's handles, shared by the request and the calls that run on it.
// It holds its session, so the session closes after them.
struct RequestCore {
  std::shared_ptr<SessionCore> session;
  HINTERNET connection = nullptr;  // only for a request of a version or method of its own
  HINTERNET handle = nullptr;
  ~RequestCore() {
    closeHandle(handle);
    closeHandle(connection);
  }
};

struct Session {
  std::shared_ptr<SessionCore> core;
};

struct Request {
  std::shared_ptr<RequestCore> core;
  // A call on it ran past its limit: the request is that call's now.
  bool givenUp = false;
  bool chunked = false;         // the body comes in chunks (Transfer-Encoding: chunked)
  DWORD openedTick = 0;
  uint32_t wholeWithinMs = 0;   // RequestOptions::wholeWithinMs
  std::vector<uint8_t> ahead;   // body bytes read and not yet handed out
  size_t aheadPos = 0;
};

namespace {

// Closing can block: WinInet may read the rest of a body nobody read to
// keep the connection, and a session closes what is still open on it. So
// the window's thread hands its share to a worker, and a close that takes
// longer than kCloseLimitMs is left to finish there.
constexpr uint32_t kCloseLimitMs = 5000;

template <typename Owner>
void releaseOnWorker(std::shared_ptr<Owner> owner) {
  if (!owner) return;
  // Boxed, so that however the job is copied, one share goes to the worker.
  auto* box = new std::shared_ptr<Owner>(std::move(owner));
  waitWhileAnswering([box] { delete box; }, kCloseLimitMs);
}

// A request's header as the handle holds it, for a request still ours.
HINTERNET ourHandle(const Request& request) {
  return request.givenUp || !request.core ? nullptr : request.core->handle;
}

// The value of one response header as text; empty when it is missing.
// The first call asks for the length needed, the second fills the text.
Text queryHeaderText(HINTERNET request, DWORD header) {
  if (!request) return Text();
  DWORD size = 0;
  winInet()->HttpQueryInfoA(request, header, nullptr, &size, nullptr);
  if (size == 0) return Text();
  Text value(size, '\0');
  if (!winInet()->HttpQueryInfoA(request, header, &value[0], &size, nullptr)) return Text();
  value.resize(size);  // the length written, without the NUL
  return value;
}

bool isChunked(HINTERNET request) {
  Text encoding = queryHeaderText(request, HTTP_QUERY_TRANSFER_ENCODING);
  for (char& c : encoding) c = char(tolower(static_cast<unsigned char>(c)));
  return encoding.find("chunked") != Text::npos;
}

struct UrlParts {
  std::string host;
  std::string pathAndQuery;
  INTERNET_PORT port = 0;
  bool secure = false;
};

bool crackUrl(const Text& url, UrlParts* parts) {
  char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
  URL_COMPONENTSA c = {};
  c.dwStructSize = sizeof c;
  c.lpszHostName = host;
  c.dwHostNameLength = sizeof host;
  c.dwUrlPathLength = 1;  // ask for pointers into url
  c.dwExtraInfoLength = 1;
  if (!winInet()->InternetCrackUrlA(url.c_str(), DWORD(url.size()), 0, &c)) return false;
  if (c.nScheme != INTERNET_SCHEME_HTTP && c.nScheme != INTERNET_SCHEME_HTTPS) return false;
  parts->host = host;
  parts->port = c.nPort;
  parts->secure = c.nScheme == INTERNET_SCHEME_HTTPS;
  if (c.lpszUrlPath) parts->pathAndQuery.assign(c.lpszUrlPath, c.dwUrlPathLength);
  if (c.lpszExtraInfo) parts->pathAndQuery.append(c.lpszExtraInfo, c.dwExtraInfoLength);
  if (parts->pathAndQuery.empty()) parts->pathAndQuery = "/";
  return !parts->host.empty();
}

// A blocked call is given up this long after the time-out it should have
// honoured itself: Wine's WinInet does not honour the receive time-out, for
// the headers or for the body.
constexpr uint32_t kAbandonMarginMs = 1000;

void setTimeout(HINTERNET handle, DWORD option, DWORD ms) {
  winInet()->InternetSetOptionA(handle, option, &ms, sizeof ms);
}

void applyTimeouts(HINTERNET session) {
  const Timeouts t = timeouts();
  setTimeout(session, INTERNET_OPTION_CONNECT_TIMEOUT, t.connectMs);
  setTimeout(session, INTERNET_OPTION_SEND_TIMEOUT, t.receiveMs);
  setTimeout(session, INTERNET_OPTION_RECEIVE_TIMEOUT, t.receiveMs);
  setTimeout(session, INTERNET_OPTION_DATA_SEND_TIMEOUT, t.receiveMs);
  setTimeout(session, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT, t.receiveMs);
}

// The smaller of two limits, where 0 means none.
uint32_t tighter(uint32_t a, uint32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

}  // namespace

void SessionCloser::operator()(Session* session) const {
  releaseOnWorker(std::move(session->core));
  delete session;
}

void RequestCloser::operator()(Request* request) const {
  releaseOnWorker(std::move(request->core));
  delete request;
}

SessionHandle openSession(const SessionOptions& options) {
  const WinInetApi* net = winInet();
  if (!net) return nullptr;
  auto core = std::make_shared<SessionCore>();
  core->handle = counted(net->InternetOpenA(options.agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!core->handle) return nullptr;
  applyTimeouts(core->handle);
  return SessionHandle(new Session{std::move(core)});
}

namespace {

// An open on the worker: the request's handles are made into core, which
// holds the session they are made on.
struct OpenCall {
  std::shared_ptr<RequestCore> core;
  Text url;
  RequestOptions options;
  bool sent = false;
};

// InternetOpenUrl sends a GET in HTTP/1.1 only: a request of another
// method or version is made on a connection of its own.
void openOnOwnConnection(OpenCall& call) {
  UrlParts parts;
  if (!crackUrl(call.url, &parts)) return;
  RequestCore& core = *call.core;
  core.connection = counted(winInet()->InternetConnectA(core.session->handle, parts.host.c_str(), parts.port,
                                                        nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!core.connection) return;
  const char* anything[] = {"*/*", nullptr};
  const DWORD flags = call.options.flags | (parts.secure ? INTERNET_FLAG_SECURE : 0);
  const char* method = call.options.method ? call.options.method : "GET";
  core.handle = counted(winInet()->HttpOpenRequestA(core.connection, method, parts.pathAndQuery.c_str(),
                                                    call.options.httpVersion, nullptr,
                                                    call.options.acceptAnything ? anything : nullptr, flags, 0));
  if (!core.handle) return;
  const Text& extra = call.options.extraHeaders;
  call.sent = winInet()->HttpSendRequestA(core.handle, extra.empty() ? nullptr : extra.c_str(),
                                          DWORD(extra.size()), nullptr, 0) != FALSE;
}

void openDirect(OpenCall& call) {
  const Text headers = call.options.extraHeaders + (call.options.acceptAnything ? "\r\nAccept: */*" : "");
  call.core->handle = counted(winInet()->InternetOpenUrlA(call.core->session->handle, call.url.c_str(),
                                                          headers.empty() ? nullptr : headers.c_str(),
                                                          DWORD(headers.size()), call.options.flags, 0));
  call.sent = call.core->handle != nullptr;
}

}  // namespace

RequestHandle openUrl(Session& session, const Text& url, const RequestOptions& options) {
  if (!session.core || !session.core->handle) return nullptr;
  auto call = std::make_shared<OpenCall>();
  call->core = std::make_shared<RequestCore>();
  call->core->session = session.core;
  call->url = url;
  call->options = options;
  const Timeouts t = timeouts();
  const uint32_t limit =
      tighter(t.connectMs + t.receiveMs + kAbandonMarginMs, tighter(options.answerWithinMs, options.wholeWithinMs));
  const DWORD opened = GetTickCount();
  const WaitOutcome outcome = waitWhileAnswering(
      [call] {
        if (call->options.httpVersion || call->options.method) openOnOwnConnection(*call);
        else openDirect(*call);
      },
      limit);
  if (outcome != WaitOutcome::Finished) {
    // The open runs on: the handles it makes are its own to close.
    releaseOnWorker(std::move(call));
    return nullptr;
  }
  RequestHandle request(new Request);
  request->core = std::move(call->core);
  request->openedTick = opened;
  request->wholeWithinMs = options.wholeWithinMs;
  if (!call->sent) return nullptr;
  request->chunked = isChunked(request->core->handle);
  return request;
}

int status(Request& request) {
  const HINTERNET handle = ourHandle(request);
  DWORD code = 0;
  DWORD size = sizeof code;
  if (!handle ||
      !winInet()->HttpQueryInfoA(handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr))
    return 0;
  return int(code);
}

int64_t contentLength(Request& request) {
  if (request.chunked) return -1;
  const Text length = queryHeaderText(ourHandle(request), HTTP_QUERY_CONTENT_LENGTH);
  return length.empty() ? -1 : parseContentLength(length);
}

Text contentRange(Request& request) { return queryHeaderText(ourHandle(request), HTTP_QUERY_CONTENT_RANGE); }

Text validator(Request& request) {
  const HINTERNET handle = ourHandle(request);
  return chooseValidator(queryHeaderText(handle, HTTP_QUERY_ETAG), queryHeaderText(handle, HTTP_QUERY_LAST_MODIFIED));
}

namespace {

// A read on the worker, into a buffer of its own, on a request it holds.
struct ReadCall {
  std::shared_ptr<RequestCore> core;
  std::vector<uint8_t> buffer;
  DWORD got = 0;
  BOOL ok = FALSE;
};

// At most this much is read in one call on the worker: every call costs two
// thread switches, so a transfer's 10 KB chunks are served from what one
// read brought.
constexpr DWORD kReadAhead = 64 * 1024;

// How long the next read may wait: the silence it should have honoured
// itself, cut short by the request's whole bound. 0 when that has passed.
uint32_t readLimit(const Request& request) {
  const uint32_t silence = timeouts().receiveMs + kAbandonMarginMs;
  if (!request.wholeWithinMs) return silence;
  const uint32_t spent = GetTickCount() - request.openedTick;
  return spent >= request.wholeWithinMs ? 0 : std::min(silence, request.wholeWithinMs - spent);
}

// Fills request.ahead with the body bytes that have arrived, on the worker.
// False when the read failed or was given up.
bool readAhead(Request& request) {
  const uint32_t limit = readLimit(request);
  if (limit == 0) return false;
  auto call = std::make_shared<ReadCall>();
  call->core = request.core;
  const WaitOutcome outcome = waitWhileAnswering(
      [call] {
        const HINTERNET handle = call->core->handle;
        // Waits until some bytes have arrived (or the body ended), then
        // reads those: a synchronous InternetReadFile would wait until its
        // whole buffer is full.
        DWORD available = 0;
        if (!winInet()->InternetQueryDataAvailable(handle, &available, 0, 0)) return;
        call->buffer.resize(std::clamp<DWORD>(available, 1, kReadAhead));
        call->ok = winInet()->InternetReadFile(handle, call->buffer.data(), DWORD(call->buffer.size()), &call->got);
      },
      limit);
  if (outcome != WaitOutcome::Finished) {
    request.givenUp = true;
    releaseOnWorker(std::move(call));
    return false;
  }
  if (!call->ok) return false;
  call->buffer.resize(call->got);
  request.ahead = std::move(call->buffer);
  request.aheadPos = 0;
  return true;
}

}  // namespace

bool read(Request& request, uint8_t* buffer, size_t capacity, size_t& count) {
  count = 0;
  if (request.aheadPos == request.ahead.size()) {
    if (!ourHandle(request) || !readAhead(request)) return false;
    if (request.ahead.empty()) return true;  // the body ended
  }
  count = std::min(capacity, request.ahead.size() - request.aheadPos);
  std::copy_n(request.ahead.begin() + ptrdiff_t(request.aheadPos), count, buffer);
  request.aheadPos += count;
  countBodyBytes(count);
  return true;
}

int liveHandles() { return g_liveHandles; }

int closesOnWindowThread() { return g_closesOnWindowThread; }

}  // namespace runtime::http
