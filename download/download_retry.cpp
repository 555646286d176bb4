#include "download/download_retry.h"

#include <algorithm>

#include "runtime/crypto/file_check.h"
#include "runtime/process/answering_wait.h"
#include "runtime/text/codepage.h"
#include "runtime/fs/files.h"
#include "runtime/net/http_read.h"

namespace download {

namespace {

uint32_t g_firstPauseMs = kFirstRetryPauseMs;

// Counts the decision into outcome and waits out its pause, the window
// answering meanwhile. False when the fetch stops here.
bool prepareNextTry(const RetryDecision& decision, TryOutcome& outcome) {
  switch (decision.action) {
    case RetryAction::Stop: return false;
    case RetryAction::StartOver: outcome.startedOver = true; return true;
    case RetryAction::RetryLater:
      runtime::pauseWhileAnswering(decision.pauseMs);
      ++outcome.retries;
      return true;
  }
  return false;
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

// How a whole-file read ended. A continued read that the server answered
// with a 206 of another piece leaves the body empty.
TryEnd tryEndOf(const runtime::http::WholeRead& read, bool continued) {
  if (read.status == 0) return TryEnd::NoAnswer;
  const bool success = read.status >= 200 && read.status <= 299;
  if (!success || (continued && read.status == 206 && read.body.empty())) return TryEnd::Answered;
  if (read.overLimit) return TryEnd::Unverified;
  return read.complete ? TryEnd::Whole : TryEnd::BodyBroke;
}

// A whole body is taken only when it is the check's file.
TryEnd checked(TryEnd end, const Bytes& body, runtime::crypto::FileCheck* check) {
  if (end != TryEnd::Whole || !check) return end;
  check->startOver();
  check->add(body.data(), body.size());
  return check->finish() == runtime::crypto::FileCheckResult::Match ? TryEnd::Whole : TryEnd::Unverified;
}

}  // namespace

DownloadResult downloadWithRetries(DownloadTask& task, const Text& url, const Text& localPath,
                                   DownloadProgressCallback progress, Text& message,
                                   runtime::crypto::FileCheck* check) {
  g_progress = progress;
  g_shownReceived = 0;
  TryOutcome outcome;
  int64_t resumeStart = 0;
  for (;;) {
    outcome.continued = resumeStart > 0;
    const DownloadResult result = task.download(url, localPath, progress ? forwardProgress : nullptr,
                                                resumeStart, outcome.continued, message, check);
    outcome.status = task.lastHttpStatus;
    outcome.end = tryEndOf(result, outcome.status);
    const RetryDecision decision = decideRetry(outcome, g_firstPauseMs);
    if (!prepareNextTry(decision, outcome)) {
      g_progress = nullptr;
      return result;
    }
    // Only a body that broke came after the file was started: then its bytes
    // are this download's. A try that got no answer left the file as it was,
    // and what it holds may be anything. A file that is not the expected one
    // is fetched anew.
    if (decision.action == RetryAction::StartOver || outcome.end == TryEnd::Unverified) resumeStart = 0;
    else if (outcome.end == TryEnd::BodyBroke) resumeStart = fileLength(localPath);
  }
}

bool fetchWholeWithRetries(const Text& url, Bytes& body, TryOutcome* last, runtime::crypto::FileCheck* check,
                           size_t maxBody) {
  runtime::http::WholeRead read;
  read.maxBody = check && check->expectedSize() < maxBody ? size_t(check->expectedSize()) : maxBody;
  TryOutcome outcome;
  for (;;) {
    outcome.continued = !read.body.empty();
    runtime::http::continueWholeRead(url, read);
    outcome.status = read.status;
    outcome.end = checked(tryEndOf(read, outcome.continued), read.body, check);
    const RetryDecision decision = decideRetry(outcome, g_firstPauseMs);
    if (!prepareNextTry(decision, outcome)) break;
    if (decision.action == RetryAction::StartOver || outcome.end == TryEnd::Unverified) read.body.clear();
  }
  if (last) *last = outcome;
  if (outcome.end != TryEnd::Whole || read.body.empty()) return false;
  body = std::move(read.body);
  return true;
}

void setRetryPauseForTesting(uint32_t firstMs) { g_firstPauseMs = firstMs ? firstMs : kFirstRetryPauseMs; }

}  // namespace download
