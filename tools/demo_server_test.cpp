// Talks to the fixture demo server over raw sockets, so that every byte on
// the wire (a missing length, a cut body, a reset) is visible.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// One raw exchange as the test sees it. When the connection fails, or no blank line ending the
// headers ever arrives, status stays 0 and both headers and body stay empty, so a check on either
// fails visibly instead of reading leftovers.
struct Reply {
  bool connected = false;
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool reset = false;  // the connection ended with ECONNRESET rather than a clean close
  // Measured from the read that completed the header block to the first read that held body bytes.
  // When headers and body arrive in the same read it is zero, and when no body byte arrives it
  // stays zero, which is why the stall check asserts only a lower bound.
  Clock::duration headersToBody{};  // from the end of the headers to the first body byte
  // Body bytes received so far, after each read, by time since the request
  // was sent.
  std::vector<std::pair<Clock::duration, size_t>> bodyArrivals;

  // Tells an absent header from one sent with an empty value; header() returns "" for both.
  bool has(const std::string& name) const { return headers.count(name) != 0; }
  std::string header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
  }
};

std::string serverHost() {
  const char* server = getenv("INSTALLER_TEST_SERVER");
  std::string text = server ? server : "127.0.0.1:5001";
  return text.substr(0, text.rfind(':'));
}

// The port is the text after the last colon: 5001 by default. atoi yields 0 for text that is not a
// number.
int serverPort() {
  const char* server = getenv("INSTALLER_TEST_SERVER");
  std::string text = server ? server : "127.0.0.1:5001";
  return atoi(text.substr(text.rfind(':') + 1).c_str());
}

// The folder the server serves, relative to the test's working directory unless
// INSTALLER_TEST_SITE names one. Tests write files into it directly and then request them by their
// path below it.
std::string siteDir() {
  const char* site = getenv("INSTALLER_TEST_SITE");
  return site ? site : "site";
}

// The cast to unsigned char keeps bytes above 127, such as UTF-8 in header values, from reaching
// tolower as negative values.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// head is the text before the blank line, without its CRLFCRLF. The status is the number after the
// first space, so "HTTP/1.1 206 Partial Content" gives 206. Lines without a colon are skipped. A
// header sent twice keeps its last value.
void parseHead(const std::string& head, Reply& reply) {
  size_t lineEnd = head.find("\r\n");
  std::string statusLine = head.substr(0, lineEnd);
  size_t space = statusLine.find(' ');
  if (space != std::string::npos) reply.status = atoi(statusLine.c_str() + space + 1);
  size_t start = lineEnd + 2;
  while (start < head.size()) {
    size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(start, end - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      // The value starts at the first non-space after the colon, so "Range:bytes=0-9" and
      // "Content-Length: 1000" both parse. Trailing spaces are kept.
      size_t value = line.find_first_not_of(' ', colon + 1);
      reply.headers[lower(line.substr(0, colon))] =
          value == std::string::npos ? std::string() : line.substr(value);
    }
    // Skips the CRLF. On the last line end is head.size(), so start passes the end and the loop
    // stops.
    start = end + 2;
  }
}

// Sends one request exactly as written and reads until the server ends the
// connection.
Reply exchange(const std::string& request) {
  Reply reply;
  // A new connection per request, IPv4 only. The request always carries Connection: close, so the
  // server ending the connection marks the end of the answer, even when there is no length.
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(serverPort()));
  inet_pton(AF_INET, serverHost().c_str(), &address.sin_addr);
  // 20 s cap on each recv. A server that never closes, as under stall=forever, ends the loop with
  // a timeout error; that error is not ECONNRESET, so reset stays false.
  timeval timeout = {20, 0};
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(sock);
    return reply;
  }
  reply.connected = true;
  // Taken before sending, because bodyArrivals is measured from here and the rate test bounds
  // bytes by the time since the request.
  const Clock::time_point sentAt = Clock::now();
  // MSG_NOSIGNAL keeps a send to a connection the server already closed from raising SIGPIPE in
  // the test process. A failed send shows up later as a reply without a head.
  send(sock, request.data(), request.size(), MSG_NOSIGNAL);
  std::string received;
  size_t headEnd = std::string::npos;
  Clock::time_point headTime, firstBodyTime;
  char buffer[65536];
  for (;;) {
    ssize_t count = recv(sock, buffer, sizeof buffer, 0);
    // A signal that interrupts recv is not an end of the connection; the read is retried.
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // Only ECONNRESET counts as a reset. A timeout or any other error ends the reply with reset
      // false.
      reply.reset = errno == ECONNRESET;
      break;
    }
    if (count == 0) break;
    received.append(buffer, static_cast<size_t>(count));
    // The whole buffer is searched again on each read until the end of the headers is found, so a
    // CRLFCRLF split across two reads is still seen. headTime is the time of the read that
    // completed it.
    if (headEnd == std::string::npos) {
      headEnd = received.find("\r\n\r\n");
      if (headEnd != std::string::npos) headTime = Clock::now();
    }
    // Records the running body total, not the size of this read. For example, with headers ending
    // at offset 150 the terminator fills 150..153 and the body starts at 154, so after 654 bytes
    // received the entry holds 500.
    if (headEnd != std::string::npos && received.size() > headEnd + 4) {
      if (firstBodyTime == Clock::time_point()) firstBodyTime = Clock::now();
      reply.bodyArrivals.emplace_back(Clock::now() - sentAt, received.size() - headEnd - 4);
    }
  }
  close(sock);
  // No complete header block: the reply keeps status 0 and empty headers, and whatever partial
  // bytes arrived are dropped.
  if (headEnd == std::string::npos) return reply;
  parseHead(received.substr(0, headEnd), reply);
  // The body is the raw bytes after the headers. Chunked bodies are not unframed, which is why the
  // chunked cases compare the chunk framing itself.
  reply.body = received.substr(headEnd + 4);
  if (firstBodyTime != Clock::time_point()) reply.headersToBody = firstBodyTime - headTime;
  return reply;
}

// extraHeaders must end each of its lines with CRLF, since the final CRLF added here is what
// closes the header block. The method parameter lets the same builder send HEAD.
Reply get(const std::string& target, const std::string& extraHeaders = std::string(),
          const std::string& method = "GET") {
  return exchange(method + " " + target + " HTTP/1.1\r\nHost: " + serverHost() +
                  "\r\nConnection: close\r\n" + extraHeaders + "\r\n");
}

// Keeps letters, digits, '-', '_', '.' and '/', and turns every other byte into uppercase %XX;
// each UTF-8 byte is encoded on its own. For example, ',' becomes "%2C", '=' becomes "%3D" and ' '
// becomes "%20".
std::string percentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The ASSERT only leaves this helper, as gtest's fatal assertions do in a subroutine, so the
// calling test goes on after a failed control request and only the failure is recorded.
void control(const std::string& target) {
  Reply reply = get(target);
  ASSERT_EQ(reply.status, 200) << target << ": " << reply.body;
}

