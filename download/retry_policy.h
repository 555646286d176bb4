// When a fetch is tried again: one decision for the transfers and for the
// whole-file reads of the libraries. A failure of the network (no answer, or
// a body that broke off, came short or stalled) is tried again up to three
// times, after pauses of 1, 2 and 4 seconds; so is a body that is not the
// file it must be (something between the server and us may have changed
// it), and its retry starts the file over. An answer of the server (an
// error status) is never tried again, except that a request for the rest of
// a file that the server would not continue (a 416, or a 206 of another
// piece) starts the file over, once, at once.
#pragma once

#include <cstdint>

#include "download/download_task.h"

namespace download {

// How many times a failed fetch is tried again.
constexpr int kFetchRetries = 3;

// The pause before the first retry; each later one is twice the one before.
constexpr uint32_t kFirstRetryPauseMs = 1000;

// How one try of a fetch ended.
enum class TryEnd {
  Whole,      // the file, or the rest of it, arrived whole
  Answered,   // the server answered with a status that brought no file
  NoAnswer,   // no answer came: no connection, a reset or a stall before the headers
  BodyBroke,  // the answer's body broke off, came short or stalled
  Stopped,    // ended on this side: the local file, the Internet session, stop()
  Unverified, // a body came, but not the expected file: another size or
              // SHA-256, or longer than the most it may have
};

struct TryOutcome {
  TryEnd end = TryEnd::NoAnswer;
  int status = 0;            // the answer's HTTP status; 0 when none came
  bool continued = false;    // the try asked for the rest of what earlier tries brought
  bool startedOver = false;  // an earlier try was refused going on and started the file over
  int retries = 0;           // retries made before this try (0 for the first try)
  bool outageSpent = false;  // the network outage this try met has used its budget (NetworkOutage)
};

// True for the ends that the network caused.
inline bool isNetworkFailure(TryEnd end) { return end == TryEnd::NoAnswer || end == TryEnd::BodyBroke; }

// True for the ends that another try may mend.
inline bool isRetried(TryEnd end) { return isNetworkFailure(end) || end == TryEnd::Unverified; }

enum class RetryAction {
  Stop,        // keep what this try gave: the whole file, or its failure
  RetryLater,  // try again after pauseMs, going on from what arrived
  StartOver,   // try again at once, from the beginning of the file
};

struct RetryDecision {
  RetryAction action = RetryAction::Stop;
  uint32_t pauseMs = 0;  // RetryLater only
};

// What to do after a try. firstPauseMs scales the pauses (tests shorten them).
// A network failure is not tried again once the outage has spent its budget.
RetryDecision decideRetry(const TryOutcome& outcome, uint32_t firstPauseMs = kFirstRetryPauseMs);

// How much a server out of reach may cost an install, in milliseconds.
struct OutageLimits {
  uint32_t budgetMs = 60000;  // from the first try that found no server on
  uint32_t lastTryMs = 5000;  // how long a try waits for an answer once the budget is spent
};

// The network across the fetches of one install: how long the server has
// been out of reach. An outage starts with a try that found no server (no
// answer, or a body that broke off) and ends with any answer. While it
// lasts, the tries go on only within its budget, each waiting for an answer
// no longer than the budget has left; once a fetch has given up, or the
// budget is spent, every later fetch tries once, briefly. So however many
// fetches follow, the failure comes within the first try's wait (46 s at
// most), the budget and a short try per fetch: about two minutes. Times are
// the 32-bit millisecond counter.
class NetworkOutage {
 public:
  explicit NetworkOutage(const OutageLimits& limits = {}) : limits_(limits) {}
  // After every try: whether an answer came, and how the try ended.
  void noteTry(bool answered, TryEnd end, uint32_t now);
  // A fetch ended for lack of a network.
  void noteFetchGaveUp();
  // No more retries for lack of a network.
  bool spent(uint32_t now) const;
  // How long the next try may wait for its answer; 0: the time-outs alone.
  uint32_t answerWithinMs(uint32_t now) const;

 private:
  OutageLimits limits_;
  bool running_ = false;
  uint32_t start_ = 0;
  bool fetchGaveUp_ = false;
};

// How a transfer of DownloadTask ended, from its result and the status of
// its answer (DownloadTask::lastHttpStatus).
TryEnd tryEndOf(DownloadResult result, int status);

}  // namespace download
