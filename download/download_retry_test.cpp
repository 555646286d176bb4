// Retries against the real demo server: a transfer or a library read that
// meets a reset, a cut, a stall, an ignored or refused range, or an error
// status. The server's request log shows every try; the HTTP layer's byte
// count shows what was fetched in all.
#include "download/download_retry.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/net/http.h"
#include "runtime/text/codepage.h"
#include "tests/support/table_rows.h"
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

using namespace download;

namespace fs = std::filesystem;

void PrintTo(DownloadResult result, std::ostream* os) { *os << int(result); }

namespace {

constexpr size_t kFileSize = 200000;
const char* const kPath = "/retry/file.bin";

std::string fixtureBytes() {
  std::string bytes(kFileSize, '\0');
  for (size_t i = 0; i < kFileSize; ++i) bytes[i] = char((i * 13 + i / 509) & 0xFF);
  return bytes;
}

// The server's log lines of kPath's transfers (the length probe sends no
// agent of the transfer's kind) or of every request of kPath.
std::vector<std::string> logLines(const std::string& needle) {
  std::istringstream log(serverLog());
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);)
    if (line.rfind(std::string("GET ") + kPath, 0) == 0 && line.find(needle) != std::string::npos)
      lines.push_back(line);
  return lines;
}

std::vector<int64_t> g_received;
intptr_t INSTALLER_WNDPROC_CC recordReceived(intptr_t, intptr_t receivedText, intptr_t, intptr_t) {
  g_received.push_back(runtime::textToInt64(reinterpret_cast<const char*>(receivedText)));
  return 0;
}

class Retry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path dir = fs::u8path(testSiteDir()) / "retry";
    fs::create_directories(dir);
    std::ofstream(dir / "file.bin", std::ios::binary) << fixtureBytes();
  }

  void SetUp() override {
    setRetryPauseForTesting(5);
    runtime::http::setTimeoutsForTesting({2000, 1000});
    setServerRule("", "");
    clearServerLog();
    g_received.clear();
  }

  void TearDown() override {
    setServerRule("", "");
    setRetryPauseForTesting(0);
    runtime::http::setTimeoutsForTesting({});
    EXPECT_TRUE(allHandlesClosedWithin(10000)) << runtime::http::liveHandles() << " still open";
  }

  Text local() const { return scratch_.path() + "\\file.bin"; }
  fs::path localPath() const { return fsPath(local()); }

  DownloadResult download(const std::string& query = "") {
    Text message;
    return downloadWithRetries(task_, testServerUrl(kPath + query), local(), recordReceived, message);
  }

  DownloadTask task_;
  ScratchDir scratch_{"retry"};
};

// Each row: the fault, and what the tries must look like in the log.
struct Row {
  const char* label;
  const char* rule;   // for kPath
  const char* query;  // switches of every request
  size_t transfers;   // transfer requests in all
  const char* seen;   // a log line that must be there
};

const Row kCompletes[] = {
    // A reset on the first request: the second goes on from the break.
    {"reset at byte k, first request only", "first=1,stall=200,reset=120000", "", 2, "range=bytes="},
    // The first request stalls mid-body for longer than the time-out.
    {"stall on the first request only", "first=1,stall=forever,stallat=150000", "", 2,
     "range=bytes="},
    // The retry's range is ignored: a 200 with the whole file starts it over.
    {"range ignored on the retry", "first=1,stall=200,reset=120000", "?norange=1", 2, "-> 200"},
    // A 416 for the continued request: once more from the start.
    {"416 on the retry", "first=1,stall=200,reset=120000", "?range416=1", 3, "-> 416"},
    // No headers at all on the first request.
    {"reset before the headers", "first=1,headerdelay=10,reset=0", "", 2, ""},
};

// A fixture whose tests run once per row of a table, each row with its own
// set-up and tear-down.
template <typename RowType>
class RetryRows : public Retry, public ::testing::WithParamInterface<RowType> {};

using TransferRetry = RetryRows<Row>;

struct StatusRow {
  const char* label;  // the rule
  int status;
};
using ErrorStatus = RetryRows<StatusRow>;