void setRule(const std::string& path, const std::string& switches) {
  // Path and list are both encoded so that '*', '=', ',' and '&' in them arrive as parameter
  // values instead of splitting the query.
  control("/__control/rule?path=" + percentEncode(path) + "&switches=" + percentEncode(switches));
}

void writeFile(const std::string& path, const std::string& data) {
  // trunc makes a later write of the same file replace it whole. A missing folder leaves the
  // stream failed, and that is not checked.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// 1000 bytes whose every position is recognisable.
std::string sampleBytes(size_t size) {
  std::string data(size, '\0');
  // Byte i is (7*i + i/251) mod 256. For example, i=1 gives 7 and i=251 gives (1757+1) mod 256 =
  // 222. The i/251 term shifts the pattern every 251 bytes, so a slice taken at the wrong offset
  // compares unequal.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

// Rewritten with 1000 bytes in every SetUp, so each test starts from the same content and
// modification time of its own.
const char kSample[] = "/tools-test/data.bin";
// Placed beside the served folder by the tests that probe escapes; its text must never show up in
// any body.
const char kSecret[] = "tools-test secret: must never be served";

// Every test starts with no rules, an empty request log and empty sent counts. TearDown clears the
// rules again, so a leftover stall=forever or wildcard rule cannot change how the next test, or a
// later run, is served.
class DemoServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdir failing because the folder already exists is ignored.
    mkdir((siteDir() + "/tools-test").c_str(), 0755);
    writeFile(siteDir() + kSample, sampleBytes(1000));
    control("/__control/clear");
    control("/__control/log/clear");
  }
  void TearDown() override { control("/__control/clear"); }
};

TEST_F(DemoServerTest, ServesFileWithItsLength) {
  Reply reply = get(kSample);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-length"), "1000");
  EXPECT_EQ(reply.body, sampleBytes(1000));
  EXPECT_FALSE(reply.reset);

  // A HEAD must announce the same length as the GET. Its body is empty because exchange reads
  // until the close and the server sends no body bytes.
  Reply head = get(kSample, "", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "1000");
  EXPECT_EQ(head.body, "");
}

TEST_F(DemoServerTest, ServesSiteFilesAndPercentDecodedNames) {
  std::string name = "/tools-test/中文 名.txt";
  writeFile(siteDir() + name, "chinese name");
  // The name holds non-ASCII bytes and a space, so it is sent percent-encoded and the server must
  // decode it to find the file.
  EXPECT_EQ(get(percentEncode(name)).body, "chinese name");

  // The test expects the site to ship /vrk/azq.txt containing this line.
  Reply manifest = get("/vrk/azq.txt");
  EXPECT_EQ(manifest.status, 200);
  EXPECT_NE(manifest.body.find("安装器版本号=（V11）"), std::string::npos);

  EXPECT_EQ(get("/tools-test/no-such-file.bin").status, 404);
  // A folder path gets 404, not a listing.
  EXPECT_EQ(get("/tools-test/").status, 404);
}

TEST_F(DemoServerTest, AnswersRanges) {
  struct Case {
    const char* header;
    int status;
    const char* contentRange;
    size_t first, size;
  } const cases[] = {
      {"Range: bytes=100-", 206, "bytes 100-999/1000", 100, 900},
      {"Range:bytes=100-", 206, "bytes 100-999/1000", 100, 900},  // as WinInet callers write it
      {"Range: bytes=999-", 206, "bytes 999-999/1000", 999, 1},
      {"Range: bytes=0-9", 206, "bytes 0-9/1000", 0, 10},
      {"Range: bytes=990-5000", 206, "bytes 990-999/1000", 990, 10},
      {"Range: bytes=1000-", 416, "bytes */1000", 0, 0},
      {"Range: bytes=5000-", 416, "bytes */1000", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    Reply reply = get(kSample, std::string(c.header) + "\r\n");
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.header("content-range"), c.contentRange);
    // Content-Length must match the bytes that actually came, also on 416, whose body is an error
    // page of whatever length the server picks.
    EXPECT_EQ(reply.header("content-length"), std::to_string(reply.body.size()));
    if (c.status == 206) {
      EXPECT_EQ(reply.body, sampleBytes(1000).substr(c.first, c.size));
    }
  }
}

TEST_F(DemoServerTest, StreamsLargeFileFromAnyOffset) {
  // Larger than the server's read chunk, so offsets cross chunk boundaries.
  std::string big = sampleBytes(3 * 1024 * 1024 + 17);
  writeFile(siteDir() + "/tools-test/big.bin", big);
  // Compared as booleans: a failure should not print megabytes.
  Reply whole = get("/tools-test/big.bin");
  EXPECT_EQ(whole.body.size(), big.size());
  EXPECT_TRUE(whole.body == big);
  // 300001 is odd and below the 3 MiB size, so the range starts inside a read chunk and the body
  // crosses later chunk boundaries.
  Reply tail = get("/tools-test/big.bin", "Range: bytes=300001-\r\n");
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body.size(), big.size() - 300001);
  EXPECT_TRUE(tail.body == big.substr(300001));
  unlink((siteDir() + "/tools-test/big.bin").c_str());
}

// Each switch works alike from the query string and from a control rule.
struct SwitchCase {
  // switches is written as a rule list with commas; ThroughQueryString turns each comma into '&'.
  // extraHeaders are whole header lines ending in CRLF, and check gets the reply for kSample.
  const char* name;
  const char* switches;
  const char* extraHeaders;
  void (*check)(const Reply&);
};

