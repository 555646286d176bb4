// WinInet backend of the HTTP layer. Every HINTERNET is owned by a
// ScopedHandle and counted while it is open.
#include "runtime/net/http.h"
#include "runtime/net/http_backend.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "runtime/handles/scoped_handle.h"
#include "runtime/net/wininet_api_win.h"
#include "runtime/process/answering_wait.h"

namespace runtime::http {
namespace {

int g_liveHandles = 0;

struct InternetHandleTraits {
  using Handle = HINTERNET;
  static Handle invalid() { return nullptr; }
  // A handle exists only once WinInet was loaded.
  static bool close(Handle h) {
    --g_liveHandles;
    return winInet()->InternetCloseHandle(h) != 0;
  }
};
using InternetHandle = ScopedHandle<InternetHandleTraits>;

InternetHandle adopt(HINTERNET handle) {
  if (handle) ++g_liveHandles;
  return InternetHandle(handle);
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

}  // namespace

struct Session {
  InternetHandle handle;
};

struct Request {
  InternetHandle connection;  // only for a request of a version of its own
  InternetHandle handle;      // closed before its connection
  bool chunked = false;       // the body comes in chunks (Transfer-Encoding: chunked)
  std::vector<uint8_t> ahead;  // body bytes read and not yet handed out
  size_t aheadPos = 0;
};

namespace {

// Closing can block: WinInet may read the rest of a body nobody read (the
// length probe's) to keep the connection, and a session closes what is still
// open on it. So the handles are closed on the worker while the window
// answers; the count of open handles stays on this thread. A close that
// takes longer than kCloseLimitMs is left to finish on its own.
constexpr uint32_t kCloseLimitMs = 5000;

void closeWhileAnswering(InternetHandle& first, InternetHandle& second) {
  HINTERNET a = first.release();
  HINTERNET b = second.release();
  g_liveHandles -= (a ? 1 : 0) + (b ? 1 : 0);
  if (!a && !b) return;
  waitWhileAnswering([a, b] {
    if (a) winInet()->InternetCloseHandle(a);
    if (b) winInet()->InternetCloseHandle(b);
  }, kCloseLimitMs);
}

}  // namespace

void SessionCloser::operator()(Session* session) const {
  InternetHandle none;
  closeWhileAnswering(session->handle, none);
  delete session;
}

void RequestCloser::operator()(Request* request) const {
  // The request before its connection.
  closeWhileAnswering(request->handle, request->connection);
  delete request;
}

namespace {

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

}  // namespace

SessionHandle openSession(const SessionOptions& options) {
  const WinInetApi* net = winInet();
  if (!net) return nullptr;
  InternetHandle handle =
      adopt(net->InternetOpenA(options.agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!handle) return nullptr;
  applyTimeouts(handle.get());
  return SessionHandle(new Session{std::move(handle)});
}

namespace {

// What the worker's open hands back. Whichever side comes second (the
// worker returning, or the UI thread giving up) owns the handles: the UI
// thread adopts them, or a worker that returns after it was given up closes
// them itself.
struct OpenCall {
  HINTERNET session = nullptr;
  Text url;
  RequestOptions options;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;
  bool sent = false;
  std::atomic<bool> settled{false};

  void closeRaw() {
    if (request) winInet()->InternetCloseHandle(request);
    if (connection) winInet()->InternetCloseHandle(connection);
    request = connection = nullptr;
  }
};

// InternetOpenUrl sends a GET in HTTP/1.1 only: a request of another
// method or version is made on a connection of its own.
void openOnOwnConnection(OpenCall& call) {
  UrlParts parts;
  if (!crackUrl(call.url, &parts)) return;
  call.connection = winInet()->InternetConnectA(call.session, parts.host.c_str(), parts.port, nullptr,
                                                nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  if (!call.connection) return;
  const char* anything[] = {"*/*", nullptr};
  const DWORD flags = call.options.flags | (parts.secure ? INTERNET_FLAG_SECURE : 0);
  const char* method = call.options.method ? call.options.method : "GET";
  call.request = winInet()->HttpOpenRequestA(call.connection, method, parts.pathAndQuery.c_str(),
                                             call.options.httpVersion, nullptr,
                                             call.options.acceptAnything ? anything : nullptr, flags, 0);
  if (!call.request) return;
  const Text& extra = call.options.extraHeaders;
  call.sent = winInet()->HttpSendRequestA(call.request, extra.empty() ? nullptr : extra.c_str(),
                                          DWORD(extra.size()), nullptr, 0) != FALSE;
}

void openDirect(OpenCall& call) {
  const Text headers = call.options.extraHeaders + (call.options.acceptAnything ? "\r\nAccept: */*" : "");
  call.request = winInet()->InternetOpenUrlA(call.session, call.url.c_str(),
                                             headers.empty() ? nullptr : headers.c_str(),
                                             DWORD(headers.size()), call.options.flags, 0);
  call.sent = call.request != nullptr;
}

}  // namespace

RequestHandle openUrl(Session& session, const Text& url, const RequestOptions& options) {
  if (!session.handle) return nullptr;
  auto call = std::make_shared<OpenCall>();
  call->session = session.handle.get();
  call->url = url;
  call->options = options;
  const Timeouts t = timeouts();
  const WaitOutcome outcome = waitWhileAnswering(
      [call] {
        if (call->options.httpVersion || call->options.method) openOnOwnConnection(*call);
        else openDirect(*call);
        if (call->settled.exchange(true)) call->closeRaw();  // given up meanwhile
      },
      t.connectMs + t.receiveMs + kAbandonMarginMs,
      // Closing the session makes WinInet end the calls made on it.
      [&session] { session.handle.reset(); });
  // The worker has not returned: it closes what it opens.
  if (!call->settled.exchange(true)) return nullptr;
  RequestHandle request(new Request);
  request->connection = adopt(call->connection);
  request->handle = adopt(call->request);
  if (outcome != WaitOutcome::Finished || !call->sent) return nullptr;
  request->chunked = isChunked(request->handle.get());
  return request;
}

int status(Request& request) {
  DWORD code = 0;
  DWORD size = sizeof code;
  if (!request.handle) return 0;
  if (!winInet()->HttpQueryInfoA(request.handle.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                 &code, &size, nullptr))
    return 0;
  return int(code);
}

int64_t contentLength(Request& request) {
  const Text length = queryHeaderText(request.handle.get(), HTTP_QUERY_CONTENT_LENGTH);
  return length.empty() ? -1 : textToInt64(length);
}

Text contentRange(Request& request) {
  return queryHeaderText(request.handle.get(), HTTP_QUERY_CONTENT_RANGE);
}

namespace {

// The worker reads into a buffer of its own, so a read that returns after
// it was given up writes nowhere it must not.
struct ReadCall {
  HINTERNET handle = nullptr;
  std::vector<uint8_t> buffer;
  DWORD got = 0;
  BOOL ok = FALSE;
};

// Body bytes fetched in one call on the worker: every call costs two thread
// switches, so a transfer's 10 KB chunks are served from a larger read.
constexpr size_t kReadAhead = 64 * 1024;

// Fills request.ahead with the next body bytes, on the worker. False when
// the read failed or was given up.
bool readAhead(Request& request) {
  auto call = std::make_shared<ReadCall>();
  call->handle = request.handle.get();
  call->buffer.resize(kReadAhead);
  const WaitOutcome outcome = waitWhileAnswering(
      [call] {
        call->ok = winInet()->InternetReadFile(call->handle, call->buffer.data(),
                                               DWORD(call->buffer.size()), &call->got);
      },
      timeouts().receiveMs + kAbandonMarginMs,
      // Closing the request ends a read that waits on it.
      [&request] { request.handle.reset(); });
  if (outcome != WaitOutcome::Finished || !call->ok) return false;
  call->buffer.resize(call->got);
  request.ahead = std::move(call->buffer);
  request.aheadPos = 0;
  return true;
}

}  // namespace

bool read(Request& request, uint8_t* buffer, size_t capacity, size_t& count) {
  count = 0;
  if (request.aheadPos == request.ahead.size()) {
    if (!request.handle || !readAhead(request)) return false;
    // WinInet hides the chunks and reports a body cut before its last chunk
    // as a normal end, so a chunked body can never be confirmed whole: its
    // end counts as a failed read rather than risk taking a cut file for a
    // good one.
    if (request.ahead.empty()) return !request.chunked;
  }
  count = std::min(capacity, request.ahead.size() - request.aheadPos);
  std::copy_n(request.ahead.begin() + ptrdiff_t(request.aheadPos), count, buffer);
  request.aheadPos += count;
  countBodyBytes(count);
  return true;
}

int liveHandles() { return g_liveHandles; }

}  // namespace runtime::http
