// A whole download that could not take its target's place: another program
// (a virus scanner, most often) held the target past the wait. It is kept
// beside the target as target + ".kept~", with a record target +
// ".kept~info" of the address it came from, its length and when its fetch
// began, and the next install puts it in place instead of fetching the file
// again, once the server says it still has that file: the same length, and
// not changed since the fetch began (a HEAD request with
// If-Unmodified-Since, which a server answers 412 when the file changed).
// A kept download that does not pass is removed and the file fetched anew;
// only whole files are ever kept.
#pragma once

#include <cstdint>

#include "runtime/text/text.h"

namespace install {

// Where it came from and when its fetch began (seconds since 1970, UTC).
struct DownloadOrigin {
  Text url;
  int64_t fetchBegan = 0;
};

// Keeps temporary, a whole and flushed download for target, as target's
// kept download in place of an older one. False when it cannot be kept (the
// temporary then stays where it is).
bool keepDownload(const Text& temporary, const Text& target, const DownloadOrigin& origin);

// The path of target's kept download when it is whole and the server's file
// at url is still the one it holds; otherwise an empty text, and any kept
// download of target is removed, unless the server gave no answer (it is
// then asked again by the next try).
Text usableKeptDownload(const Text& target, const Text& url);

// Removes target's kept download and its record.
void forgetKeptDownload(const Text& target);

// The kept download's own path and its record's.
Text keptDownloadPath(const Text& target);
Text keptRecordPath(const Text& target);

// "Sun, 06 Nov 1994 08:49:37 GMT": the HTTP form of a time.
Text httpDate(int64_t secondsSince1970);

}  // namespace install