// Each entry runs twice: through the query string and through a rule on kSample.
const SwitchCase kSwitchCases[] = {
    {"status404", "status=404", "",
     [](const Reply& r) {
       EXPECT_EQ(r.status, 404);
       EXPECT_NE(r.body.find("<html>"), std::string::npos);
       // The error page carries a Content-Length equal to the page actually sent.
       EXPECT_EQ(r.header("content-length"), std::to_string(r.body.size()));
     }},
    {"status500", "status=500", "", [](const Reply& r) { EXPECT_EQ(r.status, 500); }},
    {"cut", "cut=100", "",
     [](const Reply& r) {
       EXPECT_EQ(r.status, 200);
       EXPECT_EQ(r.header("content-length"), "1000");  // announced in full...
       EXPECT_EQ(r.body, sampleBytes(1000).substr(0, 100));  // ...but closed early
       EXPECT_FALSE(r.reset);
     }},
    {"reset", "reset=100", "",
     [](const Reply& r) {
       EXPECT_EQ(r.header("content-length"), "1000");
       EXPECT_EQ(r.body, sampleBytes(1000).substr(0, 100));
       // The client sees the 100 bytes and then ECONNRESET, unlike cut, which ends with a clean
       // close.
       EXPECT_TRUE(r.reset);
     }},
    {"resetBeforeBody", "reset=0", "",
     [](const Reply& r) {
       // The status line and headers still arrive; the reset comes before the first body byte.
       EXPECT_EQ(r.status, 200);
       EXPECT_EQ(r.body, "");
       EXPECT_TRUE(r.reset);
     }},
    {"stall", "stall=400", "",
     [](const Reply& r) {
       EXPECT_EQ(r.body, sampleBytes(1000));
       // A 400 ms pause is checked against 350 ms. The bound is lower only and leaves room for
       // timer granularity.
       EXPECT_GE(r.headersToBody, std::chrono::milliseconds(350));
     }},
    {"nolength", "nolength=1", "",
     [](const Reply& r) {
       EXPECT_EQ(r.status, 200);
       EXPECT_FALSE(r.has("content-length"));
       // Neither a length nor chunking, so only the close ends the body. reset false shows the
       // close was clean.
       EXPECT_FALSE(r.has("transfer-encoding"));
       EXPECT_EQ(r.body, sampleBytes(1000));
       EXPECT_FALSE(r.reset);
     }},
    {"nolengthCut", "nolength=1,cut=10", "",
     [](const Reply& r) {
       EXPECT_FALSE(r.has("content-length"));
       EXPECT_EQ(r.body, sampleBytes(1000).substr(0, 10));
     }},
    {"chunked", "chunked=1", "",
     [](const Reply& r) {
       EXPECT_EQ(r.status, 200);
       EXPECT_FALSE(r.has("content-length"));
       EXPECT_EQ(r.header("transfer-encoding"), "chunked");
       // 3e8 is hex for 1000: the whole file goes as one chunk, followed by the zero-length last
       // chunk and the empty line ending the trailers.
       EXPECT_EQ(r.body, "3e8\r\n" + sampleBytes(1000) + "\r\n0\r\n\r\n");
     }},
    {"chunkedCut", "chunked=1,cut=100", "",
     [](const Reply& r) {
       EXPECT_EQ(r.header("transfer-encoding"), "chunked");
       // Whole chunks, then the connection ends without the last one.
       EXPECT_EQ(r.body, "64\r\n" + sampleBytes(1000).substr(0, 100) + "\r\n");
       EXPECT_FALSE(r.reset);
     }},
    {"norange", "norange=1", "Range:bytes=500-\r\n",
     [](const Reply& r) {
       // The Range header here is written without a space after the colon. norange answers it with
       // 200 and no Content-Range.
       EXPECT_EQ(r.status, 200);
       EXPECT_FALSE(r.has("content-range"));
       EXPECT_EQ(r.body, sampleBytes(1000));
     }},
    {"body", "body=hello%20world", "",
     [](const Reply& r) {
       EXPECT_EQ(r.status, 200);
       EXPECT_EQ(r.body, "hello world");
       // %20 is decoded, so "hello world" is 11 bytes.
       EXPECT_EQ(r.header("content-length"), "11");
     }},
    {"bodyWithRange", "body=0123456789", "Range: bytes=4-\r\n",
     [](const Reply& r) {
       // A body= text answers ranges like a file: bytes=4- of "0123456789" gives the six bytes
       // "456789".
       EXPECT_EQ(r.status, 206);
       EXPECT_EQ(r.body, "456789");
     }},
    // A file changed after the time the client names: 412; before it: served.
    {"changedSinceTheClientsCopy", "modified=784111778", "If-Unmodified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n",
     [](const Reply& r) { EXPECT_EQ(r.status, 412); }},
    {"unchangedSinceTheClientsCopy", "modified=784111777",
     "If-Unmodified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n",
     [](const Reply& r) {
       // The two modified values are one second apart; the expectations put the 412 boundary
       // between them, so a time equal to the client's date is served.
       EXPECT_EQ(r.status, 200);
       EXPECT_EQ(r.body, sampleBytes(1000));
     }},
    // refusing HEAD leaves GET alone
    {"noHeadServesGet", "nohead=1", "",
     [](const Reply& r) {
       EXPECT_EQ(r.status, 200);
       EXPECT_EQ(r.body, sampleBytes(1000));
     }},
    {"status204HasNoBody", "status=204", "",
     [](const Reply& r) {
       EXPECT_EQ(r.status, 204);
       EXPECT_EQ(r.body, "");
       // 204 carries neither a body nor a Content-Length.
       EXPECT_FALSE(r.has("content-length"));
     }},
    {"pad", "pad=5", "",
     [](const Reply& r) {
       EXPECT_EQ(r.body, sampleBytes(1000) + "#####");
       // 1000 file bytes plus 5 '#', and the announced length counts them.
       EXPECT_EQ(r.header("content-length"), "1005");
     }},
    {"noEtagLeavesTheDate", "noetag=1", "",
     [](const Reply& r) {
       EXPECT_FALSE(r.has("etag"));
       // For a file, noetag leaves Last-Modified as the only validator.
       EXPECT_FALSE(r.header("last-modified").empty());
     }},
    // GET still gets the switches
    {"getOnly", "getonly=1,nolength=1", "",
     [](const Reply& r) {
       // getonly still lets the other switches hold for GET.
       EXPECT_FALSE(r.has("content-length"));
       EXPECT_EQ(r.body, sampleBytes(1000));
     }},
};

// gtest prints the parameter in failure messages with this, so the switch list shows instead of
// the struct's raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.switches; }

class SwitchTest : public DemoServerTest, public ::testing::WithParamInterface<SwitchCase> {};

// "nolength=1,cut=10" becomes "nolength=1&cut=10". This suits only lists whose values hold no ','
// or '&', as every case here does. Escapes such as %20 stay as they are and are decoded by the
// server.
std::string switchesAsQuery(std::string list) {
  for (char& c : list) {
    if (c == ',') c = '&';
  }
  return list;
}

TEST_P(SwitchTest, ThroughQueryString) {
  const SwitchCase& c = GetParam();
  // The list goes into the query unencoded, as a client would type it.
  GetParam().check(get(std::string(kSample) + "?" + switchesAsQuery(c.switches), c.extraHeaders));
}

TEST_P(SwitchTest, ThroughControlRule) {
  const SwitchCase& c = GetParam();
  // The rule is set on the exact path, so it holds for that path alone.
  setRule(kSample, c.switches);
  GetParam().check(get(kSample, c.extraHeaders));
  // The rule holds for its exact path only.
  EXPECT_EQ(get("/tools-test/data.bin.other").status, 404);
  control("/__control/clear");
  // After clear the same path is served plainly, so the rule left no state behind.
  EXPECT_EQ(get(kSample).body, sampleBytes(1000));
}

