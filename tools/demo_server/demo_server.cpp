#include "tools/demo_server/demo_server.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tools/demo_server/raw_connection.h"
#include "tools/demo_server/site_files.h"

namespace demo {
namespace {

constexpr size_t kChunkSize = 256 * 1024;
// Size of the chunks of a chunked body.
constexpr size_t kWireChunkSize = 4096;

bool sendChunk(int socket, const char* data, size_t size) {
  char head[24];
  int headSize = snprintf(head, sizeof head, "%zx\r\n", size);
  return sendAll(socket, head, size_t(headSize)) && sendAll(socket, data, size) &&
         sendAll(socket, "\r\n", 2);
}

// The request that a handler of this thread has already written to the log;
// requests the library answers on its own are logged after their response.
// A connection we ended ourselves may skip the library's after-response
// call, so the mark names its request rather than being a plain flag.
struct LoggedRequest {
  const void* request = nullptr;
  int remotePort = -1;
};
thread_local LoggedRequest loggedRequest;

void markLogged(const httplib::Request& req) { loggedRequest = {&req, req.remote_port}; }

bool wasLogged(const httplib::Request& req) {
  return loggedRequest.request == &req && loggedRequest.remotePort == req.remote_port;
}

class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile() {
    if (fd_ >= 0) close(fd_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 412: return "Precondition Failed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return status < 400 ? "OK" : "Error";
  }
}

std::string errorPage(int status, const std::string& detail = std::string()) {
  std::string title = std::to_string(status) + " " + reasonPhrase(status);
  std::string page = "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1>";
  if (!detail.empty()) page += "<p>" + detail + "</p>";
  return page + "</body></html>\n";
}

std::string headerOrDash(const httplib::Request& req, const char* name) {
  return req.has_header(name) ? req.get_header_value(name) : std::string("-");
}

std::string logLine(const httplib::Request& req, int status) {
  const std::string ifRange = req.has_header("If-Range") ? " if-range=" + req.get_header_value("If-Range") : "";
  return req.method + " " + req.target + " range=" + headerOrDash(req, "Range") + ifRange +
         " ua=" + headerOrDash(req, "User-Agent") + " -> " + std::to_string(status);
}

// An HTTP date (RFC 9110, IMF-fixdate) of a time in seconds since 1970.
std::string httpDate(time_t when) {
  tm parts = {};
  gmtime_r(&when, &parts);
  char text[40];
  strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

uint64_t fnv1a(const std::string& text) {
  uint64_t hash = UINT64_C(0xCBF29CE484222325);
  for (unsigned char c : text) hash = (hash ^ c) * UINT64_C(0x100000001B3);
  return hash;
}

std::string hex(uint64_t value) {
  char text[24];
  snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}

// Reads a whole (small) file: its content is changed or padded in memory.
bool readWholeFile(int fd, uint64_t size, std::string& out) {
  out.resize(size);
  uint64_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, &out[done], size - done, static_cast<off_t>(done));
    if (got <= 0) return false;
    done += static_cast<uint64_t>(got);
  }
  return true;
}

// 204 and 304 answers never carry a body.
bool hasNoContent(int status) { return status == 204 || status == 304; }

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT") in seconds since 1970.
bool parseHttpDate(const std::string& text, time_t& out) {
  struct tm parts = {};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  if (!end || *end != '\0') return false;
  out = timegm(&parts);
  return true;
}

std::string rawQueryOf(const std::string& target) {
  size_t mark = target.find('?');
  return mark == std::string::npos ? std::string() : target.substr(mark + 1);
}

}  // namespace

// What one response will be: status, headers and where its body comes from.
struct DemoServer::Plan {
  int status = 200;
  std::string contentType;
  std::string contentRange;  // empty: no Content-Range header
  std::string allow;         // empty: no Allow header
  std::string etag;          // empty: no ETag header
  std::string lastModified;  // empty: no Last-Modified header
  bool changed = false;      // the other version of the content (changeafter)
  bool acceptRanges = false;
  std::shared_ptr<OpenFile> file;  // body from this file...
  std::shared_ptr<std::string> text = std::make_shared<std::string>();  // ...or this text
  uint64_t offset = 0;             // of the body within the file or text
  uint64_t length = 0;
  ResponseSwitches switches;
  uint64_t requestNumber = 0;  // of this path under its rule; 0 without a rule
  std::string path;            // whose sent bytes the body counts to
};

