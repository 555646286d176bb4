// The install's five fetches on a flaky network: every response has a 50 %
// chance of being reset at a random byte for the first two requests of each
// path (demo-server rule "*=flaky=50,first=2,seed=S", a new seed per run).
// Our download sequence (three transfers with retries, two library reads
// with retries) against curl with its own retries and resume
// (--retry 3 --retry-all-errors -C -), same server, same faults, same run.
//
//   flaky_bench BASE_URL SITE_DIR WORK_DIR RUNS
//
// Reports the share of complete runs, the bytes fetched over the bytes
// needed (the HTTP layer's count of body bytes handed to the program, so a
// length probe's unread body is not counted) and the wall time beside a
// clean run.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "download/download_retry.h"
#include "download/download_task.h"
#include "manifest/server_paths.h"
#include "runtime/net/http.h"
#include "runtime/net/http_read.h"

using download::DownloadResult;
using download::DownloadTask;
using download::downloadWithRetries;
using download::fetchWholeWithRetries;

namespace {

struct File {
  const char* path;
  bool library;  // read whole, not transferred
};

const File kFiles[] = {
    {manifest::kHeadArchivePath, false},   {manifest::kCurlLibraryPath, true},
    {manifest::kSocketLibraryPath, true},  {manifest::kBeautyArchivePath, false},
    {"/vrk/exe/zcx/PP_z.exe", false},
};

std::string g_base, g_site, g_work;

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The switches percent-encoded for the query string.
std::string encoded(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '=') out += "%3D";
    else if (c == ',') out += "%2C";
    else out += c;
  }
  return out;
}

bool setRule(const std::string& switches) {
  int status = 0;
  const std::string url = switches.empty()
                              ? g_base + "/__control/clear"
                              : g_base + "/__control/rule?path=*&switches=" + encoded(switches);
  runtime::http::readWhole(url, &status);
  return status == 200;
}

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

intptr_t noProgress(intptr_t, intptr_t, intptr_t, intptr_t) { return 0; }

struct Run {
  bool complete = true;
  uint64_t fetched = 0;
  double ms = 0;
};

// Our sequence: each file whole and equal to the site's, or the run fails.
Run ours() {
  Run run;
  const uint64_t before = runtime::http::bodyBytesRead();
  const double start = nowMs();
  DownloadTask task;
  for (const File& f : kFiles) {
    const std::string local = g_work + "/ours.bin";
    std::remove(local.c_str());
    bool ok = false;
    if (f.library) {
      Bytes body;
      ok = fetchWholeWithRetries(g_base + f.path, body) &&
           std::string(body.begin(), body.end()) == fileBytes(g_site + f.path);
    } else {
      Text message;
      ok = downloadWithRetries(task, g_base + f.path, local, noProgress, message) ==
               DownloadResult::Completed &&
           fileBytes(local) == fileBytes(g_site + f.path);
    }
    run.complete = run.complete && ok;
  }
  run.ms = nowMs() - start;
  run.fetched = runtime::http::bodyBytesRead() - before;
  return run;
}

// curl with retries that resume; it fetches no length probe.
Run curl() {
  Run run;
  const double start = nowMs();
  for (const File& f : kFiles) {
    const std::string local = g_work + "/curl.bin";
    std::remove(local.c_str());
    const std::string command = "curl -s --retry 3 --retry-all-errors -C - -o '" + local + "' '" +
                                g_base + f.path + "' 2>/dev/null";
    const bool ok = std::system(command.c_str()) == 0 && fileBytes(local) == fileBytes(g_site + f.path);
    run.complete = run.complete && ok;
  }
  run.ms = nowMs() - start;
  return run;
}

uint64_t neededBytes() {
  uint64_t total = 0;
  for (const File& f : kFiles) total += fileBytes(g_site + f.path).size();
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: flaky_bench BASE_URL SITE_DIR WORK_DIR RUNS\n");
    return 2;
  }
  g_base = argv[1];
  g_site = argv[2];
  g_work = argv[3];
  const int runs = std::atoi(argv[4]);
  const uint64_t needed = neededBytes();

  setRule("");
  const Run cleanOurs = ours();
  const Run cleanCurl = curl();
  std::printf("clean run: ours %.0f ms (complete %d, fetched/needed %.3f), curl %.0f ms, ratio %.2f\n",
              cleanOurs.ms, cleanOurs.complete, double(cleanOurs.fetched) / double(needed),
              cleanCurl.ms, cleanOurs.ms / cleanCurl.ms);

  int oursComplete = 0, curlComplete = 0;
  uint64_t oursFetched = 0;
  double oursMs = 0, curlMs = 0;
  for (int seed = 1; seed <= runs; ++seed) {
    if (!setRule("flaky=50,first=2,seed=" + std::to_string(seed))) {
      std::fprintf(stderr, "the server refused the flaky rule\n");
      return 1;
    }
    const Run o = ours();
    setRule("flaky=50,first=2,seed=" + std::to_string(seed));
    const Run c = curl();
    oursComplete += o.complete;
    curlComplete += c.complete;
    oursFetched += o.fetched;
    oursMs += o.ms;
    curlMs += c.ms;
    std::printf("  seed %2d: ours %s %.0f ms fetched/needed %.4f | curl %s %.0f ms\n", seed,
                o.complete ? "complete  " : "INCOMPLETE", o.ms, double(o.fetched) / double(needed),
                c.complete ? "complete  " : "INCOMPLETE", c.ms);
  }
  setRule("");
  std::printf("flaky (%d runs, %llu bytes needed per run):\n", runs, (unsigned long long)needed);
  std::printf("  complete: ours %d/%d (%.0f %%), curl --retry 3 -C - %d/%d (%.0f %%)\n", oursComplete,
              runs, 100.0 * oursComplete / runs, curlComplete, runs, 100.0 * curlComplete / runs);
  std::printf("  bytes fetched / needed: ours %.4f (goal <= 1.10)\n",
              double(oursFetched) / double(needed) / runs);
  std::printf("  mean wall time: ours %.0f ms (clean %.0f ms, x%.2f), curl %.0f ms (clean %.0f ms)\n",
              oursMs / runs, cleanOurs.ms, oursMs / runs / cleanOurs.ms, curlMs / runs, cleanCurl.ms);
  return oursComplete == runs ? 0 : 1;
}
