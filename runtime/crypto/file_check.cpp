/*
 * Keeps a running SHA-256 and a byte count of a downloaded body, and at the end compares them with
 * the expected size and digest. add feeds the hash and the count together. continueFrom either
 * keeps the running digest or rebuilds it by re-reading the file's first bytes in 64 KiB chunks.
 * finish gives the verdict and resets the count for the next file.
 */
#include "runtime/crypto/file_check.h"

#include <vector>

namespace runtime::crypto {

namespace {

constexpr size_t kRereadChunk = 64 * 1024;

}  // namespace

FileCheck::FileCheck(uint64_t expectedSize, const Sha256Digest& expectedDigest)
    : expectedSize_(expectedSize), expectedDigest_(expectedDigest) {}

void FileCheck::startOver() {
  hash_.restart();
  seen_ = 0;
}

bool FileCheck::continueFrom(uint64_t offset, const Path& file) {
  // The digest already covers exactly those bytes: go on from it.
  if (offset == seen_ && hash_.ok()) return true;
  // A digest cannot be wound back, so it is made again from the file.
  startOver();
  // At offset 0 there is no prefix to re-read.
  if (offset == 0) return true;
  if (rehashPrefix(offset, file)) return true;
  // A failed re-read leaves a partial digest, so it is discarded again.
  startOver();
  return false;
}

bool FileCheck::rehashPrefix(uint64_t offset, const Path& file) {
  File in = openFile(file, OpenMode::Read);
  // A file shorter than offset cannot supply the prefix.
  if (!in.isOpen() || in.size() < offset) return false;
  std::vector<uint8_t> buffer(kRereadChunk);
  while (seen_ < offset) {
    const uint64_t left = offset - seen_;
    const size_t want = left < buffer.size() ? size_t(left) : buffer.size();
    const size_t got = in.readAt(seen_, buffer.data(), want);
    if (got != want) return false;
    // add advances seen_ and so ends the loop. For offset 140000, the reads are 65536, 65536 and
    // 8928 bytes.
    add(buffer.data(), got);
  }
  return hash_.ok();
}

void FileCheck::add(const void* data, size_t size) {
  hash_.update(data, size);
  seen_ += size;
}

FileCheckResult FileCheck::finish() {
  Sha256Digest digest;
  const uint64_t seen = seen_;
  const bool hashed = hash_.finish(&digest);
  // The count is cleared before any return, so the next file starts from zero.
  seen_ = 0;
  if (!hashed) {
    hash_.restart();
    return FileCheckResult::CannotCheck;
  }
  // Size is judged before the digest, so a file of the wrong length never reports WrongDigest.
  if (seen != expectedSize_) return FileCheckResult::WrongSize;
  return digest == expectedDigest_ ? FileCheckResult::Match : FileCheckResult::WrongDigest;
}

}  // namespace runtime::crypto
