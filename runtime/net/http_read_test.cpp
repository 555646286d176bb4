#include "runtime/net/http_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/net/http.h"
#include "runtime/process/app_runtime.h"

using namespace runtime::http;

namespace {

std::string server() {
  const char* s = std::getenv("INSTALLER_TEST_SERVER");
  return s ? s : "127.0.0.1:5001";
}

std::string url(const std::string& pathAndQuery) { return "http://" + server() + pathAndQuery; }

std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }

std::string control(const std::string& pathAndQuery) {
  return asString(readWhole(url("/__control/" + pathAndQuery)));
}

// The sample manifest as the server sends it in full.
Bytes wholeManifest() { return readWhole(url("/vrk/azq.txt")); }

class HttpRead : public ::testing::Test {
 protected:
  void SetUp() override {
    control("clear");
    control("log/clear");
  }
  void TearDown() override { control("clear"); }
};

}  // namespace

TEST_F(HttpRead, ReadsTheWholeFileWithTheInstallersAgent) {
  int status = -1;
  const Bytes body = readWhole(url("/vrk/azq.txt"), &status);
  EXPECT_EQ(status, 200);
  EXPECT_NE(asString(body).find(u8"安装器版本号=（"), std::string::npos) << asString(body);
  const std::string log = control("log");
  EXPECT_NE(log.find("GET /vrk/azq.txt range=- ua=Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0) -> 200"),
            std::string::npos)
      << log;
}

TEST_F(HttpRead, ErrorStatusStillGivesTheBodyAndReportsTheStatus) {
  int status = 0;
  const Bytes body = readWhole(url("/vrk/azq.txt?status=404"), &status);
  EXPECT_EQ(status, 404);
  EXPECT_FALSE(body.empty());
  EXPECT_EQ(asString(body).find(u8"安装器版本号=（"), std::string::npos);
}

TEST_F(HttpRead, BodyCutShortIsKeptAsFarAsItWasReadAndNotWhole) {
  int status = 0;
  bool complete = true;
  const Bytes body = readWhole(url("/vrk/azq.txt?cut=10"), &status, &complete);
  const Bytes whole = wholeManifest();
  ASSERT_GT(whole.size(), 10u);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, Bytes(whole.begin(), whole.begin() + 10));
  EXPECT_FALSE(complete);
}

// Whether the whole body arrived, for every way a body can end. A body
// without a length (chunked, or ended by the connection) is whole only at
// the length a HEAD request names; both builds alike.
TEST_F(HttpRead, SaysWhetherTheBodyIsWhole) {
  const Bytes whole = wholeManifest();
  ASSERT_GT(whole.size(), 100u);
  struct Case {
    const char* switches;
    bool complete;
  } cases[] = {
      {"", true},
      {"cut=50", false},
      {"reset=50", false},
      {"chunked=1", true},                   // as long as the HEAD says
      {"chunked=1&cut=50", false},           // whole chunks, but never the last one
      {"chunked=1&getonly=1&pad=3", false},  // longer than the HEAD says
      {"chunked=1&nohead=1", false},         // no length to be had
      {"nolength=1&getonly=1", true},        // ends with the connection, as the HEAD says
      {"nolength=1&getonly=1&cut=50", false},
      {"nolength=1", false},                 // no length anywhere
      {"status=206", false},                 // a piece, though no range was asked for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    bool complete = !c.complete;
    const Bytes body = readWhole(url(std::string("/vrk/azq.txt?") + c.switches), nullptr, &complete);
    EXPECT_EQ(complete, c.complete);
    if (c.complete) {
      EXPECT_EQ(body, whole);
    }
  }
}

// The HEAD request is made only for an answer that names no length.
TEST_F(HttpRead, AsksForTheLengthOnlyWhenTheAnswerHasNone) {
  readWhole(url("/vrk/azq.txt"));
  readWhole(url("/vrk/azq.txt?chunked=1"));
  const std::string log = control("log");
  const size_t head = log.find("HEAD ");
  ASSERT_NE(head, std::string::npos) << log;
  EXPECT_EQ(log.compare(head, 28, "HEAD /vrk/azq.txt?chunked=1 "), 0) << log;
  EXPECT_EQ(log.find("HEAD ", head + 1), std::string::npos) << log;
}

TEST_F(HttpRead, BodyWithoutLengthEndsWithTheConnection) {
  const Bytes whole = wholeManifest();
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(readWhole(url("/vrk/azq.txt?nolength=1&getonly=1")), whole);
}

// A body over the caller's size cap, or one that does not end within the
// caller's time, is refused: it is never read for longer.
TEST_F(HttpRead, BoundedReadsEndAtTheirCapOrTheirTime) {
  const Bytes whole = wholeManifest();
  ASSERT_GT(whole.size(), 100u);
  struct Case {
    const char* label;
    const char* switches;
    WholeReadLimits limits;
    bool complete;
  } cases[] = {
      {"within the cap", "", {whole.size(), 0}, true},
      {"over the cap", "", {whole.size() - 1, 0}, false},
      {"over the cap, no length", "nolength=1&getonly=1", {100, 0}, false},
      {"never ends in time", "rate=200&pad=100000", {1u << 20, 1500}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool complete = !c.complete;
    const Bytes body = readWhole(url(std::string("/vrk/azq.txt?") + c.switches), nullptr, &complete, c.limits);
    EXPECT_EQ(complete, c.complete);
    EXPECT_LE(body.size(), c.limits.maxBytes);
  }
}

TEST(HttpReadFailure, NothingListeningGivesEmptyAndStatusZero) {
  const std::string host = server().substr(0, server().find(':'));
  for (const std::string& u : {"http://" + host + ":1/vrk/azq.txt", std::string("not a url"),
                               std::string("ftp://" + host + "/x")}) {
    int status = -1;
    bool complete = true;
    EXPECT_TRUE(readWhole(u, &status, &complete).empty()) << u;
    EXPECT_EQ(status, 0) << u;
    EXPECT_FALSE(complete) << u;
  }
}

// A call given up while it still runs (here a read of a body that stalls
// for good) does not keep the process from ending: the exit routines run,
// then the process ends with its code.
namespace {
void sayRoutinesRan() { std::fprintf(stderr, "exit routines ran\n"); }
}  // namespace

TEST(HttpReadExit, EndsWithACallStillBlocked) {
  EXPECT_EXIT(
      {
        setTimeoutsForTesting({500, 500});
        readWhole(url("/vrk/azq.txt?stall=forever&stallat=10"));
        runtime::registerExitRoutine(sayRoutinesRan);
        runtime::exitProgram(3);
      },
      ::testing::ExitedWithCode(3), "exit routines ran");
}
