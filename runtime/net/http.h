// The program's one HTTP layer: a session, a GET request with the options
// its caller needs, the response's status and headers, and the body read in
// chunks. The whole-file read (http_read.h) and the download task's
// transfer are both written against it. Two backends: WinInet on Windows
// (loaded from the system folder, runtime/net/wininet_api_win.h), libcurl
// natively (tests, sanitizers, benchmarks).
//
// Opening a URL and reading the body block the caller until the server
// answered, but on Windows the window keeps answering meanwhile: the
// blocking call runs on a worker (runtime/process/answering_wait.h). Every request
// has explicit time-outs: connecting (15 s) and silence while waiting for
// the headers or the next body bytes (30 s); a silence that long fails the
// open or the read. Redirects are followed. Sessions and requests are owned
// by their handles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/text/text.h"

namespace runtime::http {

// Every session reaches servers the way the system's Internet settings say
// (proxy and automatic configuration included), so the installer gets
// through wherever the browser does.
struct SessionOptions {
  Text agent;  // the User-Agent of every request of the session
};

// The time-outs of every request, in milliseconds.
struct Timeouts {
  uint32_t connectMs = 15000;
  uint32_t receiveMs = 30000;  // silence while waiting for headers or body bytes
};
Timeouts timeouts();
// Test seam: shorter time-outs; {} restores the defaults.
void setTimeoutsForTesting(const Timeouts& value);

// Cache flags of a request (WinInet's values, which the Windows backend
// passes as they are).
constexpr uint32_t kReload = 0x80000000;         // fetched from the server, never a cache
constexpr uint32_t kNoCacheWrite = 0x04000000;   // the body is not stored in the cache
constexpr uint32_t kPragmaNoCache = 0x00000100;  // "Pragma: no-cache" for proxies

struct RequestOptions {
  uint32_t flags = 0;
  // Header lines sent with the request, each led by CRLF ("\r\nRange:...").
  Text extraHeaders;
  // "HTTP/1.0" asks for that version; null leaves the library's own (1.1).
  const char* httpVersion = nullptr;
  // Sends "Accept: */*".
  bool acceptAnything = false;
  // "HEAD" asks for the headers only: no body is sent, so none is read out
  // when the request is closed. Null sends a GET; no other method is known.
  // A literal: the request may outlive its caller on a worker.
  const char* method = nullptr;
};

struct Session;  // WinInet: InternetOpenA's handle
struct Request;  // WinInet: the request's handle (and its connection)

struct SessionCloser {
  void operator()(Session* session) const;
};
struct RequestCloser {
  void operator()(Request* request) const;
};
using SessionHandle = std::unique_ptr<Session, SessionCloser>;
using RequestHandle = std::unique_ptr<Request, RequestCloser>;

// Null when the session cannot be opened (Windows: no WinInet).
SessionHandle openSession(const SessionOptions& options);

// Sends a GET (or options.method) for url and returns once the final
// response's headers are in; null when no response came (bad address, host
// unknown, refused, ...).
RequestHandle openUrl(Session& session, const Text& url, const RequestOptions& options);

// The HTTP status of the response; 0 when it cannot be read.
int status(Request& request);

// The response's Content-Length, or -1 when it has none.
int64_t contentLength(Request& request);

// The Content-Length of url's headers alone: a HEAD request with options'
// flags and header lines. -1 when no answer came, when the server refused
// HEAD (a status outside 200-299: 405, 501, ...) or named no length.
int64_t headContentLength(Session& session, const Text& url, const RequestOptions& options);

// The response's Content-Range value ("bytes 100-199/200"); empty when it has
// none.
Text contentRange(Request& request);

// True when a Content-Range value says the body starts at byte start of the
// file (and, where it names them, ends at the file's last byte).
bool rangeStartsAt(const Text& contentRange, int64_t start);

// Reads up to capacity body bytes into buffer. True with count 0 at the end
// of a body known to be whole; false when the connection failed, or when the
// body ended in a way that cannot be told from a cut (WinInet hides a
// chunked body's last chunk). A body shorter than its Content-Length is the
// caller's to notice.
bool read(Request& request, uint8_t* buffer, size_t capacity, size_t& count);

// Body bytes handed to callers by read() since the process started: what
// the program fetched, retries included (benchmarks and tests count it).
uint64_t bodyBytesRead();

// Sessions, connections and requests opened and not yet closed; tests use it
// to prove that every path closes its handles.
int liveHandles();

}  // namespace runtime::http