struct BreakRow {
  const char* label;
  const char* rule;
  bool continued;  // the later tries asked for the rest (206)
};
using BreakOnEveryTry = RetryRows<BreakRow>;

struct LibraryRow {
  const char* label;
  const char* rule;
  const char* seen;
};
using LibraryRetry = RetryRows<LibraryRow>;

void PrintTo(const Row& row, std::ostream* os) { *os << row.label; }
void PrintTo(const StatusRow& row, std::ostream* os) { *os << row.label; }
void PrintTo(const BreakRow& row, std::ostream* os) { *os << row.label; }
void PrintTo(const LibraryRow& row, std::ostream* os) { *os << row.label; }

}  // namespace

TEST_P(TransferRetry, GetsPastABrokenConnection) {
  const Row& row = GetParam();
  ASSERT_TRUE(setServerRule(kPath, row.rule));
  const uint64_t before = runtime::http::bodyBytesRead();
  EXPECT_EQ(download(row.query), DownloadResult::Completed);
  const uint64_t fetched = runtime::http::bodyBytesRead() - before;
  EXPECT_EQ(readFile(localPath()), fixtureBytes());
  const std::vector<std::string> transfers = logLines("ua=Agent");
  EXPECT_EQ(transfers.size(), row.transfers) << serverLog();
  EXPECT_FALSE(logLines(row.seen).empty()) << serverLog();
  // A retry that went on fetched little more than the file.
  if (std::string(row.query).empty()) {
    EXPECT_LT(double(fetched), 1.1 * double(kFileSize));
  }
  // The ring never goes back, also when a retry starts the file over.
  for (size_t i = 1; i < g_received.size(); ++i) ASSERT_GE(g_received[i], g_received[i - 1]) << i;
  ASSERT_FALSE(g_received.empty());
  EXPECT_EQ(g_received.back(), int64_t(kFileSize));
}

INSTANTIATE_TEST_SUITE_P(Faults, TransferRetry, ::testing::ValuesIn(kCompletes), rowName<Row>);

