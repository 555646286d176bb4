// Fetches with a check (the size and SHA-256 a signed list names) against
// the real demo server: a changed byte, a body longer than listed, a changed
// byte after a break. A body that is not the listed file is never taken; a
// retry starts it over, and a continued transfer's check takes the bytes it
// already has into account.
#include "download/download_retry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/crypto/file_check.h"
#include "runtime/net/http.h"
#include "runtime/net/http_read.h"
#include "runtime/text/codepage.h"
#include "tests/support/table_rows.h"
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

using namespace download;
using runtime::crypto::FileCheck;

namespace fs = std::filesystem;

void PrintTo(DownloadResult result, std::ostream* os) { *os << int(result); }
void PrintTo(TryEnd end, std::ostream* os) { *os << int(end); }

namespace {

constexpr size_t kFileSize = 200000;
constexpr size_t kChangedByte = 150000;
const char* const kPath = "/checked/file.bin";

std::string fixtureBytes() {
  std::string bytes(kFileSize, '\0');
  for (size_t i = 0; i < kFileSize; ++i) bytes[i] = char((i * 13 + i / 509) & 0xFF);
  return bytes;
}

std::string changedBytes() {
  std::string bytes = fixtureBytes();
  bytes[kChangedByte] = char(bytes[kChangedByte] + 1);
  return bytes;
}

// The check the signed list would give the fixture (its size adjusted by
// sizeDelta: a list that names another size).
FileCheck checkOfFixture(int64_t sizeDelta = 0) {
  const std::string bytes = fixtureBytes();
  runtime::crypto::Sha256Digest digest{};
  EXPECT_TRUE(runtime::crypto::sha256(bytes.data(), bytes.size(), &digest));
  return FileCheck(uint64_t(int64_t(bytes.size()) + sizeDelta), digest);
}

// The GET requests of kPath in the server's log.
std::vector<std::string> gets() {
  std::istringstream log(serverLog());
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);)
    if (line.rfind(std::string("GET ") + kPath, 0) == 0) lines.push_back(line);
  return lines;
}

bool asksForTheRest(const std::string& logLine) { return logLine.find("range=bytes=") != std::string::npos; }

struct Row {
  const char* label;
  const char* rule;      // for kPath
  const char* query;     // switches of every request
  int64_t sizeDelta;     // the listed size against the real one
  bool taken;            // the fetch ends with the listed file
  size_t requests;       // GETs in all
  size_t continuedTry;   // the 1-based try that asks for the rest; 0: none does
};

const Row kRows[] = {
    {"the listed file", "", "", 0, true, 1, 0},
    // Every retry starts the file over: no try asks for the rest of a file
    // that is not the listed one.
    {"a changed byte on every request", "", "?from=/checked/changed.bin", 0, false, 1 + kFetchRetries, 0},
    {"a changed byte on the first request only", "first=1,from=/checked/changed.bin", "", 0, true, 2, 0},
    // The check goes on after the bytes the broken try brought.
    {"a break, then the rest", "first=1,stall=200,reset=120000", "", 0, true, 2, 2},
    // The rest carries the changed byte: the continued file fails its check
    // and is fetched anew, from its start, until the retries are spent.
    {"a break, then a changed rest", "first=1,stall=200,reset=120000", "?from=/checked/changed.bin", 0, false,
     1 + kFetchRetries, 2},
    {"a body longer than listed", "", "", -150000, false, 1 + kFetchRetries, 0},
    {"a body shorter than listed", "", "", +1, false, 1 + kFetchRetries, 0},
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.label; }

class Checked : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path dir = fs::u8path(testSiteDir()) / "checked";
    fs::create_directories(dir);
    std::ofstream(dir / "file.bin", std::ios::binary) << fixtureBytes();
    std::ofstream(dir / "changed.bin", std::ios::binary) << changedBytes();
  }

  void SetUp() override {
    setRetryPauseForTesting(5);
    runtime::http::setTimeoutsForTesting({2000, 1000});
    clearServerLog();
  }

  void TearDown() override {
    setServerRule("", "");
    setRetryPauseForTesting(0);
    runtime::http::setTimeoutsForTesting({});
    EXPECT_EQ(runtime::http::liveHandles(), 0);
  }
};

