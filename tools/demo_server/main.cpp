// demo-server --root DIR [--host 127.0.0.1] [--port 5001] [--log FILE] [--rule 'PATH=SWITCHES']...
// (--help lists the switches)
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "tools/demo_server/demo_server.h"

namespace {

// Each option takes exactly one value, consumed with the ++i below, so a lone flag such as
// "--rule" at the end is an error, never a switch. A later --rule for the same path replaces the
// earlier one. --help ends the process at once, even after other options.
const char kUsage[] =
    "usage: demo-server --root DIR [--host 127.0.0.1] [--port 5001] [--log FILE]\n"
    "                   [--rule 'PATH=SWITCHES']...\n"
    "Serves DIR over HTTP/1.1 on a loopback address; port 0 picks a free port.\n"
    "While it runs: GET /__control/rule?path=PATH&switches=SWITCHES sets a rule\n"
    "(empty SWITCHES drop it), /__control/clear drops every rule (and ends the\n"
    "stall=forever waits), /__control/log\n"
    "gives the request log, /__control/sent the body bytes sent per path\n"
    "(\"BYTES PATH\" lines) and /__control/log/clear empties both.\n";

void printUsage(FILE* out) {
  fputs(kUsage, out);
  fputs(demo::kSwitchHelp, out);
}

// strtol sets `end` past the last digit it read, so trailing text fails: "80x" leaves end on 'x'
// and is rejected. Empty text and values outside 0..65535 fail too. "0" is accepted and means a
// free port.
bool parsePort(const std::string& text, int& port) {
  char* end = nullptr;
  long value = strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

bool parseArguments(int argc, char** argv, demo::ServerOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help" || name == "-h") {
      printUsage(stdout);
      exit(0);
    }
    if (i + 1 >= argc) {
      // The message depends on whether the stray word looks like an option: a trailing "--port"
      // gives "--port needs a value", a trailing "foo" gives "unexpected argument 'foo'".
      error = name.rfind("--", 0) == 0 ? name + " needs a value" : "unexpected argument '" + name + "'";
      return false;
    }
    std::string value = argv[++i];
    if (name == "--root") {
      options.root = value;
    } else if (name == "--host") {
      options.host = value;
    } else if (name == "--port") {
      if (!parsePort(value, options.port)) {
        error = "bad port '" + value + "'";
        return false;
      }
    } else if (name == "--log") {
      options.logFile = value;
    } else if (name == "--rule") {
      std::string path;
      demo::ResponseSwitches switches;
      if (!demo::parseRuleArgument(value, path, switches, error)) return false;
      options.rules[path] = switches;
    } else {
      error = "unknown option '" + name + "'";
      return false;
    }
  }
  if (options.root.empty()) {
    error = "--root DIR is required";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  demo::ServerOptions options;
  std::string error;
  if (!parseArguments(argc, argv, options, error)) {
    fprintf(stderr, "demo-server: %s\n", error.c_str());
    printUsage(stderr);
    // Exit code 2 marks a usage error; a failed bind below returns 1.
    return 2;
  }

  // Signals are taken by one waiting thread, not by a handler that would
  // interrupt a worker; every thread started later inherits this mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // With SIGPIPE ignored, writing to a connection the client has dropped fails with an error
  // instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  demo::DemoServer server;
  if (!server.bind(options, error)) {
    fprintf(stderr, "demo-server: %s\n", error.c_str());
    return 1;
  }
  std::atomic<bool> finished{false};
  // The thread holds its own copy of the mask; sigwait returns only for SIGINT or SIGTERM, which
  // are blocked everywhere else.
  std::thread([&server, &finished, stopSignals] {
    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    // Connections kept alive by idle clients hold the workers for their
    // keep-alive time; do not make the caller wait for that.
    for (int i = 0; i < 50 && !finished; ++i) usleep(20000);
    if (!finished) {
      printf("demo-server: stopped\n");
      fflush(stdout);
      _exit(0);
    }
  }).detach();

  printf("demo-server: serving %s on http://%s:%d/\n", options.root.c_str(), options.host.c_str(),
         server.port());
  fflush(stdout);
  bool ok = server.run();
  // This tells the signal thread that main is already shutting down, so it must not call _exit.
  finished = true;
  printf("demo-server: stopped\n");
  return ok ? 0 : 1;
}