DemoServer::DemoServer() : http_(new httplib::Server) {}
DemoServer::~DemoServer() = default;

bool DemoServer::bind(const ServerOptions& options, std::string& error) {
  char resolved[PATH_MAX];
  struct stat info;
  if (!realpath(options.root.c_str(), resolved) || stat(resolved, &info) != 0 ||
      !S_ISDIR(info.st_mode)) {
    error = "site folder '" + options.root + "' does not exist or is not a folder";
    return false;
  }
  rootRealPath_ = resolved;
  if (!isLoopbackHost(options.host)) {
    error = "refusing to listen on '" + options.host + "': only loopback addresses are served";
    return false;
  }
  if (!options.logFile.empty() && !log_.openFile(options.logFile)) {
    error = "cannot open log file '" + options.logFile + "'";
    return false;
  }
  for (const auto& rule : options.rules) setRule(rule.first, rule.second);

  // Only SO_REUSEADDR: never share the port with another running server.
  http_->set_socket_options([](int sock) {
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  http_->new_task_queue = [] { return new httplib::ThreadPool(64); };
  http_->set_keep_alive_max_count(100);
  http_->set_write_timeout(30, 0);
  registerRoutes();

  if (options.port == 0) {
    port_ = http_->bind_to_any_port(options.host);
  } else {
    port_ = http_->bind_to_port(options.host, options.port) ? options.port : -1;
  }
  if (port_ <= 0) {
    error = "cannot listen on " + options.host + ":" + std::to_string(options.port) +
            " (address in use or not available)";
    return false;
  }
  return true;
}

bool DemoServer::run() { return http_->listen_after_bind(); }

void DemoServer::stop() {
  stopping_ = true;
  http_->stop();
}

void DemoServer::registerRoutes() {
  auto control = [this](const httplib::Request& req, httplib::Response& res) {
    markLogged(req);  // control requests stay out of the log
    serveControl(req, res);
  };
  http_->Get("/__control/.*", control);
  auto files = [this](const httplib::Request& req, httplib::Response& res) {
    serveFile(req, res);
  };
  http_->Get(".*", files);
  auto notAllowed = [this](const httplib::Request& req, httplib::Response& res) {
    markLogged(req);
    log_.add(logLine(req, 405));
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
    res.set_content(errorPage(405), "text/html; charset=utf-8");
  };
  http_->Post(".*", notAllowed);
  http_->Put(".*", notAllowed);
  http_->Delete(".*", notAllowed);
  http_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (!wasLogged(req)) log_.add(logLine(req, res.status));
    loggedRequest = LoggedRequest();
  });
}

void DemoServer::serveControl(const httplib::Request& req, httplib::Response& res) {
  const char* kText = "text/plain; charset=utf-8";
  if (req.path == "/__control/rule") {
    std::string path = req.get_param_value("path");
    ResponseSwitches switches;
    std::string error;
    if (!isValidRulePath(path, error) ||
        !parseSwitchList(req.get_param_value("switches"), switches, error)) {
      res.status = 400;
      res.set_content(error + "\n", kText);
    } else {
      setRule(path, switches);
      res.set_content("ok\n", kText);
    }
  } else if (req.path == "/__control/clear") {
    std::lock_guard<std::mutex> lock(rulesMutex_);
    rules_.clear();
    // The stalls that would wait for their client forever end too: a client
    // that gave up a blocked read without closing it is let go.
    ++clears_;
    res.set_content("ok\n", kText);
  } else if (req.path == "/__control/log") {
    res.set_content(log_.text(), kText);
  } else if (req.path == "/__control/sent") {
    res.set_content(sentText(), kText);
  } else if (req.path == "/__control/log/clear") {
    log_.clear();
    {
      std::lock_guard<std::mutex> lock(sentMutex_);
      sentByPath_.clear();
    }
    res.set_content("ok\n", kText);
  } else {
    res.status = 404;
    res.set_content("unknown control request\n", kText);
  }
}

void DemoServer::setRule(const std::string& path, const ResponseSwitches& switches) {
  std::lock_guard<std::mutex> lock(rulesMutex_);
  // An empty list drops the path's rule; a new rule counts from zero.
  if (switches.empty()) {
    rules_.erase(path);
  } else {
    rules_[path] = Rule{switches, {}};
  }
}

