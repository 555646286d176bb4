// Hashing throughput: the file check a keyed install runs on each product
// file (the system's SHA-256, fed in the transfer's 10240-byte pieces as the
// file is written; here read back from the page cache) beside sha256sum on
// the same files, measured in the same run: the best of five rounds each,
// per file and in all. Both digests must agree. The Windows build (CNG,
// under Wine) has no sha256sum beside it: it prints its own figures.
//
//   sha256_bench FILE...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "download/download_task.h"
#include "runtime/crypto/file_check.h"
#include "runtime/fs/files.h"
#include "runtime/text/codepage.h"

namespace {

constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string hex(const runtime::crypto::Sha256Digest& digest) {
  std::string out;
  char two[3];
  for (uint8_t b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// Our hashing of one file, as the transfer feeds it; the digest to *digest.
bool hashFile(const std::string& path, runtime::crypto::Sha256Digest* digest, uint64_t* size) {
  runtime::File file = runtime::openFile(runtime::gbkToUtf16(path), runtime::OpenMode::Read);
  if (!file.isOpen()) return false;
  *size = file.size();
  runtime::crypto::Sha256 hash;
  std::vector<uint8_t> piece(download::kDownloadChunkSize);
  for (uint64_t at = 0; at < *size;) {
    const size_t got = file.readAt(at, piece.data(), piece.size());
    if (got == 0) return false;
    hash.update(piece.data(), got);
    at += got;
  }
  return hash.finish(digest);
}

#ifndef _WIN32
// sha256sum's digest of the file, and its time.
std::string sha256sum(const std::string& path, double* seconds) {
  const std::string command = "sha256sum '" + path + "'";
  const Clock::time_point start = Clock::now();
  FILE* out = popen(command.c_str(), "r");
  if (!out) return "";
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, out) != nullptr;
  const int status = pclose(out);
  *seconds = secondsSince(start);
  return read && status == 0 ? std::string(line, 64) : "";
}
#else
std::string sha256sum(const std::string&, double* seconds) {
  *seconds = 0;
  return "";
}
#endif

constexpr bool kHasPeer =
#ifdef _WIN32
    false;
#else
    true;
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sha256_bench FILE...\n");
    return 2;
  }
  double oursTotal = 0, theirsTotal = 0;
  uint64_t bytesTotal = 0;
  bool agree = true;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    double ours = 1e9, theirs = 1e9;
    runtime::crypto::Sha256Digest digest{};
    uint64_t size = 0;
    std::string theirDigest;
    for (int round = 0; round < kRounds; ++round) {
      const Clock::time_point start = Clock::now();
      if (!hashFile(path, &digest, &size)) {
        std::fprintf(stderr, "cannot hash %s\n", path.c_str());
        return 1;
      }
      ours = std::min(ours, secondsSince(start));
      double seconds = 0;
      theirDigest = sha256sum(path, &seconds);
      theirs = std::min(theirs, seconds);
    }
    agree = agree && (!kHasPeer || theirDigest == hex(digest));
    oursTotal += ours;
    theirsTotal += theirs;
    bytesTotal += size;
    const double mib = double(size) / (1024.0 * 1024.0);
    if (!kHasPeer) {
      std::printf("  %-40s %9.2f MiB  ours %8.4f s (%7.1f MiB/s)\n", path.substr(path.find_last_of("/\\") + 1).c_str(),
                  mib, ours, mib / ours);
      continue;
    }
    std::printf("  %-40s %9.2f MiB  ours %8.4f s (%7.1f MiB/s)  sha256sum %8.4f s (%7.1f MiB/s)  ratio %.2f\n",
                path.substr(path.find_last_of('/') + 1).c_str(), mib, ours, mib / ours, theirs, mib / theirs,
                ours / theirs);
  }
  const double mib = double(bytesTotal) / (1024.0 * 1024.0);
  if (!kHasPeer) {
    std::printf("all files: %.2f MiB, ours %.3f s (%.1f MiB/s)\n", mib, oursTotal, mib / oursTotal);
    return 0;
  }
  std::printf("all files: %.2f MiB, ours %.3f s (%.1f MiB/s), sha256sum %.3f s (%.1f MiB/s), ratio %.2f; digests %s\n",
              mib, oursTotal, mib / oursTotal, theirsTotal, mib / theirsTotal, oursTotal / theirsTotal,
              agree ? "agree" : "DIFFER");
  return agree ? 0 : 1;
}
