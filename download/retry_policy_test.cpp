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
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.result));
    EXPECT_EQ(tryEndOf(row.result, row.status), row.end);
  }
}
