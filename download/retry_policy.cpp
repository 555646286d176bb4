#include "download/retry_policy.h"

#include <algorithm>

namespace download {

namespace {

// A continued request the server would not continue: a 416, or a 206 for
// another piece of the file (a continued 200 starts over by itself).
bool refusedToContinue(const TryOutcome& outcome) {
  return outcome.end == TryEnd::Answered && outcome.continued &&
         (outcome.status == 416 || outcome.status == 206);
}

}  // namespace

RetryDecision decideRetry(const TryOutcome& outcome, uint32_t firstPauseMs) {
  if (refusedToContinue(outcome) && !outcome.startedOver) return {RetryAction::StartOver, 0};
  if (!isRetried(outcome.end) || outcome.retries >= kFetchRetries || outcome.outageSpent)
    return {RetryAction::Stop, 0};
  return {RetryAction::RetryLater, firstPauseMs << outcome.retries};
}

void NetworkOutage::noteTry(bool answered, TryEnd end, uint32_t now) {
  if (answered) {
    running_ = false;
    fetchGaveUp_ = false;
  }
  // A body that broke off after its answer starts an outage of its own.
  if (isNetworkFailure(end) && !running_) {
    running_ = true;
    start_ = now;
  }
}

void NetworkOutage::noteFetchGaveUp() { fetchGaveUp_ = running_; }

bool NetworkOutage::spent(uint32_t now) const {
  return running_ && (fetchGaveUp_ || now - start_ >= limits_.budgetMs);
}

uint32_t NetworkOutage::answerWithinMs(uint32_t now) const {
  if (!running_) return 0;
  if (spent(now)) return limits_.lastTryMs;
  return std::max(limits_.lastTryMs, limits_.budgetMs - (now - start_));
}

TryEnd tryEndOf(DownloadResult result, int status) {
  switch (result) {
    case DownloadResult::Completed: return TryEnd::Whole;
    case DownloadResult::ReadError: return TryEnd::BodyBroke;
    case DownloadResult::UrlOpenError: return status == 0 ? TryEnd::NoAnswer : TryEnd::Answered;
    case DownloadResult::Unverified: return TryEnd::Unverified;
    case DownloadResult::EmptyAnswer: return TryEnd::Answered;
    case DownloadResult::Paused:
    case DownloadResult::NetworkError:
    case DownloadResult::LocalFileError:
    case DownloadResult::LocalWriteError: return TryEnd::Stopped;
  }
  return TryEnd::Stopped;
}

}  // namespace download