// The case's name becomes the test name suffix, for example SwitchTest.ThroughQueryString/cut.
INSTANTIATE_TEST_SUITE_P(Switches, SwitchTest, ::testing::ValuesIn(kSwitchCases),
                         [](const ::testing::TestParamInfo<SwitchCase>& info) {
                           return std::string(info.param.name);
                         });

// A HEAD passes the getonly switches by; without getonly they hold for it.
TEST_F(DemoServerTest, GetOnlyAnswersHeadPlainly) {
  // getonly makes a HEAD ignore status=500 and nolength, so it gets 200 with its length, while a
  // GET still gets 500. The second rule has no getonly, so nolength holds for the HEAD too.
  setRule(kSample, "getonly=1,nolength=1,status=500");
  Reply head = get(kSample, "", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), "1000");
  EXPECT_EQ(get(kSample).status, 500);
  setRule(kSample, "nolength=1");
  EXPECT_FALSE(get(kSample, "", "HEAD").has("content-length"));
}

// Every answer names its version, and a Range holds only for the version
// its If-Range names: the resumed download of a file replaced meanwhile
// gets the new file whole.
TEST_F(DemoServerTest, ValidatorsAndIfRange) {
  const Reply first = get(kSample);
  const std::string etag = first.header("etag");
  const std::string date = first.header("last-modified");
  // Only the quotes are checked here, not the value inside them.
  ASSERT_EQ(etag.front(), '"');
  ASSERT_EQ(etag.back(), '"');
  ASSERT_NE(date.find(" GMT"), std::string::npos) << date;
  // The ETag names the whole file, so it is the same for HEAD and for a ranged GET.
  EXPECT_EQ(get(kSample, "", "HEAD").header("etag"), etag);
  EXPECT_EQ(get(kSample, "Range: bytes=10-\r\n").header("etag"), etag);

  // If-Range matching either validator keeps the range (206 from byte 600). A different ETag or
  // date gets 200 and the whole body; substr(0) is the whole sample.
  const struct {
    const char* label;
    std::string ifRange;
    int status;
  } rows[] = {
      {"the ETag", etag, 206},
      {"the date", date, 206},
      {"another ETag", "\"other\"", 200},
      {"another date", "Thu, 01 Jan 1970 00:00:00 GMT", 200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const Reply reply = get(kSample, "Range: bytes=600-\r\nIf-Range: " + row.ifRange + "\r\n");
    EXPECT_EQ(reply.status, row.status);
    EXPECT_EQ(reply.body, sampleBytes(1000).substr(row.status == 206 ? 600 : 0));
  }

  // After the first request, another version: every byte inverted, another
  // ETag and date; the Range of the first version gets it whole.
  setRule(kSample, "first=1,cut=300,changeafter=1");
  // Under first=1,cut=300,changeafter=1, request 1 is cut at 300 and still serves the old version.
  // Request 2 is past first, so no cut, and past changeafter, so it gets the new version; its
  // If-Range carries the old ETag, hence 200 and the whole new body.
  EXPECT_EQ(get(kSample).body, sampleBytes(1000).substr(0, 300));
  const Reply changed = get(kSample, "Range: bytes=300-\r\nIf-Range: " + etag + "\r\n");
  std::string inverted = sampleBytes(1000);
  // ~ inverts each byte: for example 0x07 becomes 0xF8, matching what changeafter serves.
  for (char& c : inverted) c = static_cast<char>(~c);
  EXPECT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body, inverted);
  EXPECT_NE(changed.header("etag"), etag);
  EXPECT_NE(changed.header("last-modified"), date);
  const Reply log = get("/__control/log");
  // Log line format: method and target, then range=, if-range= and ua= (a '-' when the header is
  // absent), then -> and the status.
  EXPECT_NE(log.body.find("range=bytes=300- if-range=" + etag + " ua=- -> 200"), std::string::npos) << log.body;

  // A text body has an ETag of its own and no date.
  setRule(kSample, "body=abc");
  // A body= text has no file, yet still gets an ETag of its own.
  EXPECT_FALSE(get(kSample).header("etag").empty());
  setRule(kSample, "body=abc,noetag=1");
  const Reply bare = get(kSample);
  // With noetag, a body= text carries no validator at all, since it never had a date.
  EXPECT_FALSE(bare.has("etag"));
  EXPECT_FALSE(bare.has("last-modified"));
}

TEST_F(DemoServerTest, RuleBodyCarriesAManifestText) {
  // The text holds '=', ',' and full-width parentheses; tests encode it into
  // the rule's list once more, and the server decodes both layers.
  std::string manifest = "安装器版本号=（V12）,更新提示=（请更新，谢谢）\r\n";
  // The text is encoded once here, and setRule encodes the whole list again. The server undoes the
  // query encoding and then decodes body= itself.
  setRule("/vrk/azq.txt", "body=" + percentEncode(manifest));
  EXPECT_EQ(get("/vrk/azq.txt").body, manifest);
  // Encoded only once, commas and all, it arrives the same.
  setRule("/vrk/azq.txt", "body=" + manifest);
  // Without the inner encoding, the commas still belong to the body, because neither one is
  // followed by a known switch name.
  EXPECT_EQ(get("/vrk/azq.txt").body, manifest);
  // A rule can also stand for a file that does not exist.
  setRule("/vrk/virtual.txt", "body=abc");
  // body= serves a path that has no file behind it.
  EXPECT_EQ(get("/vrk/virtual.txt").body, "abc");
}

// Another file of the site stands in for the one asked for, with its own
// length, ranges and the other switches; never a file outside the site.
TEST_F(DemoServerTest, FromServesAnotherSiteFileInPlace) {
  writeFile(siteDir() + "/tools-test/changed.bin", "changed bytes");
  setRule(kSample, "from=/tools-test/changed.bin");
  Reply whole = get(kSample);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "changed bytes");
  // 13 is the length of "changed bytes", not the 1000 of the file asked for.
  EXPECT_EQ(whole.header("content-length"), "13");
  Reply tail = get(kSample, "Range: bytes=8-\r\n");
  EXPECT_EQ(tail.status, 206);
  // bytes=8- of "changed bytes" is "bytes".
  EXPECT_EQ(tail.body, "bytes");
  // A query switch adds to the rule's from=, so the cut applies to the substitute file.
  EXPECT_EQ(get(std::string(kSample) + "?cut=3").body, "cha");

  setRule(kSample, "from=/tools-test/no-such-file.bin");
  // A from= naming a missing file answers 404 for the path asked for.
  EXPECT_EQ(get(kSample).status, 404);
  writeFile(siteDir() + "/../tools-test-secret.txt", kSecret);
  setRule(kSample, "from=/../tools-test-secret.txt");
  Reply outside = get(kSample);
  // A from= that climbs out of the site gets 403, and the secret's bytes must not appear in the
  // page.
  EXPECT_EQ(outside.status, 403);
  EXPECT_EQ(outside.body.find(kSecret), std::string::npos);
  unlink((siteDir() + "/../tools-test-secret.txt").c_str());
  // from= must be an absolute site path; a relative one is refused when the rule is set.
  EXPECT_EQ(get("/__control/rule?path=/x&switches=" + percentEncode("from=relative.bin")).status, 400);
}