ResponseSwitches DemoServer::switchesForRequest(const std::string& path,
                                                uint64_t& requestNumber, bool& changed) {
  std::lock_guard<std::mutex> lock(rulesMutex_);
  requestNumber = 0;
  changed = false;
  Rule* rule = nullptr;
  auto exact = rules_.find(path);
  if (exact != rules_.end()) {
    rule = &exact->second;
  } else {
    size_t longest = 0;
    for (auto& [pattern, candidate] : rules_) {
      if (pattern.back() != '*') continue;
      size_t prefix = pattern.size() - 1;
      if (path.compare(0, prefix, pattern, 0, prefix) == 0 && (!rule || prefix > longest)) {
        rule = &candidate;
        longest = prefix;
      }
    }
  }
  if (!rule) return ResponseSwitches();
  requestNumber = ++rule->requestsByPath[path];
  changed = rule->switches.changeAfter && requestNumber > *rule->switches.changeAfter;
  if (rule->switches.first && requestNumber > *rule->switches.first) return ResponseSwitches();
  return rule->switches;
}

void DemoServer::countSent(const std::string& path, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(sentMutex_);
  sentByPath_[path] += bytes;
}

std::string DemoServer::sentText() {
  std::lock_guard<std::mutex> lock(sentMutex_);
  std::string text;
  for (const auto& [path, bytes] : sentByPath_) text += std::to_string(bytes) + " " + path + "\n";
  return text;
}

bool DemoServer::makePlan(const httplib::Request& req, Plan& plan) {
  plan.path = req.path;
  plan.switches = switchesForRequest(req.path, plan.requestNumber, plan.changed);
  ResponseSwitches fromQuery;
  std::string error;
  if (!parseQuerySwitches(rawQueryOf(req.target), fromQuery, error)) {
    plan.status = 400;
    plan.contentType = "text/html; charset=utf-8";
    *plan.text = errorPage(400, error);
    plan.length = plan.text->size();
    plan.switches = ResponseSwitches();
    return false;
  }
  plan.switches.overrideWith(fromQuery);
  // A HEAD passes through as if nothing bent the answers; its validators
  // stay those of the content.
  if (plan.switches.getOnly.value_or(false) && req.method == "HEAD") {
    ResponseSwitches plain;
    plain.noEtag = plan.switches.noEtag;
    plan.switches = plain;
  }
  planContent(req, plan);
  drawFlakyReset(req, plan);
  return true;
}

void DemoServer::drawFlakyReset(const httplib::Request& req, Plan& plan) {
  ResponseSwitches& sw = plan.switches;
  if (!sw.flakyPercent) return;
  uint64_t bodyLength = req.method == "HEAD" ? 0 : plan.length;
  FlakyDraw draw =
      drawFlaky(sw.seed.value_or(1), req.path, plan.requestNumber, *sw.flakyPercent, bodyLength);
  if (draw.reset) sw.reset = std::min(sw.reset.value_or(UINT64_MAX), draw.atByte);
}

void DemoServer::planContent(const httplib::Request& req, Plan& plan) {
  const ResponseSwitches& sw = plan.switches;
  // A server that knows GET only.
  if (sw.noHead.value_or(false) && req.method == "HEAD") {
    plan.status = 405;
    plan.allow = "GET";
    plan.contentType = "text/html; charset=utf-8";
    *plan.text = errorPage(plan.status);
    plan.length = plan.text->size();
    return;
  }
  if (sw.status) {
    plan.status = *sw.status;
    plan.contentType = "text/html; charset=utf-8";
    if (!hasNoContent(plan.status)) *plan.text = errorPage(plan.status);
    plan.length = plan.text->size();
    return;
  }
  if (!planBody(req, plan)) return;
  planRange(req, plan);
}