TEST_P(ErrorStatus, IsNeverTriedAgain) {
  ASSERT_TRUE(setServerRule(kPath, GetParam().label));
  EXPECT_EQ(download(), DownloadResult::UrlOpenError);
  EXPECT_EQ(logLines("").size(), 1u) << serverLog();
  Bytes body;
  clearServerLog();
  TryOutcome last;
  EXPECT_FALSE(fetchWholeWithRetries(testServerUrl(kPath), body, &last));
  EXPECT_EQ(logLines("").size(), 1u) << serverLog();
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(last.end, TryEnd::Answered);
  EXPECT_EQ(last.status, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ErrorStatus,
                         ::testing::Values(StatusRow{"status=404", 404}, StatusRow{"status=500", 500}),
                         rowName<StatusRow>);

// A break on every try: after three retries the failure is reported.
TEST_P(BreakOnEveryTry, FailsAfterThreeRetries) {
  const BreakRow& row = GetParam();
  ASSERT_TRUE(setServerRule(kPath, row.rule));
  EXPECT_EQ(download(), DownloadResult::ReadError);
  EXPECT_EQ(logLines("ua=Agent").size(), size_t(1 + kFetchRetries)) << serverLog();
  if (row.continued) {
    EXPECT_EQ(task_.lastHttpStatus, 206);
  }
  clearServerLog();
  Bytes body;
  TryOutcome last;
  EXPECT_FALSE(fetchWholeWithRetries(testServerUrl(kPath), body, &last));
  EXPECT_EQ(logLines("").size(), size_t(1 + kFetchRetries)) << serverLog();
  EXPECT_TRUE(isNetworkFailure(last.end));
  EXPECT_EQ(last.retries, kFetchRetries);
}

INSTANTIATE_TEST_SUITE_P(Breaks, BreakOnEveryTry,
                         ::testing::Values(BreakRow{"cut after a byte", "cut=1", true},
                                           BreakRow{"reset before the body", "stall=200,reset=0", false},
                                           // (WinInet holds back a read's bytes until its buffer
                                           // is full or the body ends, so this byte may never
                                           // reach the file.)
                                           BreakRow{"stall after a byte", "stall=forever,stallat=1", false}),
                         rowName<BreakRow>);

TEST_P(LibraryRetry, GoesOnWhereItBroke) {
  const LibraryRow& row = GetParam();
  ASSERT_TRUE(setServerRule(kPath, row.rule));
  Bytes body;
  const uint64_t before = runtime::http::bodyBytesRead();
  ASSERT_TRUE(fetchWholeWithRetries(testServerUrl(kPath), body));
  EXPECT_LT(double(runtime::http::bodyBytesRead() - before), 1.1 * double(kFileSize));
  EXPECT_EQ(std::string(body.begin(), body.end()), fixtureBytes());
  EXPECT_FALSE(logLines(row.seen).empty()) << serverLog();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LibraryRetry,
    ::testing::Values(LibraryRow{"reset mid-body", "first=1,stall=200,reset=120000", "range=bytes="},
                      LibraryRow{"cut on every request", "cut=120000", "range=bytes=120000- "},
                      LibraryRow{"416 for the rest", "first=1,stall=200,reset=120000,range416=1", "-> 200"}),
    rowName<LibraryRow>);

namespace {

// The fixture's other version, as the server serves it after a change.
std::string changedBytes() {
  std::string bytes = fixtureBytes();
  for (char& c : bytes) c = char(~c);
  return bytes;
}

struct ChangeRow {
  const char* label;
  const char* rule;     // breaks the first request, changes the file after it
  const char* resent;   // how the retry asked (a log excerpt)
};
using ChangedBetweenTries = RetryRows<ChangeRow>;
void PrintTo(const ChangeRow& row, std::ostream* os) { *os << row.label; }

const ChangeRow kChanges[] = {
    // The retry names the version it continues; the server has another, so
    // it sends the new file whole and the file starts over.
    {"validator is the ETag", "first=1,cut=120000,changeafter=1", "if-range=\""},
    {"validator is the date", "first=1,cut=120000,changeafter=1,noetag=1", " GMT ua="},
};

}  // namespace

// A file replaced on the server between two tries is never spliced from
// its two versions: the transfer and the library read end with the new
// version whole.
TEST_P(ChangedBetweenTries, IsNeverSpliced) {
  const ChangeRow& row = GetParam();
  ASSERT_TRUE(setServerRule(kPath, row.rule));
  EXPECT_EQ(download(), DownloadResult::Completed);
  EXPECT_TRUE(readFile(localPath()) == changedBytes()) << "the file is not the new version whole";
  EXPECT_FALSE(logLines(row.resent).empty()) << serverLog();

  ASSERT_TRUE(setServerRule(kPath, row.rule));
  clearServerLog();
  Bytes body;
  EXPECT_TRUE(fetchWholeWithRetries(testServerUrl(kPath), body));
  EXPECT_TRUE(std::string(body.begin(), body.end()) == changedBytes()) << "the body is not the new version whole";
  EXPECT_FALSE(logLines(row.resent).empty()) << serverLog();
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedBetweenTries, ::testing::ValuesIn(kChanges), rowName<ChangeRow>);

// An answer that names no version cannot be continued safely: the retry
// asks for the whole file again.
TEST_F(Retry, AnswerWithoutAValidatorIsFetchedAgainWhole) {
  // A text body has no date, and no ETag here.
  ASSERT_TRUE(setServerRule(kPath, "first=1,cut=120000"));
  EXPECT_EQ(download("?noetag=1&body=v&pad=150000"), DownloadResult::Completed);
  EXPECT_EQ(readFile(localPath()), "v" + std::string(150000, '#'));
  EXPECT_TRUE(logLines("range=bytes=").empty()) << serverLog();
  EXPECT_EQ(logLines("ua=Agent").size(), 2u) << serverLog();
}

// An open that gets no answer within its limit is given up while its call
// still runs; the retry completes meanwhile, and the given-up call closes
// its own handles once it returns. Nothing is closed on this thread.
TEST_F(Retry, StalledOpenGivenUpWhileTheRetryRuns) {
  runtime::http::setTimeoutsForTesting({500, 500});
  ASSERT_TRUE(setServerRule(kPath, "first=1,headerdelay=4000"));
  EXPECT_EQ(download(), DownloadResult::Completed);
  EXPECT_EQ(readFile(localPath()), fixtureBytes());
  EXPECT_TRUE(allHandlesClosedWithin(15000)) << runtime::http::liveHandles() << " still open";
  EXPECT_EQ(runtime::http::closesOnWindowThread(), 0);
}

// A try that got no answer left the local file as it was: its bytes are not
// this download's, so the retry starts from the beginning, not after them.
TEST_F(Retry, LeftoverBytesAreNeverContinued) {
  std::ofstream(localPath(), std::ios::binary) << std::string(300, 'x');
  ASSERT_TRUE(setServerRule(kPath, "first=1,headerdelay=3000"));
  EXPECT_EQ(download(), DownloadResult::Completed);
  EXPECT_EQ(readFile(localPath()), fixtureBytes());
  EXPECT_TRUE(logLines("range=bytes=").empty()) << serverLog();
}

#ifdef _WIN32

namespace {

// Times a window's answers from another thread, as a user's clicks would
// wait for them: a WM_NULL every 20 ms, each given a second to be answered.
class AnswerWatch {
 public:
  explicit AnswerWatch(HWND window) : window_(window) {
    thread_ = CreateThread(nullptr, 0, &AnswerWatch::run, this, 0, nullptr);
  }
  ~AnswerWatch() { stop(); }
  void stop() {
    if (!thread_) return;
    stop_ = true;
    // The window goes on answering while the watch ends: a message the watch
    // sent just before it saw the stop would otherwise wait out its second
    // against a thread that does not dispatch, and count as unanswered.
    while (MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // delivers the sent messages
    }
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  int unanswered() const { return unanswered_; }
  int answered() const { return answered_; }

 private:
  static DWORD WINAPI run(void* self) {
    auto* w = static_cast<AnswerWatch*>(self);
    while (!w->stop_) {
      DWORD_PTR result = 0;
      if (SendMessageTimeoutW(w->window_, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) ++w->answered_;
      else ++w->unanswered_;
      Sleep(20);
    }
    return 0;
  }
  HWND window_;
  HANDLE thread_ = nullptr;
  volatile bool stop_ = false;
  volatile int unanswered_ = 0;
  volatile int answered_ = 0;
};

}  // namespace

// The server takes three seconds to send its headers (for the library read,
// the transfer and its length probe): a window of this thread answers all
// the while, and both fetches complete.
TEST_F(Retry, WindowAnswersWhileTheServerDelaysItsHeaders) {
  HWND window = CreateWindowExW(0, L"STATIC", L"answers", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(setServerRule(kPath, "headerdelay=3000"));
  AnswerWatch watch(window);
  Bytes body;
  EXPECT_TRUE(fetchWholeWithRetries(testServerUrl(kPath), body));
  EXPECT_EQ(download(), DownloadResult::Completed);
  watch.stop();
  DestroyWindow(window);
  EXPECT_EQ(std::string(body.begin(), body.end()), fixtureBytes());
  EXPECT_EQ(readFile(localPath()), fixtureBytes());
  EXPECT_EQ(watch.unanswered(), 0);
  EXPECT_GT(watch.answered(), 100);
}

// The length probe of a large file asks for its headers only: the window
// answers all the while and nothing stays open.
TEST_F(Retry, WindowAnswersWhileTheProbeOfALargeBodyIsClosed) {
  const std::string path = "/retry/large.bin";
  const fs::path file = fs::path(testSiteDir()) / "retry" / "large.bin";
  const size_t size = 48u << 20;
  {
    std::ofstream out(file, std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (size_t written = 0; written < size; written += block.size()) out << block;
  }
  HWND window = CreateWindowExW(0, L"STATIC", L"answers", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  AnswerWatch watch(window);
  EXPECT_EQ(queryContentLength(testServerUrl(path)), int64_t(size));
  watch.stop();
  DestroyWindow(window);
  fs::remove(file);
  EXPECT_EQ(watch.unanswered(), 0);
  EXPECT_EQ(runtime::http::liveHandles(), 0);
}

#endif