TEST_F(DemoServerTest, QueryWinsOverRule) {
  setRule(kSample, "status=500");
  // Both set status; the query's 503 replaces the rule's 500.
  EXPECT_EQ(get(std::string(kSample) + "?status=503").status, 503);
}

TEST_F(DemoServerTest, RejectsBadSwitches) {
  // Bad values in the query get 400 instead of being dropped: text where a count belongs, a status
  // below 100, a flag other than 1 or 0.
  EXPECT_EQ(get(std::string(kSample) + "?cut=abc").status, 400);
  EXPECT_EQ(get(std::string(kSample) + "?status=99").status, 400);
  EXPECT_EQ(get(std::string(kSample) + "?nolength=yes").status, 400);
  // Parameters that are not switches are ignored.
  EXPECT_EQ(get(std::string(kSample) + "?v=3").body, sampleBytes(1000));

  // Switches that count a path's requests need a rule; a pause needs its
  // length, a rate must move.
  for (const char* query : {"first=1&cut=5", "flaky=50", "seed=3", "stallat=10", "stall=never",
                            "rate=0", "headerdelay=600001", "range416=yes"}) {
    // Each query is refused: rule-only first, flaky and seed; stallat without stall; a stall that
    // is neither milliseconds nor forever; rate 0; headerdelay above 600000; a flag written as
    // yes.
    EXPECT_EQ(get(std::string(kSample) + "?" + query).status, 400) << query;
  }

  // changeafter counts a path's requests, so a query cannot set it.
  EXPECT_EQ(get(std::string(kSample) + "?changeafter=1").status, 400);
  for (const char* list : {"bogus=1", "status=", "flaky=101", "flaky=50,seed=x", "seed=3",
                           "first=2", "first=0,cut=5", "stallat=5", "first=1,changeafter=1",
                           "pad=x"}) {
    // Each list is refused as a rule: an unknown name; an empty value; a percentage above 100; a
    // non-decimal seed; seed alone; first alone or with changeafter only; first=0; stallat without
    // stall; a non-decimal pad.
    EXPECT_EQ(get("/__control/rule?path=/x&switches=" + percentEncode(list)).status, 400) << list;
  }
  // A rule path must start with '/' or be "*" alone, and '*' may only end it: "x", "", "/a*b" and
  // "**" are each refused.
  for (const char* path : {"x", "", "/a*b", "**"}) {
    EXPECT_EQ(get("/__control/rule?path=" + percentEncode(path) + "&switches=status%3D404").status,
              400)
        << path;
  }
}

TEST_F(DemoServerTest, LogsEachRequestButNotControlOnes) {
  get(std::string(kSample) + "?cut=5", "Range:bytes=3-\r\nUser-Agent: Agent123\r\n");
  get("/tools-test/missing.bin", "", "HEAD");
  // A control request; the expected log below shows it is not logged.
  setRule("/x", "status=404");
  Reply log = get("/__control/log");
  // Two lines, oldest first. The query stays in the target, and a Range of bytes=3- under cut=5
  // still answers 206.
  EXPECT_EQ(log.body,
            "GET /tools-test/data.bin?cut=5 range=bytes=3- ua=Agent123 -> 206\n"
            "HEAD /tools-test/missing.bin range=- ua=- -> 404\n");

  // The file given with --log holds the same lines.
  std::ifstream file(std::string(getenv("INSTALLER_BINARY_DIR") ? getenv("INSTALLER_BINARY_DIR") : ".") +
                     "/test-server/requests.log");
  // Only searched for, not compared, because the log file may hold lines from earlier tests.
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("HEAD /tools-test/missing.bin range=- ua=- -> 404\n"), std::string::npos);

  control("/__control/log/clear");
  // log/clear empties the log served by /__control/log.
  EXPECT_EQ(get("/__control/log").body, "");
}

TEST_F(DemoServerTest, NeverServesOutsideItsFolder) {
  // A file beside the served folder, and a link inside it that leads there.
  std::string outside = siteDir() + "/../tools-test-secret.txt";
  writeFile(outside, kSecret);
  std::string link = siteDir() + "/tools-test/link-out.txt";
  unlink(link.c_str());
  // The link target is taken relative to site/tools-test, so ../../ lands beside the site folder,
  // where the secret is.
  ASSERT_EQ(symlink("../../tools-test-secret.txt", link.c_str()), 0);
  const char* const targets[] = {
      "/../tools-test-secret.txt",
      "/tools-test/../../tools-test-secret.txt",
      "/%2e%2e/tools-test-secret.txt",
      "/%2E%2E/tools-test-secret.txt",
      "/tools-test/..%2f..%2ftools-test-secret.txt",
      "/tools-test/%2e%2e%2f%2e%2e%2ftools-test-secret.txt",
      "/tools-test/link-out.txt",
      "/tools-test/data.bin%00.txt",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    Reply reply = get(target);
    // The targets try plain and encoded "..", encoded slashes, the link, and an encoded NUL byte.
    // Any refusal status is accepted; what matters is that the secret never comes back.
    EXPECT_TRUE(reply.status == 403 || reply.status == 404 || reply.status == 400) << reply.status;
    EXPECT_EQ(reply.body.find(kSecret), std::string::npos);
  }
  unlink(link.c_str());
  unlink(outside.c_str());
}

TEST_F(DemoServerTest, StalledRequestsDoNotHoldUpOthers) {
  setRule(kSample, "stall=1500");
  std::vector<std::thread> stalled;
  // Both vectors are sized before the threads start, so no reallocation happens while they run,
  // and each thread writes only its own index.
  std::vector<Reply> replies(8);
  std::vector<Clock::time_point> finished(replies.size());
  for (size_t i = 0; i < replies.size(); ++i) {
    stalled.emplace_back([&replies, &finished, i] {
      replies[i] = get(kSample);
      finished[i] = Clock::now();
    });
  }
  // While they all wait, a plain request still gets its answer.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Started 200 ms in, while every stalled request still has about 1.3 s to wait.
  Reply quick = get("/vrk/azq.txt");
  Clock::time_point quickFinished = Clock::now();
  for (std::thread& t : stalled) t.join();
  EXPECT_EQ(quick.status, 200);
  for (size_t i = 0; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i].body, sampleBytes(1000));
    // The plain request must finish before each stalled one does, so the eight pauses together did
    // not hold it up.
    EXPECT_LT(quickFinished, finished[i]);
  }
}