bool DemoServer::planBody(const httplib::Request& req, Plan& plan) {
  const ResponseSwitches& sw = plan.switches;
  uint64_t size = 0;
  time_t modified = sw.modified ? time_t(*sw.modified) : 0;
  if (sw.body) {
    plan.contentType = contentTypeFor(req.path);
    *plan.text = *sw.body;
    size = plan.text->size();
  } else {
    std::string filePath;
    SiteLookup found = lookUpSiteFile(rootRealPath_, sw.from.value_or(req.path), filePath);
    int fd = found == SiteLookup::Found ? open(filePath.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
      if (fd >= 0) close(fd);
      plan.status = found == SiteLookup::NotFound ? 404 : 403;
      plan.contentType = "text/html; charset=utf-8";
      *plan.text = errorPage(plan.status);
      plan.length = plan.text->size();
      return false;
    }
    plan.file = std::make_shared<OpenFile>(fd);
    plan.contentType = contentTypeFor(filePath);
    size = static_cast<uint64_t>(info.st_size);
    if (!sw.modified) modified = info.st_mtime;
  }
  if (plan.changed) modified += 3600;
  // The client's copy is of an earlier time than the file's last change.
  time_t since = 0;
  if ((sw.modified || !sw.body) && req.has_header("If-Unmodified-Since") &&
      parseHttpDate(req.get_header_value("If-Unmodified-Since"), since) && modified > since) {
    plan.status = 412;
    plan.contentType = "text/html; charset=utf-8";
    plan.file.reset();
    *plan.text = errorPage(412);
    plan.length = plan.text->size();
    return false;
  }
  // Another version, or padding: the content is made in memory.
  if ((plan.changed || sw.pad) && plan.file) {
    if (!readWholeFile(plan.file->fd(), size, *plan.text)) size = plan.text->size();
    plan.file.reset();
  }
  if (sw.pad) plan.text->append(static_cast<size_t>(*sw.pad), '#');
  if (plan.changed) {
    for (char& c : *plan.text) c = static_cast<char>(~c);
  }
  if (!plan.file) size = plan.text->size();
  plan.length = size;

  // The version: what the content came from (the file's size and date, or
  // the text itself), and which version of it.
  const std::string source = sw.body ? "b" + hex(fnv1a(*sw.body)) : hex(size) + "-" + hex(uint64_t(modified));
  if (!sw.noEtag.value_or(false)) plan.etag = "\"" + source + (plan.changed ? "-2" : "") + "\"";
  if (!sw.body) plan.lastModified = httpDate(modified);
  return true;
}

void DemoServer::planRange(const httplib::Request& req, Plan& plan) {
  const ResponseSwitches& sw = plan.switches;
  const uint64_t size = plan.length;
  ByteRange range;
  const bool refuseRange = sw.range416.value_or(false) && req.has_header("Range");
  bool ranged = !sw.noRange.value_or(false) && req.has_header("Range") &&
                parseByteRange(req.get_header_value("Range"), range);
  // If-Range: the range holds only for the version the client names.
  if (ranged && req.has_header("If-Range")) {
    const std::string named = req.get_header_value("If-Range");
    ranged = (!plan.etag.empty() && named == plan.etag) ||
             (!plan.lastModified.empty() && named == plan.lastModified);
  }
  plan.acceptRanges = !sw.noRange.value_or(false);
  if (!ranged && !refuseRange) return;
  if (refuseRange || range.first >= size) {
    plan.status = 416;
    plan.contentRange = "bytes */" + std::to_string(size);
    plan.contentType = "text/html; charset=utf-8";
    plan.file.reset();
    plan.etag.clear();
    plan.lastModified.clear();
    *plan.text = errorPage(416);
    plan.offset = 0;
    plan.length = plan.text->size();
    return;
  }
  uint64_t last = range.hasLast ? std::min(range.last, size - 1) : size - 1;
  plan.status = 206;
  plan.offset = range.first;
  plan.length = last - range.first + 1;
  plan.contentRange =
      "bytes " + std::to_string(range.first) + "-" + std::to_string(last) + "/" + std::to_string(size);
}

void DemoServer::serveFile(const httplib::Request& req, httplib::Response& res) {
  // We answer ranges ourselves; the library would otherwise cut our bodies
  // again and rewrite our status codes.
  const_cast<httplib::Request&>(req).ranges.clear();
  Plan plan;
  makePlan(req, plan);
  markLogged(req);
  log_.add(logLine(req, plan.status));
  bool head = req.method == "HEAD";
  // The handler runs before the library sends anything: waiting here holds
  // back the status line and headers.
  if (plan.switches.headerDelayMs && !sleepUnlessStopping(*plan.switches.headerDelayMs)) return;
  // The library would announce a length even where none may be sent.
  if (plan.switches.needsRawConnection() || hasNoContent(plan.status)) {
    sendRaw(req, plan, head, res);
  } else {
    sendWithLibrary(plan, head, res);
  }
}

