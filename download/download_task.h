// DownloadTask: fetches one URL over HTTP and writes the body to a local file
// in 10240-byte chunks, reporting progress after every chunk. It can continue
// a partly downloaded file by asking the server for the bytes from an offset on.
//
// One task lives for the whole process; a download runs synchronously on the
// calling (UI) thread. The window stays alive because the progress routine
// processes pending window events after every chunk, and the HTTP layer
// waits for the server on a worker while the window answers. One download
// is one try: the retries live above it (download_retry.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/text/text.h"

namespace runtime::crypto {
class FileCheck;
}

namespace download {

// The progress routine follows the window-procedure calling convention, so
// the Windows build can hand it to CallWindowProcA. Only 32-bit Windows has a
// separate convention for it.
#if defined(_WIN32) && !defined(_WIN64)
#define INSTALLER_WNDPROC_CC __stdcall
#else
#define INSTALLER_WNDPROC_CC
#endif

// Called once per chunk, right after the chunk was written:
//   totalText     address of the decimal text of the announced total length
//                 ("0" when the server reports none)
//   receivedText  address of the decimal text of the bytes in the file's stream
//                 so far (includes the resume start when continuing)
//   elapsedMs     milliseconds since the first read (never 0: 0 is sent as 10)
//   runText       address of the decimal text of received minus resumeStart
// The values are pointer-sized so a 64-bit build passes the addresses intact.
// The texts belong to the download and change after every chunk. The return
// value is ignored.
using DownloadProgressCallback = intptr_t(INSTALLER_WNDPROC_CC*)(intptr_t totalText,
                                                                 intptr_t receivedText,
                                                                 intptr_t elapsedMs,
                                                                 intptr_t runText);

enum class DownloadResult : int32_t {
  Completed = 0,        // the body ended
  Paused = 1,           // stop() ended the transfer early; the file keeps what came
  NetworkError = -1,    // the Internet session could not be opened
  UrlOpenError = -2,    // the URL could not be opened, or the server's answer cannot
                        // be the file (an error status, a 204, a 206 that does not
                        // continue the file, a body whose length cannot be known)
  LocalFileError = -3,  // the local file could not be opened
  ReadError = -4,       // the connection failed mid-body, or the body came short
                        // (or could not be confirmed whole)
  LocalWriteError = -5, // writing to the local file failed (disk full, ...)
  EmptyAnswer = -6,     // the server answered in full, with nothing: a fetch's
                        // result (download_retry.h); a download alone completes
                        // with an empty file
  Unverified = -7,      // the body is not the file its check expects: another
                        // size or SHA-256 (a longer one is not read to its end)
};

// The message text (GBK) that goes with a result code.
Text downloadResultMessage(DownloadResult result);

// The transfer reads this many bytes at most per chunk.
constexpr size_t kDownloadChunkSize = 10240;

// The table slots, in order: destroy, copy, download, stop. Final, so the
// table holds exactly these four (no virtual destructor needed).
class DownloadTask final {
 public:
  DownloadTask() = default;

  // Does nothing; the exit clean-up calls it just before freeing the object.
  virtual void destroy();
  // A new object with the same running value (caller owns it).
  virtual DownloadTask* copy() const;
  // Fetches url into localPath. A continued download (resume true and
  // resumeStart > 0) asks for the bytes from resumeStart on and appends them
  // at the end of the existing file; otherwise the file starts over. The
  // result's message text replaces message.
  //
  // The body is read a chunk at a time, kDownloadChunkSize bytes (fewer
  // only at its end), each written, then reported. It is whole when it is
  // as long as its Content-Length; a body without one (chunked, or ended
  // by the connection) is whole only at the length probe's length, and is
  // refused before the local file is touched when the probe names none.
  //
  // With a check, every written piece is handed to it (after the file's
  // first resumeStart bytes when they are kept), and a body that is not the
  // expected file ends Unverified instead of Completed.
  virtual DownloadResult download(const Text& url, const Text& localPath,
                                  DownloadProgressCallback progress, int64_t resumeStart,
                                  bool resume, Text& message,
                                  runtime::crypto::FileCheck* check = nullptr);
  // Ends a transfer that is in its read loop before its next read.
  virtual void stop();

  // 1 while a transfer runs (and after it ends normally); only stop() clears it.
  int32_t running = 0;
  // The HTTP status of the last download's response; 0 when no response came
  // (so a refused URL can be told from a server that could not be reached,
  // both UrlOpenError).
  int32_t lastHttpStatus = 0;
  // The version the last response named (http::validator); empty when it
  // named none or no response came.
  Text lastValidator;
  // What the retries (download_retry.h) set for the next download: the
  // version a continued download goes on from (sent as If-Range, and a 206
  // must name it too; a server whose file changed sends it whole instead),
  // and how long the answer may take (0: the time-outs alone).
  Text resumeValidator;
  uint32_t answerWithinMs = 0;

 private:
  DownloadTask(const DownloadTask&) = default;
  DownloadTask& operator=(const DownloadTask&) = delete;
};

// The program's one task, held by installState().downloadTask (the state
// holds it without naming its type). createProgramTask makes a new one in
// its place (one held before is destroyed); programTask reads it back, null
// before it is made and after the exit clean-up. Destroying it calls
// destroy() and frees the object.
DownloadTask& createProgramTask();
DownloadTask* programTask();

// Asks the server for url's length with a request of its own for the headers
// only (HEAD), sent like a transfer: with agent as its User-Agent and the
// transfer's cache flags (reload, no cache write, pragma no-cache). 0 when the
// request fails, the server refuses HEAD or reports no length.
int64_t queryContentLength(const Text& url, const Text& agent);
// The same with an agent text of its own, made as a transfer makes one.
int64_t queryContentLength(const Text& url);

// Test seam: the millisecond uptime counter (32-bit, wraps). Null restores
// the system's counter.
using TickSource = uint32_t (*)();
void setTickSourceForTesting(TickSource source);

}  // namespace download