// curl as the oracle: what a real client makes of each switch.
struct CurlRun {
  // Stays -1 when popen fails or curl does not exit normally.
  int exitCode = -1;
  int status = 0;
  uint64_t size = 0;
  double secondsToHeaders = 0;  // curl's time_starttransfer
  double seconds = 0;           // curl's time_total
  std::string body;
};

// The text is put in single quotes, and each quote inside becomes '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

CurlRun runCurl(const std::string& target, const std::string& options = std::string()) {
  char bodyPath[] = "/tmp/demo-server-test-curl-XXXXXX";
  // mkstemp creates a unique file. It is closed at once because curl writes to it by name.
  int fd = mkstemp(bodyPath);
  if (fd >= 0) close(fd);
  std::string url = "http://" + serverHost() + ":" + std::to_string(serverPort()) + target;
  // --noproxy '*' keeps proxy variables from routing to a proxy. -w prints the status, the byte
  // count and the two times on stdout, which is read below. options are pasted unquoted so they
  // can hold several arguments.
  std::string command = "curl -s --noproxy '*' -o " + shellQuoted(bodyPath) +
                        " -w '%{http_code} %{size_download} %{time_starttransfer} %{time_total}' " +
                        options + " " + shellQuoted(url);
  CurlRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char line[256] = {};
  if (fgets(line, sizeof line, pipe)) {
    unsigned long long size = 0;
    // When no answer arrived, curl prints 000 as the code, so status reads as 0.
    sscanf(line, "%d %llu %lf %lf", &run.status, &size, &run.secondsToHeaders, &run.seconds);
    run.size = size;
  }
  int waitStatus = pclose(pipe);
  run.exitCode = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  std::ifstream in(bodyPath, std::ios::binary);
  // Read whatever the exit code is, so a reset or timed-out run keeps the prefix curl saved.
  run.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  unlink(bodyPath);
  return run;
}

// curl's exit codes: 0 success, 28 operation timed out (here by --max-time), 56 failure receiving
// network data.
constexpr int kCurlOk = 0;
constexpr int kCurlTimedOut = 28;
constexpr int kCurlRecvError = 56;  // the connection was reset

struct CurlCase {
  const char* name;
  const char* switches;     // a rule on kSample
  const char* curlOptions;
  int exitCode;
  int status;
  int64_t size;             // body bytes curl got; -1: the sample's, whole
  // A lower bound on curl's total time; there are no upper bounds, as the check below explains.
  double minSeconds;        // curl's total time is at least this
  double minSecondsToHeaders;
};

// Examples: stallat=5000 lies past the 1000-byte body, so the pause never comes and curl
// completes. rate=2000 with --range 500- sends 500 bytes, about 0.25 s, checked as at least 0.2.
// headerdelay=300 then reset=10 gives 10 bytes and code 56.
const CurlCase kCurlCases[] = {
    {"rangeIgnored", "norange=1", "--range 500-", kCurlOk, 200, -1, 0, 0},
    {"range416", "range416=1", "--range 500-", kCurlOk, 416, 0, 0, 0},
    {"range416LeavesPlainRequests", "range416=1", "", kCurlOk, 200, -1, 0, 0},
    {"stallForeverMidBody", "stallat=100,stall=forever", "--max-time 1", kCurlTimedOut, 200, 100,
     0.9, 0},
    {"stallForeverBeforeBody", "stall=forever", "--max-time 1", kCurlTimedOut, 200, 0, 0.9, 0},
    {"stallMidBodyThenGoesOn", "stallat=500,stall=800", "", kCurlOk, 200, -1, 0.75, 0},
    {"stallAfterCut", "cut=300,stallat=300,stall=forever", "--max-time 1", kCurlTimedOut, 200, 300,
     0.9, 0},
    {"stallBeyondBodyNeverComes", "stallat=5000,stall=forever", "--max-time 5", kCurlOk, 200, -1, 0,
     0},
    {"headerDelay", "headerdelay=800", "", kCurlOk, 200, -1, 0.75, 0.75},
    {"headerDelayThenReset", "headerdelay=300,reset=10", "", kCurlRecvError, 200, 10, 0.25, 0.25},
    {"rangedAndPaced", "rate=2000", "--range 500-", kCurlOk, 206, 500, 0.2, 0},
};

void PrintTo(const CurlCase& c, std::ostream* out) { *out << c.switches << " " << c.curlOptions; }

class CurlOracleTest : public DemoServerTest, public ::testing::WithParamInterface<CurlCase> {};

TEST_P(CurlOracleTest, AsCurlSeesIt) {
  const CurlCase& c = GetParam();
  setRule(kSample, c.switches);
  CurlRun run = runCurl(kSample, c.curlOptions);
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_EQ(run.status, c.status);
  // size -1 means the whole sample. A 416 body must not contain file bytes from offset 500.
  // Otherwise the body is an exact slice, starting at 500 when the answer is 206.
  if (c.size < 0) {
    EXPECT_EQ(run.body, sampleBytes(1000));
  } else if (c.status == 416) {
    EXPECT_EQ(run.body.find(sampleBytes(1000).substr(500, 20)), std::string::npos);
  } else {
    EXPECT_EQ(run.size, uint64_t(c.size));
    EXPECT_EQ(run.body, sampleBytes(1000).substr(c.status == 206 ? 500 : 0, size_t(c.size)));
  }
  // Lower bounds only: a loaded machine makes everything slower, never faster.
  EXPECT_GE(run.seconds, c.minSeconds);
  EXPECT_GE(run.secondsToHeaders, c.minSecondsToHeaders);
}

INSTANTIATE_TEST_SUITE_P(Switches, CurlOracleTest, ::testing::ValuesIn(kCurlCases),
                         [](const ::testing::TestParamInfo<CurlCase>& info) {
                           return std::string(info.param.name);
                         });

