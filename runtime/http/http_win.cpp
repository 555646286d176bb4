// WinInet backend of the HTTP layer. Every HINTERNET is owned by a
// ScopedHandle and counted while it is open.
#include "runtime/http/http.h"

#include <windows.h>

#include <cctype>
#include <string>

#include "runtime/scoped_handle.h"
#include "runtime/wininet_api_win.h"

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

DWORD accessType(Access access) {
  switch (access) {
    case Access::Direct: return INTERNET_OPEN_TYPE_DIRECT;
    case Access::PreconfiguredNoAutoProxy: return INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY;
    case Access::Preconfigured: break;
  }
  return INTERNET_OPEN_TYPE_PRECONFIG;
}

// The value of one response header as text; empty when it is missing.
// The first call asks for the length needed, the second fills the text.
Text queryHeaderText(HINTERNET request, DWORD header) {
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
};

void SessionCloser::operator()(Session* session) const { delete session; }
void RequestCloser::operator()(Request* request) const { delete request; }

bool systemUsesProxy() {
  const WinInetApi* net = winInet();
  if (!net) return false;
  // An offline answer does not matter here: only the proxy bit does.
  DWORD state = 0;
  net->InternetGetConnectedState(&state, 0);
  return (state & INTERNET_CONNECTION_PROXY) != 0;
}

SessionHandle openSession(const SessionOptions& options) {
  const WinInetApi* net = winInet();
  if (!net) return nullptr;
  InternetHandle handle =
      adopt(net->InternetOpenA(options.agent.c_str(), accessType(options.access), nullptr, nullptr, 0));
  if (!handle) return nullptr;
  return SessionHandle(new Session{std::move(handle)});
}

namespace {

// InternetOpenUrl speaks HTTP/1.1 only: a request of another version is
// made on a connection of its own.
bool openWithVersion(Session& session, const Text& url, const RequestOptions& options,
                     Request& request) {
  UrlParts parts;
  if (!crackUrl(url, &parts)) return false;
  request.connection = adopt(winInet()->InternetConnectA(session.handle.get(), parts.host.c_str(),
                                                         parts.port, nullptr, nullptr,
                                                         INTERNET_SERVICE_HTTP, 0, 0));
  if (!request.connection) return false;
  const char* anything[] = {"*/*", nullptr};
  const DWORD flags = options.flags | (parts.secure ? INTERNET_FLAG_SECURE : 0);
  request.handle = adopt(winInet()->HttpOpenRequestA(
      request.connection.get(), "GET", parts.pathAndQuery.c_str(), options.httpVersion, nullptr,
      options.acceptAnything ? anything : nullptr, flags, 0));
  if (!request.handle) return false;
  const char* headers = options.extraHeaders.empty() ? nullptr : options.extraHeaders.c_str();
  return winInet()->HttpSendRequestA(request.handle.get(), headers, DWORD(options.extraHeaders.size()),
                                     nullptr, 0) != FALSE;
}

bool openDirect(Session& session, const Text& url, const RequestOptions& options, Request& request) {
  const Text headers = options.extraHeaders + (options.acceptAnything ? "\r\nAccept: */*" : "");
  request.handle = adopt(winInet()->InternetOpenUrlA(session.handle.get(), url.c_str(),
                                                     headers.empty() ? nullptr : headers.c_str(),
                                                     DWORD(headers.size()), options.flags, 0));
  return bool(request.handle);
}

}  // namespace

RequestHandle openUrl(Session& session, const Text& url, const RequestOptions& options) {
  RequestHandle request(new Request);
  const bool opened = options.httpVersion ? openWithVersion(session, url, options, *request)
                                          : openDirect(session, url, options, *request);
  if (!opened) return nullptr;
  request->chunked = isChunked(request->handle.get());
  return request;
}

int status(Request& request) {
  DWORD code = 0;
  DWORD size = sizeof code;
  if (!winInet()->HttpQueryInfoA(request.handle.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER,
                                 &code, &size, nullptr))
    return 0;
  return int(code);
}

int64_t contentLength(Request& request) {
  const Text length = queryHeaderText(request.handle.get(), HTTP_QUERY_CONTENT_LENGTH);
  return length.empty() ? -1 : textToInt64(length);
}

bool read(Request& request, uint8_t* buffer, size_t capacity, size_t& count) {
  DWORD got = 0;
  const BOOL ok = winInet()->InternetReadFile(request.handle.get(), buffer, DWORD(capacity), &got);
  count = ok ? got : 0;
  // WinInet hides the chunks and reports a body cut before its last chunk
  // as a normal end, so a chunked body can never be confirmed whole: its end
  // counts as a failed read rather than risk taking a cut file for a good one.
  if (ok && got == 0 && request.chunked) return false;
  return ok != FALSE;
}

int liveHandles() { return g_liveHandles; }

}  // namespace runtime::http
