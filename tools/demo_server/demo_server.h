// The demo product server: serves a folder over HTTP/1.1 and can be told,
// per path or per request, to misbehave in the ways real servers do.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "tools/demo_server/request_log.h"
#include "tools/demo_server/response_switches.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace demo {

struct ServerOptions {
  std::string root;
  std::string host = "127.0.0.1";
  int port = 5001;  // 0 picks a free port
  std::string logFile;
  // Decoded path ("/vrk/azq.txt", "/vrk/*" or "*") -> switches.
  std::map<std::string, ResponseSwitches> rules;
};

class DemoServer {
 public:
  DemoServer();
  ~DemoServer();
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  // Checks the options and binds the listening socket. On failure returns
  // false and explains why in `error`.
  bool bind(const ServerOptions& options, std::string& error);
  int port() const { return port_; }
  // Serves until stop() is called from another thread.
  bool run();
  void stop();

 private:
  struct Plan;
  // A rule and how many requests of each path it has seen.
  struct Rule {
    ResponseSwitches switches;
    std::map<std::string, uint64_t> requestsByPath;
  };
  void registerRoutes();
  void serveFile(const httplib::Request& req, httplib::Response& res);
  void serveControl(const httplib::Request& req, httplib::Response& res);
  bool makePlan(const httplib::Request& req, Plan& plan);
  void planContent(const httplib::Request& req, Plan& plan);
  // The body and its version; false when there is none (404, 403).
  bool planBody(const httplib::Request& req, Plan& plan);
  // Answers a Range (206 or 416), unless its If-Range names another version.
  void planRange(const httplib::Request& req, Plan& plan);
  void drawFlakyReset(const httplib::Request& req, Plan& plan);
  void sendWithLibrary(const Plan& plan, bool head, httplib::Response& res);
  void sendRaw(const httplib::Request& req, const Plan& plan, bool head, httplib::Response& res);
  // Counts the request against the rule that applies to `path` and returns
  // the switches that hold for it, its number under that rule, and whether
  // it gets the other version of the content (changeafter).
  ResponseSwitches switchesForRequest(const std::string& path, uint64_t& requestNumber, bool& changed);
  void setRule(const std::string& path, const ResponseSwitches& switches);
  // Adds body bytes that went out on a connection to the path's count.
  void countSent(const std::string& path, uint64_t bytes);
  std::string sentText();  // "BYTES PATH" per path, in path order
  bool sleepUnlessStopping(uint64_t milliseconds);
  bool sleepUntil(std::chrono::steady_clock::time_point end);
  // Sends body bytes up to `limit`, paced and paused as the switches say.
  // False when the client left, a send failed or the server stops.
  bool sendBody(int sock, const Plan& plan, uint64_t limit, bool chunked);
  // Sends nothing for `milliseconds` (kStallForever: no end). False when the
  // client hung up meanwhile or the server stops.
  bool pause(int sock, uint64_t milliseconds);

  std::unique_ptr<httplib::Server> http_;
  std::string rootRealPath_;
  int port_ = 0;
  RequestLog log_;
  std::mutex rulesMutex_;
  std::map<std::string, Rule> rules_;
  // Body bytes handed to the connections, per path: what a download cost
  // the server, probes and retries included.
  std::mutex sentMutex_;
  std::map<std::string, uint64_t> sentByPath_;
  std::atomic<bool> stopping_{false};
  // How often the rules were cleared: a stall=forever ends at the next.
  std::atomic<uint64_t> clears_{0};
};

// Parses "PATH=SWITCHES" as given to --rule; PATH is percent-decoded and is
// an exact path, a prefix ending in '*' or "*".
bool parseRuleArgument(const std::string& argument, std::string& path, ResponseSwitches& switches,
                       std::string& error);

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const std::string& host);

}  // namespace demo