// HEAD as curl -I sees it, answered and refused, on the library's path and
// on the raw connection a paced body takes.
TEST_F(DemoServerTest, HeadAsCurlSeesIt) {
  const struct {
    const char* rule;
    const char* statusLine;
    const char* header;  // a header line the answer must carry
  } rows[] = {
      {"", "HTTP/1.1 200 OK", "Content-Length: 1000"},
      {"rate=100000", "HTTP/1.1 200 OK", "Content-Length: 1000"},
      {"nohead=1", "HTTP/1.1 405 Method Not Allowed", "Allow: GET"},
      {"nohead=1,rate=100000", "HTTP/1.1 405 Method Not Allowed", "Allow: GET"},
  };
  const std::string url = "http://" + serverHost() + ":" + std::to_string(serverPort()) + kSample;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    // Cleared for every row, so a rule from the previous row cannot stay when this row has none.
    control("/__control/clear");
    if (*row.rule) setRule(kSample, row.rule);
    FILE* pipe = popen(("curl -sI --noproxy '*' --max-time 10 " + shellQuoted(url)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string head;
    char buffer[512];
    // -I makes curl send HEAD and print only the status line and headers; all of its output is
    // read.
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) head.append(buffer, got);
    EXPECT_EQ(pclose(pipe), 0);
    // rfind at position 0 returning 0 means the output starts with the status line.
    EXPECT_EQ(head.rfind(std::string(row.statusLine) + "\r\n", 0), 0u) << head;
    EXPECT_NE(head.find(std::string("\r\n") + row.header + "\r\n"), std::string::npos) << head;
  }
  // No body bytes were counted for the path, including on the rate= rows that use the raw
  // connection.
  EXPECT_EQ(get("/__control/sent").body, "") << "HEAD sends no body bytes";
}

// What a download cost the server: the body bytes that went out, per path,
// whichever way they were sent.
TEST_F(DemoServerTest, CountsTheBodyBytesItSends) {
  get(kSample);                                      // 1000
  get(kSample, "", "HEAD");                          // 0
  get(kSample, "Range: bytes=600-\r\n");             // 400
  get(std::string(kSample) + "?cut=100");            // 100, on a raw connection
  get(std::string(kSample) + "?chunked=1&reset=50");  // 50: the chunks' framing is not body
  // 1000 + 0 + 400 + 100 + 50 = 1550, reported as one line per path.
  EXPECT_EQ(get("/__control/sent").body, "1550 /tools-test/data.bin\n");
  control("/__control/log/clear");
  // log/clear also empties the sent counts.
  EXPECT_EQ(get("/__control/sent").body, "");
}

TEST_F(DemoServerTest, StalledClientThatLeavesFreesTheConnection) {
  // More forever-stalls than the server has workers, all at once: each must
  // end when its client gives up, or later requests would find no worker.
  setRule(kSample, "stall=forever");
  std::string url = "http://" + serverHost() + ":" + std::to_string(serverPort()) + kSample;
  // 80 curls run at once, each giving up after 1 s. The plain "wait" returns 0, so the exit status
  // of system does not depend on curl's timeouts.
  std::string command = "for i in $(seq 80); do curl -s --noproxy '*' -o /dev/null --max-time 1 " +
                        shellQuoted(url) + " & done; wait";
  ASSERT_EQ(system(command.c_str()), 0);
  control("/__control/clear");
  // A normal download after the rush must complete within 10 s.
  CurlRun after = runCurl(kSample, "--max-time 10");
  EXPECT_EQ(after.exitCode, kCurlOk);
  EXPECT_EQ(after.body, sampleBytes(1000));
}

// What each request of the same path gets under first=N: the fault, then
// the plain file.
struct FirstCase {
  const char* name;
  const char* switches;
  const char* curlOptions;
  struct Step {
    int exitCode;
    int status;
    // -2 means the body is not compared, as for an error page.
    int64_t size;  // -1: the sample, whole
  } steps[3];
};

// Exit 18 is curl's partial-file code: fewer bytes arrived than Content-Length announced. In
// range416OnFirst only the first request gets 416; later ones get the 500-byte range.
const FirstCase kFirstCases[] = {
    {"resetOnFirstTwo", "first=2,reset=100", "",
     {{kCurlRecvError, 200, 100}, {kCurlRecvError, 200, 100}, {kCurlOk, 200, -1}}},
    {"cutOnFirst", "first=1,cut=300", "",
     {{18 /* partial file */, 200, 300}, {kCurlOk, 200, -1}, {kCurlOk, 200, -1}}},
    {"stallOnFirst", "first=1,stallat=100,stall=forever", "--max-time 1",
     {{kCurlTimedOut, 200, 100}, {kCurlOk, 200, -1}, {kCurlOk, 200, -1}}},
    {"errorOnFirst", "first=1,status=503", "",
     {{kCurlOk, 503, -2}, {kCurlOk, 200, -1}, {kCurlOk, 200, -1}}},
    {"range416OnFirst", "first=1,range416=1", "--range 500-",
     {{kCurlOk, 416, -2}, {kCurlOk, 206, 500}, {kCurlOk, 206, 500}}},
    {"rangeIgnoredOnFirst", "first=1,norange=1", "--range 500-",
     {{kCurlOk, 200, -1}, {kCurlOk, 206, 500}, {kCurlOk, 206, 500}}},
};

void PrintTo(const FirstCase& c, std::ostream* out) { *out << c.switches; }

class FirstRequestsTest : public DemoServerTest, public ::testing::WithParamInterface<FirstCase> {};

TEST_P(FirstRequestsTest, FaultThenPlainFile) {
  const FirstCase& c = GetParam();
  setRule(kSample, c.switches);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("request " + std::to_string(i + 1));
    const FirstCase::Step& step = c.steps[i];
    CurlRun run = runCurl(kSample, c.curlOptions);
    EXPECT_EQ(run.exitCode, step.exitCode);
    EXPECT_EQ(run.status, step.status);
    // -1 compares the whole sample; -2 skips the body; any other size is compared as a slice,
    // starting at 500 when the answer is 206.
    if (step.size == -1) {
      EXPECT_EQ(run.body, sampleBytes(1000));
    } else if (step.size >= 0) {
      EXPECT_EQ(run.body, sampleBytes(1000).substr(step.status == 206 ? 500 : 0, size_t(step.size)));
    }
  }
  // Setting the rule again starts the count anew.
  setRule(kSample, c.switches);
  // Only the first step is repeated, which shows the count restarted at 1.
  CurlRun again = runCurl(kSample, c.curlOptions);
  EXPECT_EQ(again.exitCode, c.steps[0].exitCode);
  EXPECT_EQ(again.status, c.steps[0].status);
}

