// Fetches that survive a flaky network: a transfer or a whole-file read that
// fails because of the network (no connection, a read error, a reset, a body
// shorter than its length, a stall) is tried again as retry_policy.h
// decides, and the window keeps answering during the pauses. A server out
// of reach costs the install a bounded time, however many fetches follow
// (NetworkOutage).
//
// A retried transfer goes on from the bytes it already has: it asks for the
// rest of the version they came from (Range with If-Range) and keeps them
// only on a 206 from exactly there, of that version; a 200 (the whole file,
// or a newer one) starts the file over. Bytes of an answer that named no
// version are fetched again whole. The first try sends exactly what a
// single download sends.
//
// With a check (the size and SHA-256 a signed list names), a fetch whose
// body is not that file counts as a failed try, and the next try starts the
// file over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "download/download_task.h"
#include "download/retry_policy.h"
#include "runtime/text/text.h"

namespace download {

// DownloadTask::download of url into localPath (started over), tried again
// as above. The progress routine sees a received count and a total that
// never go back, also when a retry starts the file over or its length probe
// fails. Returns the last try's result and message; a download that
// completed with nothing is EmptyAnswer.
DownloadResult downloadWithRetries(DownloadTask& task, const Text& url, const Text& localPath,
                                   DownloadProgressCallback progress, Text& message,
                                   runtime::crypto::FileCheck* check = nullptr);

// The whole body of url: true only for a whole, successful (2xx), non-empty
// answer, read again (from where it broke) as above. When last is given it
// receives how the last try ended (a whole but empty answer ends Whole and
// still gives false). A body longer than maxBody is not read to its end and
// ends the try Unverified; with a check, so does a body other than the
// check's file (whose size is then the most read).
bool fetchWholeWithRetries(const Text& url, Bytes& body, TryOutcome* last = nullptr,
                           runtime::crypto::FileCheck* check = nullptr, size_t maxBody = SIZE_MAX);

// An install's fetches start with the network taken as working: a server
// that was out of reach in an earlier install gets its full tries again.
void resetNetworkOutage();

// Test seams: the pauses before the three retries, in milliseconds (0
// restores 1000, 2000, 4000); the outage's limits ({} restores them).
void setRetryPauseForTesting(uint32_t firstMs);
void setOutageLimitsForTesting(const OutageLimits& limits);

}  // namespace download