class CheckedFetch : public Checked, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    Checked::SetUp();
    ASSERT_TRUE(setServerRule(kPath, GetParam().rule));
  }

  void expectTries() {
    const Row& row = GetParam();
    const std::vector<std::string> lines = gets();
    ASSERT_EQ(lines.size(), row.requests) << serverLog();
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(asksForTheRest(lines[i]), i + 1 == row.continuedTry) << lines[i];
  }

  DownloadTask task_;
  ScratchDir scratch_{"checked"};
};

}  // namespace

TEST_P(CheckedFetch, TransferTakesOnlyTheListedFile) {
  const Row& row = GetParam();
  FileCheck check = checkOfFixture(row.sizeDelta);
  const Text local = scratch_.path() + "\\file.bin";
  Text message;
  const DownloadResult result =
      downloadWithRetries(task_, testServerUrl(std::string(kPath) + row.query), local, nullptr, message, &check);
  EXPECT_EQ(result, row.taken ? DownloadResult::Completed : DownloadResult::Unverified);
  EXPECT_EQ(message, runtime::gbk(row.taken ? "下载成功" : "文件校验失败"));
  if (row.taken) {
    EXPECT_EQ(readFile(fsPath(local)), fixtureBytes());
  }
  // A body longer than listed is not read to its end.
  if (row.sizeDelta < 0) {
    EXPECT_LT(fs::file_size(fsPath(local)), kFileSize);
  }
  expectTries();
}

TEST_P(CheckedFetch, WholeReadTakesOnlyTheListedFile) {
  const Row& row = GetParam();
  FileCheck check = checkOfFixture(row.sizeDelta);
  Bytes body;
  TryOutcome last;
  EXPECT_EQ(fetchWholeWithRetries(testServerUrl(std::string(kPath) + row.query), body, &last, &check), row.taken);
  EXPECT_EQ(last.end, row.taken ? TryEnd::Whole : TryEnd::Unverified);
  if (row.taken) {
    EXPECT_TRUE(std::string(body.begin(), body.end()) == fixtureBytes());
  } else {
    EXPECT_TRUE(body.empty());
  }
  expectTries();
}

INSTANTIATE_TEST_SUITE_P(Bodies, CheckedFetch, ::testing::ValuesIn(kRows), rowName<Row>);

// Without a check, a cap alone: a longer body is neither read to its end
// nor taken, and is tried again like any other that is not the file.
TEST_F(Checked, WholeReadRefusesABodyOverItsCap) {
  Bytes body;
  TryOutcome last;
  const uint64_t before = runtime::http::bodyBytesRead();
  EXPECT_FALSE(fetchWholeWithRetries(testServerUrl(kPath), body, &last, nullptr, 1000));
  EXPECT_EQ(last.end, TryEnd::Unverified);
  EXPECT_EQ(last.retries, kFetchRetries);
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(gets().size(), size_t(1 + kFetchRetries));
  // Each try stopped after a chunk or so, far from the whole file.
  EXPECT_LT(runtime::http::bodyBytesRead() - before, kFileSize);

  // A body over the cap is refused, and nothing of it is kept.
  runtime::http::WholeRead read;
  runtime::http::WholeReadLimits limits;
  limits.maxBytes = 1000;
  runtime::http::continueWholeRead(testServerUrl(kPath), read, limits);
  EXPECT_TRUE(read.overLimit);
  EXPECT_FALSE(read.complete);
  EXPECT_TRUE(read.body.empty());
  // At the cap exactly, the body is whole.
  read = runtime::http::WholeRead();
  limits.maxBytes = kFileSize;
  runtime::http::continueWholeRead(testServerUrl(kPath), read, limits);
  EXPECT_FALSE(read.overLimit);
  EXPECT_TRUE(read.complete);
}
