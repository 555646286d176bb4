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
// open or the read. A read takes what has arrived, so the time-out measures
// silence, never how long a buffer takes to fill. Redirects are followed.
//
// Who owns a handle (Windows). A session, its connections and its requests
// are shared by whoever works on them, and each handle is closed by its
// last owner, on that owner's thread:
//  - a request holds its session, so a parent is never closed before its
//    children (the request, then its connection, then the session);
//  - a blocking call on the worker holds the request (or, while opening,
//    the session) it runs on, so nothing it uses is closed under it;
//  - the window's thread never closes a handle: SessionHandle and
//    RequestHandle hand their share to a worker, which closes what nobody
//    else holds;
//  - a call that runs past its limit is given up: the window's thread stops
//    waiting and never touches that request again (its reads fail, its
//    headers read as missing), and the call, left alone on its worker,
//    closes what it holds when it returns. Nothing is closed to make it
//    return; WinInet's own time-outs end it, or the server does.
// So each handle is used by one thread at a time and closed once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/net/http_headers.h"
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
  // The whole of a bounded read (the manifest's): its headers and its body
  // (RequestOptions::wholeWithinMs).
  uint32_t boundedReadMs = 60000;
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
  // The answer's headers must come within this many milliseconds, or the
  // open fails like one that got no answer; 0: the time-outs alone.
  uint32_t answerWithinMs = 0;
  // Headers and body must come within this many milliseconds from the
  // open; a read past it fails. 0: no bound.
  uint32_t wholeWithinMs = 0;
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

// The response's Content-Length, or -1 when it has none that counts: none
// at all, one that is not a plain number, or a chunked body (whose length
// header, if any, does not count).
int64_t contentLength(Request& request);

// The Content-Length of url's headers alone: a HEAD request with options'
// flags and header lines. -1 when no answer came, when the server refused
// HEAD (a status outside 200-299: 405, 501, ...; or a 206, a piece though no
// range was asked for) or named no length.
int64_t headContentLength(Session& session, const Text& url, const RequestOptions& options);

// The response's Content-Range value ("bytes 100-199/200"); empty when it has
// none.
Text contentRange(Request& request);

// The version the response names (chooseValidator of its ETag and
// Last-Modified); empty when it names none that can be used.
Text validator(Request& request);

// Reads body bytes that have arrived, at most capacity, into buffer: it
// waits only until some arrive. True with count 0 at the end of the body as
// the connection delivered it; whether that is the whole body is the
// caller's to judge: against the Content-Length, or, for a body without one
// (chunked, or ended by the connection), against the length of a HEAD (a
// cut chunked body ends like a whole one under WinInet). False when the
// connection failed or fell silent past the time-out, or the read was given
// up.
bool read(Request& request, uint8_t* buffer, size_t capacity, size_t& count);

// Body bytes handed to callers by read() since the process started: what
// the program fetched, retries included (benchmarks and tests count it).
uint64_t bodyBytesRead();

// Sessions, connections and requests opened and not yet closed; tests use it
// to prove that every path closes its handles (a call given up closes its
// own when it returns, on its worker).
int liveHandles();

// Handles closed by the thread that waits while answering (the window's)
// instead of a worker; tests check that it stays 0. Natively there is no
// worker and nothing is counted.
int closesOnWindowThread();

}  // namespace runtime::http
