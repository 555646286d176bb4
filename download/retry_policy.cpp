#include "download/retry_policy.h"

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
  if (!isRetried(outcome.end) || outcome.retries >= kFetchRetries) return {RetryAction::Stop, 0};
  return {RetryAction::RetryLater, firstPauseMs << outcome.retries};
}

TryEnd tryEndOf(DownloadResult result, int status) {
  switch (result) {
    case DownloadResult::Completed: return TryEnd::Whole;
    case DownloadResult::ReadError: return TryEnd::BodyBroke;
    case DownloadResult::UrlOpenError: return status == 0 ? TryEnd::NoAnswer : TryEnd::Answered;
    case DownloadResult::Unverified: return TryEnd::Unverified;
    case DownloadResult::Paused:
    case DownloadResult::NetworkError:
    case DownloadResult::LocalFileError:
    case DownloadResult::LocalWriteError: return TryEnd::Stopped;
  }
  return TryEnd::Stopped;
}

}  // namespace download