INSTANTIATE_TEST_SUITE_P(Switches, FirstRequestsTest, ::testing::ValuesIn(kFirstCases),
                         [](const ::testing::TestParamInfo<FirstCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DemoServerTest, FirstCountsEachPathOfAWildcardRuleAndHeadRequests) {
  writeFile(siteDir() + "/tools-test/other.bin", "other");
  setRule("/tools-test/*", "first=2,status=503");
  // HEAD counts too: this is kSample's first request.
  EXPECT_EQ(runCurl(kSample, "--head").status, 503);
  // other.bin has its own count, which starts at 1 here.
  EXPECT_EQ(runCurl("/tools-test/other.bin").status, 503);
  EXPECT_EQ(runCurl(kSample).status, 503);
  // kSample's counted requests are HEAD, GET and this one: its third is past first=2.
  EXPECT_EQ(runCurl(kSample).status, 200);  // its third request
  EXPECT_EQ(runCurl("/tools-test/other.bin").status, 503);
  // other.bin's third request gets the plain file.
  EXPECT_EQ(runCurl("/tools-test/other.bin").body, "other");
  unlink((siteDir() + "/tools-test/other.bin").c_str());
}

TEST_F(DemoServerTest, WildcardRulesAndWhichOneApplies) {
  writeFile(siteDir() + "/tools-test/other.bin", "other");
  setRule("*", "status=503");
  EXPECT_EQ(runCurl("/vrk/azq.txt").status, 503);
  EXPECT_EQ(runCurl("/no/such/file").status, 503);
  setRule("/tools-test/*", "status=404");
  setRule("/tools-test/o*", "status=410");
  setRule(kSample, "norange=1");
  struct {
    const char* target;
    int status;
  } const cases[] = {
      {"/vrk/azq.txt", 503},            // only "*" matches
      {"/tools-test/other.bin", 410},   // the longest prefix wins
      {"/tools-test/x", 404},
      {"/tools-testx", 503},            // a prefix, not a folder name match
      {kSample, 200},                   // the exact rule wins over every prefix
  };
  for (const auto& c : cases) EXPECT_EQ(runCurl(c.target).status, c.status) << c.target;
  // Dropping "*" leaves the others.
  setRule("*", "");
  // With "*" dropped, a path under no other rule is plain again.
  EXPECT_EQ(runCurl("/vrk/azq.txt").status, 200);
  EXPECT_EQ(runCurl("/tools-test/x").status, 404);
  unlink((siteDir() + "/tools-test/other.bin").c_str());
}

TEST_F(DemoServerTest, FlakyResetsOnlyItsFirstRequests) {
  setRule(kSample, "flaky=100,first=2");
  for (int i = 0; i < 2; ++i) {
    CurlRun run = runCurl(kSample);
    // flaky=100 resets every counted response somewhere in bytes 0..999, so curl gets code 56 and
    // fewer than 1000 bytes.
    EXPECT_EQ(run.exitCode, kCurlRecvError);
    EXPECT_LT(run.size, 1000u);
    // The saved bytes are always a true prefix of the file.
    EXPECT_EQ(run.body, sampleBytes(1000).substr(0, run.body.size()));
  }
  EXPECT_EQ(runCurl(kSample).body, sampleBytes(1000));
  setRule(kSample, "flaky=0,first=2");
  // Setting the rule again restarts the count, so this is request 1 again; with flaky=0 it
  // completes anyway.
  EXPECT_EQ(runCurl(kSample).body, sampleBytes(1000));
}

// Per request of a path: the byte count curl got, -1 when it got all.
std::vector<int64_t> flakyOutcomes(const std::string& switches, int requests, bool interleave) {
  // A prefix rule, so other.bin is also under the rule and counted. Setting it again restarts
  // every count, so each call starts from request 1.
  setRule("/tools-test/*", switches);
  std::vector<int64_t> outcomes;
  for (int i = 0; i < requests; ++i) {
    // Requests of another path in between must not change this path's draws.
    if (interleave) runCurl("/tools-test/other.bin");
    CurlRun run = runCurl(kSample);
    // A completed download records -1; otherwise the byte count curl got before the reset.
    outcomes.push_back(run.exitCode == kCurlOk ? -1 : int64_t(run.size));
    if (run.exitCode != kCurlOk) {
      EXPECT_EQ(run.exitCode, kCurlRecvError);
    }
  }
  return outcomes;
}

TEST_F(DemoServerTest, FlakyDrawsAreReproducibleFromTheSeed) {
  writeFile(siteDir() + "/tools-test/other.bin", sampleBytes(500));
  // Seed 7 twice, the second time with other.bin fetched between requests; its draws must not
  // change this path's outcomes.
  std::vector<int64_t> first = flakyOutcomes("flaky=50,first=30,seed=7", 32, false);
  std::vector<int64_t> again = flakyOutcomes("flaky=50,first=30,seed=7", 32, true);
  // Seed 8 must differ from seed 7 somewhere in the 32 outcomes.
  std::vector<int64_t> otherSeed = flakyOutcomes("flaky=50,first=30,seed=8", 32, false);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, otherSeed);
  int resets = 0;
  std::set<int64_t> resetPoints;
  for (int i = 0; i < 30; ++i) {
    if (first[i] >= 0) {
      ++resets;
      resetPoints.insert(first[i]);
    }
  }
  // About half, at many places in the body; after the first 30, whole.
  EXPECT_GT(resets, 5);
  EXPECT_LT(resets, 25);
  EXPECT_GT(resetPoints.size(), size_t(resets / 2));
  // Requests 31 and 32 are past first=30 and complete.
  EXPECT_EQ(first[30], -1);
  EXPECT_EQ(first[31], -1);
  unlink((siteDir() + "/tools-test/other.bin").c_str());
}

TEST_F(DemoServerTest, RateSpreadsTheBodyOverTime) {
  const size_t kSize = 200000;
  const uint64_t kRate = 400000;
  writeFile(siteDir() + "/tools-test/rate.bin", sampleBytes(kSize));
  // The literal matches kRate.
  setRule("/tools-test/rate.bin", "rate=400000");

  CurlRun run = runCurl("/tools-test/rate.bin");
  EXPECT_EQ(run.exitCode, kCurlOk);
  EXPECT_TRUE(run.body == sampleBytes(kSize));
  // 200000 bytes at 400000 B/s take 0.5 s; 0.45 allows for timer granularity.
  EXPECT_GE(run.seconds, 0.45);

  // Never ahead of the rate at any moment: by time t after the request, at
  // most rate * t bytes and the slice under way.
  Reply reply = get("/tools-test/rate.bin");
  EXPECT_EQ(reply.body.size(), kSize);
  // A 20 ms slice at this rate is 400000 / 50 = 8000 bytes.
  const double slice = double(kRate) / 50;
  for (const auto& [elapsed, bytes] : reply.bodyArrivals) {
    double seconds = std::chrono::duration<double>(elapsed).count();
    // For example, at t = 0.1 s at most 40000 + 8000 = 48000 body bytes may have arrived.
    EXPECT_LE(double(bytes), double(kRate) * seconds + slice) << "at " << seconds << " s";
  }
  unlink((siteDir() + "/tools-test/rate.bin").c_str());
}

}  // namespace