bool DemoServer::sleepUnlessStopping(uint64_t milliseconds) {
  return sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

bool DemoServer::sleepUntil(std::chrono::steady_clock::time_point end) {
  while (!stopping_) {
    auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        end - now, std::chrono::milliseconds(20)));
  }
  return false;
}

// Copies up to `size` body bytes starting at `offset` within the body into `buffer`.
static size_t readBody(const std::shared_ptr<OpenFile>& file, const std::string& text,
                       uint64_t offset, size_t size, char* buffer) {
  if (!file) {
    size_t count = std::min<size_t>(size, text.size() - std::min<size_t>(offset, text.size()));
    std::copy_n(text.data() + offset, count, buffer);
    return count;
  }
  ssize_t count = pread(file->fd(), buffer, size, static_cast<off_t>(offset));
  return count > 0 ? static_cast<size_t>(count) : 0;
}

void DemoServer::sendWithLibrary(const Plan& plan, bool head, httplib::Response& res) {
  res.status = plan.status;
  if (!plan.allow.empty()) res.set_header("Allow", plan.allow);
  if (!plan.contentRange.empty()) res.set_header("Content-Range", plan.contentRange);
  if (!plan.etag.empty()) res.set_header("ETag", plan.etag);
  if (!plan.lastModified.empty()) res.set_header("Last-Modified", plan.lastModified);
  if (plan.acceptRanges) res.set_header("Accept-Ranges", "bytes");
  uint64_t stallMs = plan.switches.stallMs.value_or(0);
  if (plan.length == 0 || head) {
    if (!head) sleepUnlessStopping(stallMs);
    // HEAD: the library announces the length of the body it does not send.
    if (head && plan.length > 0) {
      res.set_content_provider(plan.length, plan.contentType.c_str(),
                               [](size_t, size_t, httplib::DataSink&) { return false; });
    } else {
      res.set_content("", plan.contentType.c_str());
    }
    return;
  }
  auto buffer = std::make_shared<std::vector<char>>(kChunkSize);
  auto file = plan.file;
  auto text = plan.text;
  uint64_t start = plan.offset;
  res.set_content_provider(
      plan.length, plan.contentType.c_str(),
      [this, buffer, file, text, start, stallMs, path = plan.path](size_t offset, size_t length,
                                                                   httplib::DataSink& sink) {
        if (offset == 0 && stallMs > 0 && !sleepUnlessStopping(stallMs)) return false;
        if (stopping_) return false;
        size_t count = readBody(file, *text, start + offset, std::min(length, kChunkSize),
                                buffer->data());
        // A file that shrank under us: end the connection rather than send a
        // body shorter than announced on a kept-alive connection.
        if (count == 0) return false;
        if (!sink.write(buffer->data(), count)) return false;
        countSent(path, count);
        return true;
      });
}

void DemoServer::sendRaw(const httplib::Request& req, const Plan& plan, bool head,
                         httplib::Response& res) {
  // Whatever happens here, the library's own response must not follow ours
  // on the same connection.
  res.status = plan.status;
  res.set_header("Connection", "close");
  int sock = findConnectionSocket(req.remote_addr, req.remote_port, req.local_port);
  if (sock < 0) {
    res.status = 500;
    res.set_content(errorPage(500, "connection not found"), "text/html; charset=utf-8");
    return;
  }
  const ResponseSwitches& sw = plan.switches;
  std::string headText = "HTTP/1.1 " + std::to_string(plan.status) + " " +
                         reasonPhrase(plan.status) + "\r\nContent-Type: " + plan.contentType + "\r\n";
  const bool chunked = sw.chunked.value_or(false) && !head;
  if (chunked) {
    headText += "Transfer-Encoding: chunked\r\n";
  } else if (!sw.noLength.value_or(false) && !hasNoContent(plan.status)) {
    headText += "Content-Length: " + std::to_string(plan.length) + "\r\n";
  }
  if (!plan.allow.empty()) headText += "Allow: " + plan.allow + "\r\n";
  if (!plan.contentRange.empty()) headText += "Content-Range: " + plan.contentRange + "\r\n";
  if (!plan.etag.empty()) headText += "ETag: " + plan.etag + "\r\n";
  if (!plan.lastModified.empty()) headText += "Last-Modified: " + plan.lastModified + "\r\n";
  if (plan.acceptRanges) headText += "Accept-Ranges: bytes\r\n";
  headText += "Connection: close\r\n\r\n";

  uint64_t limit = head ? 0 : plan.length;
  if (sw.reset) {
    limit = std::min(limit, *sw.reset);
  } else if (sw.cut) {
    limit = std::min(limit, *sw.cut);
  }
  bool ok = sendAll(sock, headText.data(), headText.size());
  if (ok && !head) ok = sendBody(sock, plan, limit, chunked);
  if (ok && chunked && limit == plan.length && !stopping_) sendAll(sock, "0\r\n\r\n", 5);
  if (sw.reset) {
    resetConnection(sock);
  } else {
    closeConnection(sock);
  }
}

