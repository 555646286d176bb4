// The answer headers the installer decides by, read strictly: a value that
// is not exactly what its header should hold counts as missing, so a broken
// or hostile answer can never pass for a length, a range or a version.
#pragma once

#include <cstdint>

#include "runtime/text/text.h"

namespace runtime::http {

// The number of a Content-Length value: decimal digits, with spaces or tabs
// around them at most; -1 for anything else (empty, a sign, a list of
// lengths, a number past 10^18).
int64_t parseContentLength(const Text& value);

// A Content-Range value "bytes FIRST-LAST/SIZE" (SIZE may be "*": size
// unknown, -1 here). False unless it is one, with FIRST <= LAST < SIZE.
struct ContentRange {
  int64_t first = 0;
  int64_t last = 0;
  int64_t size = -1;
};
bool parseContentRange(const Text& value, ContentRange* range);

// True when a Content-Range value says the body starts at byte start of the
// file and runs to its end (where it names the size): what a request for
// "everything from start on" asked for.
bool rangeStartsAt(const Text& contentRange, int64_t start);

// The version an answer names, for the If-Range of a request that continues
// its body: the ETag when it is a strong one, else the Last-Modified date;
// empty when neither can be used (missing, a weak ETag, longer than a
// version is, or holding a character a header line must not carry, such as
// CR or LF).
Text chooseValidator(const Text& etag, const Text& lastModified);

}  // namespace runtime::http
