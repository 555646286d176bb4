#include "download/download_retry.h"

#include <algorithm>

#include "runtime/process/answering_wait.h"
#include "runtime/text/codepage.h"
#include "runtime/fs/files.h"
#include "runtime/net/http_read.h"

namespace download {

namespace {

uint32_t g_firstPauseMs = 1000;

// 1 s, 2 s, 4 s.
uint32_t pauseBeforeRetry(int retry) { return g_firstPauseMs << retry; }

// A failure of the network, not the server's answer.
bool isNetworkFailure(DownloadResult result, int status) {
  if (result == DownloadResult::ReadError) return true;
  return result == DownloadResult::UrlOpenError && status == 0;
}

// A continued request the server would not continue: a 416, or a 206 for
// another piece of the file (a continued 200 already starts over by itself).
bool refusedToContinue(DownloadResult result, int status) {
  return result == DownloadResult::UrlOpenError && (status == 416 || status == 206);
}

int64_t fileLength(const Text& path) {
  runtime::File file = runtime::openFile(runtime::gbkToUtf16(path), runtime::OpenMode::Read);
  return file.isOpen() ? int64_t(file.size()) : 0;
}

// The progress routine of the running download and the most it has shown:
// a retry that starts over reports no less until it has caught up.
DownloadProgressCallback g_progress = nullptr;
int64_t g_shownReceived = 0;

intptr_t INSTALLER_WNDPROC_CC forwardProgress(intptr_t totalText, intptr_t receivedText,
                                              intptr_t elapsedMs, intptr_t runText) {
  const int64_t received = runtime::textToInt64(reinterpret_cast<const char*>(receivedText));
  char shown[24];
  if (received < g_shownReceived) {
    runtime::formatDecimal(g_shownReceived, shown);
    receivedText = intptr_t(shown);
  }
  g_shownReceived = std::max(g_shownReceived, received);
  return g_progress ? g_progress(totalText, receivedText, elapsedMs, runText) : 0;
}

}  // namespace

DownloadResult downloadWithRetries(DownloadTask& task, const Text& url, const Text& localPath,
                                   DownloadProgressCallback progress, Text& message) {
  g_progress = progress;
  g_shownReceived = 0;
  int64_t resumeStart = 0;
  bool startedOver = false;
  int retry = 0;
  for (;;) {
    const bool resume = resumeStart > 0;
    const DownloadResult result =
        task.download(url, localPath, progress ? forwardProgress : nullptr, resumeStart, resume, message);
    const int status = task.lastHttpStatus;
    if (resume && !startedOver && refusedToContinue(result, status)) {
      startedOver = true;
      resumeStart = 0;
      continue;
    }
    if (!isNetworkFailure(result, status) || retry == kFetchRetries) {
      g_progress = nullptr;
      return result;
    }
    runtime::pauseWhileAnswering(pauseBeforeRetry(retry++));
    // Only a read error comes after the file was started: then its bytes are
    // this download's. A try that got no answer left the file as it was, and
    // what it holds may be anything.
    if (result == DownloadResult::ReadError) resumeStart = fileLength(localPath);
  }
}

bool fetchWholeWithRetries(const Text& url, Bytes& body) {
  runtime::http::WholeRead read;
  bool startedOver = false;
  for (int retry = 0;; ++retry) {
    const bool continued = !read.body.empty();
    runtime::http::continueWholeRead(url, read);
    const bool success = read.status >= 200 && read.status <= 299;
    if (read.complete && success) break;
    // A 416, or a 206 of another piece (which leaves the body empty).
    const bool refused = read.status == 416 || (read.status == 206 && read.body.empty());
    if (continued && !startedOver && refused) {
      // The server would not go on from there: once more from the start.
      startedOver = true;
      read.body.clear();
      --retry;
      continue;
    }
    // An error status is the server's answer; only a broken read is tried again.
    const bool network = read.status == 0 || success;
    if (!network || retry == kFetchRetries) return false;
    runtime::pauseWhileAnswering(pauseBeforeRetry(retry));
  }
  if (read.body.empty()) return false;
  body = std::move(read.body);
  return true;
}

void setRetryPauseForTesting(uint32_t firstMs) { g_firstPauseMs = firstMs ? firstMs : 1000; }

}  // namespace download
