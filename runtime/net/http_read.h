// The run time's whole-file HTTP read, over the HTTP layer (http.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/text/text.h"

namespace runtime::http {

// The largest body a whole-file read takes unless its caller says less: far
// above any library of the product, far below what a 32-bit process can
// hold.
constexpr size_t kWholeReadMaxBytes = size_t(64) << 20;

// What a whole-file read may cost.
struct WholeReadLimits {
  // A longer body is refused: the read stops as soon as it is past this
  // (or at once, when its length says so).
  size_t maxBytes = kWholeReadMaxBytes;
  // The headers and the body must come within this; 0: no bound.
  uint32_t wholeWithinMs = 0;
  // The headers must come within this; 0: the time-outs alone.
  uint32_t answerWithinMs = 0;
};

// A whole-file read that can go on where a broken one stopped.
struct WholeRead {
  Bytes body;            // what arrived so far
  int status = 0;        // of the last response; 0 when none came
  bool complete = false; // body is the whole answer
  // The last answer cannot be the file, or its rest, whatever follows: a
  // 204 or 205, a 206 that continues nothing, a body over the size cap, or
  // a body without a length where no HEAD names one. The body is empty.
  bool refused = false;
  // Refused because the body is longer than the cap (limits.maxBytes).
  bool overLimit = false;
  // The version the body's bytes came from (http::validator); a continued
  // read names it in If-Range, and without one the body is not continued.
  Text validator;
};

// Reads url into read: a GET in HTTP/1.0 through the system's Internet
// settings, bypassing the local cache both ways, with the agent
// "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)" and "Accept: */*".
// Whatever the status, the body is the answer (an error page too). With
// bytes already in read.body and a version they came from, it asks only for
// the rest (a Range from body.size() on, with If-Range) and appends it when
// the server answers 206 from exactly there, of the same version; a 200
// (the whole file, or a newer one) replaces the body, anything else is
// refused. A body is complete when it is as long as its Content-Length, or,
// without one, as long as a HEAD request names (made only then); a read
// error, a silence past the time-out, or the end of wholeWithinMs leaves
// it incomplete, as far as it came. Pending window events are processed
// between the chunks of the body.
void continueWholeRead(const Text& url, WholeRead& read, const WholeReadLimits& limits = {});

// The whole body of url, read once as continueWholeRead does. Empty when the
// request could not be made or the answer was refused. When status is given
// it receives the HTTP status code, or 0 when no response arrived; when
// complete is given it says whether the whole body arrived.
Bytes readWhole(const Text& url, int* status = nullptr, bool* complete = nullptr,
                const WholeReadLimits& limits = {});

// The agent every request of the installer sends.
extern const char* const kUserAgent;

}  // namespace runtime::http
