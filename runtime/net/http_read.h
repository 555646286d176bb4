// The run time's whole-file HTTP read, over the HTTP layer (http.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/text/text.h"

namespace runtime::http {

// GET of url in HTTP/1.0 through the system's Internet settings, bypassing
// the local cache both ways, with the agent
// "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)" and "Accept: */*".
// Returns the whole response body whatever the status code; a body cut short
// is returned as far as it was read. Empty when the request could not be
// made. When status is given it receives the HTTP status code, or 0 when no
// response arrived. When complete is given it says whether the whole body
// arrived: false after a read error, for a body shorter than its
// Content-Length, for a chunked body that ends without its last chunk, and
// when no response came. Pending window events are processed between the
// chunks of the body.
Bytes readWhole(const Text& url, int* status = nullptr, bool* complete = nullptr);

// A whole-file read that can go on where a broken one stopped.
struct WholeRead {
  Bytes body;            // what arrived so far
  int status = 0;        // of the last response; 0 when none came
  bool complete = false; // body is the whole answer
  // The most bytes the body may have. A longer answer is not read to its
  // end: the read stops with maxBody + 1 bytes in body, overLimit set and
  // complete false, so a hostile server cannot fill the memory.
  size_t maxBody = SIZE_MAX;
  bool overLimit = false;
};

// Reads url into read. With bytes already in read.body it asks only for the
// rest (a Range from body.size() on) and appends it when the server answers
// 206 from exactly there; any other answer (a 200 with the whole file, a
// 416, an error page) replaces the body. The same request as readWhole
// otherwise.
void continueWholeRead(const Text& url, WholeRead& read);

// The agent every request of the installer sends.
extern const char* const kUserAgent;

}  // namespace runtime::http
