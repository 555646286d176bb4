// The retry decision as a table: every way a try can end, on a first try, a
// continued one, after a start over and after the last retry.
#include "download/retry_policy.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/table_rows.h"

using namespace download;

namespace {

struct Row {
  const char* label;
  TryOutcome outcome;  // end, status, continued, started over, retries
  RetryAction action;
  uint32_t pauseMs;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.label; }

const Row kRows[] = {
    {"whole file", {TryEnd::Whole, 200}, RetryAction::Stop, 0},
    {"whole rest of a continued file", {TryEnd::Whole, 206, true, false, 1}, RetryAction::Stop, 0},
    // The pauses double: 1 s, 2 s, 4 s; then the failure stands.
    {"no answer, first try", {TryEnd::NoAnswer, 0}, RetryAction::RetryLater, 1000},
    {"body broke, first try", {TryEnd::BodyBroke, 200}, RetryAction::RetryLater, 1000},
    {"body broke, second try", {TryEnd::BodyBroke, 206, true, false, 1}, RetryAction::RetryLater, 2000},
    {"no answer, third try", {TryEnd::NoAnswer, 0, true, false, 2}, RetryAction::RetryLater, 4000},
    {"body broke after the last retry", {TryEnd::BodyBroke, 206, true, false, 3}, RetryAction::Stop, 0},
    {"no answer after the last retry", {TryEnd::NoAnswer, 0, false, false, 3}, RetryAction::Stop, 0},
    {"a retry after a start over", {TryEnd::BodyBroke, 200, false, true, 1}, RetryAction::RetryLater, 2000},
    // The server's answer stands.
    {"404", {TryEnd::Answered, 404}, RetryAction::Stop, 0},
    {"500 on a continued request", {TryEnd::Answered, 500, true, false, 1}, RetryAction::Stop, 0},
    {"416 on a first request", {TryEnd::Answered, 416}, RetryAction::Stop, 0},
    {"206 on a first request", {TryEnd::Answered, 206}, RetryAction::Stop, 0},
    // A continuation the server refuses starts the file over once, at once,
    // and counts no retry.
    {"416 on a continued request", {TryEnd::Answered, 416, true, false, 1}, RetryAction::StartOver, 0},
    {"206 of another piece", {TryEnd::Answered, 206, true, false, 2}, RetryAction::StartOver, 0},
    {"416 after the last retry", {TryEnd::Answered, 416, true, false, 3}, RetryAction::StartOver, 0},
    {"416 after a start over", {TryEnd::Answered, 416, true, true, 2}, RetryAction::Stop, 0},
    {"206 of another piece after a start over", {TryEnd::Answered, 206, true, true, 2}, RetryAction::Stop, 0},
    // Not the listed file: tried again within the same budget.
    {"not the listed file, first try", {TryEnd::Unverified, 200}, RetryAction::RetryLater, 1000},
    {"not the listed file after a break", {TryEnd::Unverified, 206, true, false, 1}, RetryAction::RetryLater,
     2000},
    {"not the listed file after the last retry", {TryEnd::Unverified, 200, false, false, 3}, RetryAction::Stop,
     0},
    // Nothing the network did: no retry helps.
    {"stopped here", {TryEnd::Stopped, 200}, RetryAction::Stop, 0},
    {"stopped on a continued request", {TryEnd::Stopped, 206, true, false, 1}, RetryAction::Stop, 0},
    // The outage has spent its budget: the network failure stands.
    {"no answer, outage spent", {TryEnd::NoAnswer, 0, false, false, 1, true}, RetryAction::Stop, 0},
    {"body broke, outage spent", {TryEnd::BodyBroke, 200, false, false, 0, true}, RetryAction::Stop, 0},
    {"416 on a continued request, outage spent", {TryEnd::Answered, 416, true, false, 1, true},
     RetryAction::StartOver, 0},
};

class Decision : public ::testing::TestWithParam<Row> {};

}  // namespace

TEST_P(Decision, FollowsThePolicy) {
  const Row& row = GetParam();
  const RetryDecision decision = decideRetry(row.outcome);
  EXPECT_EQ(decision.action, row.action);
  EXPECT_EQ(decision.pauseMs, row.pauseMs);
}

INSTANTIATE_TEST_SUITE_P(Table, Decision, ::testing::ValuesIn(kRows), rowName<Row>);

TEST(RetryPause, ScalesWithTheFirstPause) {
  EXPECT_EQ(decideRetry({TryEnd::BodyBroke, 200, true, false, 2}, 5).pauseMs, 20u);
}

TEST(TransferEnd, FollowsTheResultAndTheStatus) {
  const struct {
    DownloadResult result;
    int status;
    TryEnd end;
  } rows[] = {
      {DownloadResult::Completed, 200, TryEnd::Whole},
      {DownloadResult::Completed, 206, TryEnd::Whole},
      {DownloadResult::ReadError, 200, TryEnd::BodyBroke},
      {DownloadResult::UrlOpenError, 0, TryEnd::NoAnswer},
      {DownloadResult::UrlOpenError, 404, TryEnd::Answered},
      {DownloadResult::UrlOpenError, 206, TryEnd::Answered},
      // The session could not be opened: nothing went over the network.
      {DownloadResult::NetworkError, 0, TryEnd::Stopped},
      {DownloadResult::LocalFileError, 200, TryEnd::Stopped},
      {DownloadResult::LocalWriteError, 200, TryEnd::Stopped},
      {DownloadResult::Paused, 200, TryEnd::Stopped},
      {DownloadResult::Unverified, 200, TryEnd::Unverified},
      // The server answered in full with nothing: no retry helps.
      {DownloadResult::EmptyAnswer, 200, TryEnd::Answered},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.result));
    EXPECT_EQ(tryEndOf(row.result, row.status), row.end);
  }
}

// The outage across an install's fetches, try by try: what each try may
// wait for its answer, and whether a failed one may be tried again.
TEST(NetworkOutage, BoundsTheTriesOfAServerOutOfReach) {
  const OutageLimits limits = {60000, 5000};
  struct Step {
    const char* label;
    uint32_t now;
    bool answered;
    TryEnd end;
    bool gaveUp;              // the fetch gave up after this try
    bool spent;               // after it
    uint32_t nextAnswerWithin;  // what the next try may wait
  };
  const Step dead[] = {
      {"first try finds nothing", 46000, false, TryEnd::NoAnswer, false, false, 60000},
      {"retry within the budget", 93000, false, TryEnd::NoAnswer, false, false, 13000},
      {"retry past the budget", 106000, false, TryEnd::NoAnswer, true, true, 5000},
      {"the next fetch tries once, briefly", 111000, false, TryEnd::NoAnswer, true, true, 5000},
      {"a server that is back ends the outage", 112000, true, TryEnd::Whole, false, false, 0},
  };
  NetworkOutage outage(limits);
  for (const Step& step : dead) {
    SCOPED_TRACE(step.label);
    outage.noteTry(step.answered, step.end, step.now);
    if (step.gaveUp) outage.noteFetchGaveUp();
    EXPECT_EQ(outage.spent(step.now), step.spent);
    EXPECT_EQ(outage.answerWithinMs(step.now), step.nextAnswerWithin);
  }
  // A server that answers every try and breaks each body is not out of
  // reach: its outage starts anew with each answer and is never spent.
  NetworkOutage flaky(limits);
  for (uint32_t now = 0; now < 600000; now += 100000) {
    flaky.noteTry(true, TryEnd::BodyBroke, now);
    EXPECT_FALSE(flaky.spent(now + 50000)) << now;
  }
}
