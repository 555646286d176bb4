// The file check across the ways a download writes a file: in chunks, cut,
// too long, started over, and continued by a retry from bytes already on
// disk (which it then reads back, past its own 64 KiB buffer too).
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "runtime/text/codepage.h"
#include "runtime/crypto/file_check.h"
#include "runtime/fs/files.h"
#include "tests/support/test_env.h"

using namespace runtime::crypto;

namespace {

constexpr size_t kChunk = 10240;

// The fixed seed gives the same 150000 bytes on every run. That is more than two 64 KiB re-read
// buffers (131072 bytes).
Bytes body() {
  std::mt19937 random(25);
  Bytes bytes(150000);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

// Each Download has its own scratch directory and a check that expects this body's size and
// digest.
struct Download {
  const Bytes bytes = body();
  ScratchDir dir{"file-check"};
  runtime::Path file = runtime::gbkToUtf16(dir.path() + "\\body.part");
  FileCheck check{bytes.size(), digestOf(bytes)};

  static Sha256Digest digestOf(const Bytes& data) {
    Sha256Digest digest{};
    sha256(data.data(), data.size(), &digest);
    return digest;
  }
  // Hands bytes [from, to) to the check in the download's chunks.
  void feed(size_t from, size_t to, const Bytes& source) {
    // The last chunk is shorter: 150000 = 14 × 10240 + 6640.
    for (size_t at = from; at < to; at += kChunk) check.add(source.data() + at, std::min(kChunk, to - at));
  }
  void feed(size_t from, size_t to) { feed(from, to, bytes); }
  // The file on disk holds the first n bytes (one of them changed when asked).
  void onDisk(size_t n, bool changed = false) {
    Bytes kept(bytes.begin(), bytes.begin() + n);
    // Flipping one bit keeps the length, so only the digest can tell the difference.
    if (changed) kept[n / 2] ^= 0x40;
    ASSERT_TRUE(runtime::writeWholeFile(file, kept));
  }
};

struct Row {
  const char* name;
  std::function<void(Download&)> steps;
  FileCheckResult result;
};

}  // namespace

TEST(FileCheck, JudgesTheFileAsTheDownloadWroteIt) {
  const Row rows[] = {
      {"whole, in chunks", [](Download& d) { d.feed(0, d.bytes.size()); }, FileCheckResult::Match},
      {"one byte changed",
       [](Download& d) {
         Bytes other = d.bytes;
         // The size stays 150000, so the verdict must be WrongDigest and not WrongSize.
         other[77777] ^= 1;
         d.feed(0, other.size(), other);
       },
       FileCheckResult::WrongDigest},
      {"cut short", [](Download& d) { d.feed(0, d.bytes.size() - 1); }, FileCheckResult::WrongSize},
      {"one byte too many",
       [](Download& d) {
         d.feed(0, d.bytes.size());
         // 150001 bytes have now been seen, which is one over the expected size.
         d.check.add("x", 1);
         EXPECT_TRUE(d.check.overrun());
       },
       FileCheckResult::WrongSize},
      {"started over after a broken try",
       [](Download& d) {
         Bytes other = d.bytes;
         other[10] ^= 1;
         d.feed(0, 30000, other);
         // The 30000 bytes of the broken try must not count toward the digest.
         d.check.startOver();
         d.feed(0, d.bytes.size());
       },
       FileCheckResult::Match},
      {"continued where the check stands (the file is not read)",
       [](Download& d) {
         d.feed(0, 3 * kChunk);
         // The path does not exist, which proves that no file is read when the offset equals
         // bytesSeen.
         EXPECT_TRUE(d.check.continueFrom(3 * kChunk, u"no such file"));
         d.feed(3 * kChunk, d.bytes.size());
       },
       FileCheckResult::Match},
      {"continued from bytes on disk the check never saw",
       [](Download& d) {
         // The check has seen nothing, so 140000 bytes are re-read across the 64 KiB buffer
         // boundary.
         d.onDisk(140000);
         EXPECT_TRUE(d.check.continueFrom(140000, d.file));
         d.feed(140000, d.bytes.size());
       },
       FileCheckResult::Match},
      {"continued after the check saw more than the file kept",
       [](Download& d) {
         // The check has seen 51200 bytes but the file keeps 40960, so the mismatch forces a
         // re-read of 40960 bytes.
         d.feed(0, 5 * kChunk);
         d.onDisk(4 * kChunk);
         EXPECT_TRUE(d.check.continueFrom(4 * kChunk, d.file));
         d.feed(4 * kChunk, d.bytes.size());
       },
       FileCheckResult::Match},
      {"continued from bytes on disk that were changed",
       [](Download& d) {
         d.onDisk(100000, /*changed=*/true);
         // The re-read succeeds even though one byte was changed; only finish notices the change.
         EXPECT_TRUE(d.check.continueFrom(100000, d.file));
         d.feed(100000, d.bytes.size());
       },
       FileCheckResult::WrongDigest},
      {"continued past the end of the file: it must start over",
       [](Download& d) {
         d.onDisk(5000);
         // The file holds 5000 bytes, fewer than 20000, so the call fails and the count drops to
         // 0.
         EXPECT_FALSE(d.check.continueFrom(20000, d.file));
         EXPECT_EQ(d.check.bytesSeen(), 0u);
         d.feed(0, d.bytes.size());
       },
       FileCheckResult::Match},
      {"continued from a file that is gone: it must start over",
       [](Download& d) {
         d.feed(0, 2 * kChunk);
         // No file was written in this row, and 10240 differs from the 20480 bytes seen, so the
         // open is tried and fails.
         EXPECT_FALSE(d.check.continueFrom(kChunk, d.file));
         d.feed(0, d.bytes.size());
       },
       FileCheckResult::Match},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh Download for each row keeps state from leaking between rows.
    Download d;
    row.steps(d);
    EXPECT_EQ(d.check.finish(), row.result);
  }
}

TEST(FileCheck, FinishStartsTheNextFileAfresh) {
  Download d;
  d.feed(0, 1000);
  // finish reset the count, so the second full feed is judged from zero.
  EXPECT_EQ(d.check.finish(), FileCheckResult::WrongSize);
  d.feed(0, d.bytes.size());
  EXPECT_EQ(d.check.finish(), FileCheckResult::Match);
}