bool DemoServer::pause(int sock, uint64_t milliseconds) {
  using Clock = std::chrono::steady_clock;
  const bool forever = milliseconds == kStallForever;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  const uint64_t clearsBefore = clears_;
  // Watch the client: a stall it gave up on must not hold a worker.
  while (!stopping_ && !(forever && clears_ != clearsBefore)) {
    int slice = 50;
    if (!forever) {
      Clock::time_point now = Clock::now();
      if (now >= end) return true;
      slice = static_cast<int>(std::min<int64_t>(
          slice, std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1));
    }
    if (peerHangsUpWithin(sock, slice)) return false;
  }
  return false;
}

bool DemoServer::sendBody(int sock, const Plan& plan, uint64_t limit, bool chunked) {
  using Clock = std::chrono::steady_clock;
  const ResponseSwitches& sw = plan.switches;
  // Chunks are whole frames; a cut or reset falls between two of them, so
  // what arrives looks complete except that the last, empty chunk is missing.
  uint64_t slice = chunked ? kWireChunkSize : kChunkSize;
  // A paced body goes out in slices of about 20 ms each.
  if (sw.rate) slice = std::clamp<uint64_t>(*sw.rate / 50, 1, slice);
  std::vector<char> buffer(std::min<uint64_t>(slice, std::max<uint64_t>(limit, 1)));
  const uint64_t stallAt = sw.stallAt.value_or(0);
  bool stallPending = sw.stallMs.has_value();
  Clock::time_point paceStart = Clock::now();
  uint64_t sent = 0;
  for (;;) {
    if (stallPending && sent == stallAt) {
      stallPending = false;
      Clock::time_point before = Clock::now();
      if (!pause(sock, *sw.stallMs)) return false;
      paceStart += Clock::now() - before;  // the pace goes on after the pause, not in a burst
    }
    if (sent >= limit) return true;
    if (stopping_) return false;
    uint64_t next = std::min<uint64_t>(buffer.size(), limit - sent);
    if (stallPending && stallAt > sent) next = std::min(next, stallAt - sent);
    if (sw.rate && !sleepUntil(paceStart + std::chrono::nanoseconds(static_cast<int64_t>(
                                               double(sent) * 1e9 / double(*sw.rate))))) {
      return false;
    }
    size_t count = readBody(plan.file, *plan.text, plan.offset + sent, static_cast<size_t>(next),
                            buffer.data());
    bool ok = count > 0 && (chunked ? sendChunk(sock, buffer.data(), count)
                                    : sendAll(sock, buffer.data(), count));
    if (!ok) return false;
    countSent(plan.path, count);
    sent += count;
  }
}

bool parseRuleArgument(const std::string& argument, std::string& path, ResponseSwitches& switches,
                       std::string& error) {
  size_t eq = argument.find('=');
  if (eq == std::string::npos) {
    error = "a rule is PATH=SWITCHES, got '" + argument + "'";
    return false;
  }
  path = percentDecode(argument.substr(0, eq));
  return isValidRulePath(path, error) && parseSwitchList(argument.substr(eq + 1), switches, error);
}

bool isLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr address;
  return inet_pton(AF_INET, host.c_str(), &address) == 1 &&
         (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace demo
