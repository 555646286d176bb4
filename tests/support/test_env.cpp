/*
 * Talks to the test server's /__control paths over plain HTTP and makes and removes scratch
 * folders. Settings come from environment variables, which fall back to defaults when unset or
 * empty. Each request goes through testServerUrl, so all of them reach the same host.
 */
#include "tests/support/test_env.h"

#include <cstdlib>
#include <filesystem>
#include <random>

#include "manifest/server_paths.h"
#include "runtime/text/codepage.h"
#include "runtime/net/http.h"
#include "runtime/net/http_read.h"
#include "runtime/process/answering_wait.h"

namespace fs = std::filesystem;

namespace {

std::string env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

std::string urlEncode(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Letters, digits and - _ . / stay as they are, and every other byte becomes %XX, so a space
    // gives %20.
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string get(const std::string& path) {
  Bytes body = runtime::http::readWhole(testServerUrl(path));
  return std::string(body.begin(), body.end());
}

}  // namespace

std::string testServerHost() {
  std::string hostPort = env("INSTALLER_TEST_SERVER", "127.0.0.1:5001");
  return hostPort.substr(0, hostPort.find(':'));
}

std::string testServerUrl(const std::string& path) { return manifest::serverUrl(testServerHost(), path); }

std::string testSiteDir() { return env("INSTALLER_TEST_SITE", ""); }

bool setServerRule(const std::string& path, const std::string& switches) {
  if (switches.empty()) {
    get("/__control/clear");
    return true;
  }
  int status = 0;
  runtime::http::readWhole(
      testServerUrl("/__control/rule?path=" + urlEncode(path) + "&switches=" + urlEncode(switches)), &status);
  return status == 200;
}

bool allHandlesClosedWithin(uint32_t ms) {
  constexpr uint32_t kStepMs = 50;
  // Each pause advances waited by 50, so ms = 120 allows at most three pauses (at waited 0, 50 and
  // 100).
  for (uint32_t waited = 0; runtime::http::liveHandles() != 0 && waited < ms; waited += kStepMs)
    runtime::pauseWhileAnswering(kStepMs);
  return runtime::http::liveHandles() == 0;
}

std::string serverLog() { return get("/__control/log"); }

void clearServerLog() { get("/__control/log/clear"); }

ScratchDir::ScratchDir(const std::string& tag) {
  // A random suffix keeps two scratch folders with the same tag apart.
  fs::path p = fs::temp_directory_path() / (tag + "-" + std::to_string(std::random_device()()));
  fs::create_directories(p);
  path_ = runtime::utf8ToText(p.u8string());
  while (!path_.empty() && (path_.back() == '\\' || path_.back() == '/')) path_.pop_back();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(fs::u8path(runtime::textToUtf8(path_)), ec);
}
