#include "download/download_retry.h"

#include <algorithm>

#include "download/download_platform.h"
#include "runtime/crypto/file_check.h"
#include "runtime/process/answering_wait.h"
#include "runtime/text/codepage.h"
#include "runtime/fs/file_commands.h"
#include "runtime/net/http_read.h"

namespace download {

namespace {

uint32_t g_firstPauseMs = kFirstRetryPauseMs;
OutageLimits g_outageLimits;
NetworkOutage g_outage;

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

// Tells the outage how a try went, and whether the fetch may go on.
void noteTry(TryOutcome& outcome, bool answered) {
  const uint32_t now = systemTickCount();
  g_outage.noteTry(answered, outcome.end, now);
  outcome.outageSpent = g_outage.spent(now);
}

void noteFetchEnd(const TryOutcome& outcome) {
  if (isNetworkFailure(outcome.end)) g_outage.noteFetchGaveUp();
}

// What the file holds; 0 when there is none to read.
int64_t fileLength(const Text& path) { return std::max<int64_t>(runtime::fileSize(path), 0); }

// The progress routine of the running download and the most it has shown:
// a retry that starts over reports no less until it has caught up, and one
// whose probe named no length shows the total already known.
DownloadProgressCallback g_progress = nullptr;
int64_t g_shownReceived = 0;
int64_t g_knownTotal = 0;

intptr_t INSTALLER_WNDPROC_CC forwardProgress(intptr_t totalText, intptr_t receivedText,
                                              intptr_t elapsedMs, intptr_t runText) {
  const int64_t received = runtime::textToInt64(reinterpret_cast<const char*>(receivedText));
  const int64_t total = runtime::textToInt64(reinterpret_cast<const char*>(totalText));
  char shown[24], known[24];
  if (received < g_shownReceived) {
    runtime::formatDecimal(g_shownReceived, shown);
    receivedText = intptr_t(shown);
  }
  g_shownReceived = std::max(g_shownReceived, received);
  if (total > 0) {
    g_knownTotal = total;
  } else if (g_knownTotal > 0) {
    runtime::formatDecimal(g_knownTotal, known);
    totalText = intptr_t(known);
  }
  return g_progress ? g_progress(totalText, receivedText, elapsedMs, runText) : 0;
}

// How a whole-file read ended.
TryEnd tryEndOf(const runtime::http::WholeRead& read) {
  if (read.status == 0) return TryEnd::NoAnswer;
  const bool success = read.status >= 200 && read.status <= 299;
  // A body longer than the most it may have is not the file asked for.
  if (success && read.overLimit) return TryEnd::Unverified;
  if (!success || read.refused) return TryEnd::Answered;
  return read.complete ? TryEnd::Whole : TryEnd::BodyBroke;
}

// With a check, a whole body is taken only when it is the check's file.
TryEnd checked(TryEnd end, const runtime::http::WholeRead& read, runtime::crypto::FileCheck* check) {
  if (!check || end != TryEnd::Whole) return end;
  check->startOver();
  check->add(read.body.data(), read.body.size());
  return check->finish() == runtime::crypto::FileCheckResult::Match ? TryEnd::Whole : TryEnd::Unverified;
}

}  // namespace

DownloadResult downloadWithRetries(DownloadTask& task, const Text& url, const Text& localPath,
                                   DownloadProgressCallback progress, Text& message,
                                   runtime::crypto::FileCheck* check) {
  g_progress = progress;
  g_shownReceived = 0;
  g_knownTotal = 0;
  TryOutcome outcome;
  int64_t resumeStart = 0;
  Text version;  // of the bytes in the file
  DownloadResult result = DownloadResult::NetworkError;
  for (;;) {
    outcome.continued = resumeStart > 0;
    task.resumeValidator = outcome.continued ? version : Text();
    task.answerWithinMs = g_outage.answerWithinMs(systemTickCount());
    result = task.download(url, localPath, progress ? forwardProgress : nullptr, resumeStart, outcome.continued,
                           message, check);
    outcome.status = task.lastHttpStatus;
    outcome.end = tryEndOf(result, outcome.status);
    noteTry(outcome, outcome.status != 0);
    const RetryDecision decision = decideRetry(outcome, g_firstPauseMs);
    if (!prepareNextTry(decision, outcome)) break;
    // Only a body that broke came after the file was started: then its
    // bytes are this download's, and they are continued when the answer
    // named the version they belong to. A try that got no answer left the
    // file as it was, and what it holds may be anything. A file that is not
    // the expected one is fetched anew.
    if (decision.action == RetryAction::StartOver || outcome.end == TryEnd::Unverified) {
      resumeStart = 0;
    } else if (outcome.end == TryEnd::BodyBroke) {
      version = task.lastValidator;
      resumeStart = version.empty() ? 0 : fileLength(localPath);
    }
  }
  noteFetchEnd(outcome);
  task.resumeValidator.clear();
  task.answerWithinMs = 0;
  g_progress = nullptr;
  // The server answered in full with nothing: no file.
  if (result == DownloadResult::Completed && fileLength(localPath) == 0) {
    result = DownloadResult::EmptyAnswer;
    message = downloadResultMessage(result);
  }
  return result;
}

bool fetchWholeWithRetries(const Text& url, Bytes& body, TryOutcome* last, runtime::crypto::FileCheck* check,
                           size_t maxBody) {
  runtime::http::WholeRead read;
  runtime::http::WholeReadLimits limits;
  // Nothing longer than the caller's cap, or than the check's file, is read.
  limits.maxBytes = std::min(limits.maxBytes, maxBody);
  if (check) limits.maxBytes = size_t(std::min<uint64_t>(limits.maxBytes, check->expectedSize()));
  TryOutcome outcome;
  for (;;) {
    outcome.continued = !read.body.empty() && !read.validator.empty();
    limits.answerWithinMs = g_outage.answerWithinMs(systemTickCount());
    runtime::http::continueWholeRead(url, read, limits);
    outcome.status = read.status;
    outcome.end = checked(tryEndOf(read), read, check);
    noteTry(outcome, read.status != 0);
    const RetryDecision decision = decideRetry(outcome, g_firstPauseMs);
    if (!prepareNextTry(decision, outcome)) break;
    if (decision.action == RetryAction::StartOver || outcome.end == TryEnd::Unverified) {
      read.body.clear();
      read.validator.clear();
    }
  }
  noteFetchEnd(outcome);
  if (last) *last = outcome;
  if (outcome.end != TryEnd::Whole || read.body.empty()) return false;
  body = std::move(read.body);
  return true;
}

void resetNetworkOutage() { g_outage = NetworkOutage(g_outageLimits); }

void setRetryPauseForTesting(uint32_t firstMs) { g_firstPauseMs = firstMs ? firstMs : kFirstRetryPauseMs; }

void setOutageLimitsForTesting(const OutageLimits& limits) {
  g_outageLimits = limits;
  resetNetworkOutage();
}

}  // namespace download
