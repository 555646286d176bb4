/*
 * Fetches a URL whole through WinInet. The URL is split first, then a session, a connection and a
 * request are opened in that order, each held by a scoped handle, so any return closes them in
 * reverse: request, connection, session. An HTTP/1.0 GET that bypasses the cache is sent, and the
 * body is read in 16 KiB pieces. Status and Content-Length are taken after the send; the read
 * result, Transfer-Encoding and length then decide whether the body is whole.
 */
#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>

#include "runtime/http_read.h"
#include "runtime/scoped_handle_win.h"
#include "runtime/wininet_api_win.h"

const char* const kHttpUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

namespace {

// The pieces InternetConnectA and HttpOpenRequestA need separately.
struct UrlParts {
  std::string host;
  std::string pathAndQuery;
  INTERNET_PORT port = 0;
  bool secure = false;
};

bool crackUrl(const WinInetApi& net, const Text& url, UrlParts* parts) {
  char host[INTERNET_MAX_HOST_NAME_LENGTH + 1] = {};
  URL_COMPONENTSA c = {};
  c.dwStructSize = sizeof c;
  c.lpszHostName = host;
  c.dwHostNameLength = sizeof host;
  c.dwUrlPathLength = 1;   // ask for pointers into url
  c.dwExtraInfoLength = 1;
  if (!net.InternetCrackUrlA(url.c_str(), DWORD(url.size()), 0, &c)) return false;
  if (c.nScheme != INTERNET_SCHEME_HTTP && c.nScheme != INTERNET_SCHEME_HTTPS) return false;
  parts->host = host;
  parts->port = c.nPort;
  parts->secure = c.nScheme == INTERNET_SCHEME_HTTPS;
  // Path and extra info come back as pointers into url with lengths, so they are copied. An empty
  // path becomes "/".
  if (c.lpszUrlPath) parts->pathAndQuery.assign(c.lpszUrlPath, c.dwUrlPathLength);
  if (c.lpszExtraInfo) parts->pathAndQuery.append(c.lpszExtraInfo, c.dwExtraInfoLength);
  if (parts->pathAndQuery.empty()) parts->pathAndQuery = "/";
  return !parts->host.empty();
}

// HTTP_QUERY_FLAG_NUMBER makes WinInet write the code as a DWORD. The result is 0 when it cannot
// be read.
int statusCode(const WinInetApi& net, HINTERNET request) {
  DWORD code = 0;
  DWORD size = sizeof code;
  if (!net.HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size,
                          nullptr))
    return 0;
  return int(code);
}

// The Content-Length of the response, or -1 when it has none.
int64_t contentLength(const WinInetApi& net, HINTERNET request) {
  char text[32] = {};
  DWORD size = sizeof text;
  // The query fails, giving -1, both when the header is missing and when its value does not fit
  // the 32-byte buffer.
  if (!net.HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) return -1;
  return textToInt64(text);
}

bool isChunked(const WinInetApi& net, HINTERNET request) {
  char text[64] = {};
  // One byte is kept back so the zeroed buffer always ends in a NUL for the lowering loop.
  // Lowering lets "Chunked" match too.
  DWORD size = sizeof text - 1;
  if (!net.HttpQueryInfoA(request, HTTP_QUERY_TRANSFER_ENCODING, text, &size, nullptr)) return false;
  for (char* c = text; *c; ++c) *c = char(tolower(static_cast<unsigned char>(*c)));
  return strstr(text, "chunked") != nullptr;
}

}  // namespace

Bytes httpReadWhole(const Text& url, int* status, bool* complete) {
  if (status) *status = 0;
  if (complete) *complete = false;
  const WinInetApi* net = winInet();
  if (!net) return Bytes();
  UrlParts parts;
  // A URL that cannot be split returns before any handle is opened.
  if (!crackUrl(*net, url, &parts)) return Bytes();
  ScopedInternetHandle session(
      net->InternetOpenA(kHttpUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (!session) return Bytes();
  ScopedInternetHandle connection(net->InternetConnectA(
      session.get(), parts.host.c_str(), parts.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) return Bytes();
  const char* acceptTypes[] = {"*/*", nullptr};
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
  if (parts.secure) flags |= INTERNET_FLAG_SECURE;
  ScopedInternetHandle request(net->HttpOpenRequestA(
      connection.get(), "GET", parts.pathAndQuery.c_str(), "HTTP/1.0", nullptr, acceptTypes, flags, 0));
  if (!request) return Bytes();
  // A failed send returns empty, with status still 0 and complete false.
  if (!net->HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) return Bytes();
  if (status) *status = statusCode(*net, request.get());
  // -1 leaves no length to check. With 1000 announced and 900 read, complete comes out false.
  const int64_t announced = contentLength(*net, request.get());

  // Whatever the status, the body is the answer; a read error keeps what
  // arrived before it, and says the body is not whole.
  Bytes body;
  char chunk[16384];
  // Tells a read error apart from the normal end, which is a success with got 0.
  bool readFailed = false;
  for (;;) {
    DWORD got = 0;
    if (!net->InternetReadFile(request.get(), chunk, sizeof chunk, &got)) {
      readFailed = true;
      break;
    }
    if (got == 0) break;
    body.insert(body.end(), chunk, chunk + got);
  }
  // WinInet hides the chunks and reports a body cut before its last chunk
  // as a normal end: a chunked body can never be confirmed whole.
  if (complete)
    *complete = !readFailed && !isChunked(*net, request.get()) &&
                (announced < 0 || int64_t(body.size()) == announced);
  return body;
}
