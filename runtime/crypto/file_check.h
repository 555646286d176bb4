// The check of one downloaded file against the size and SHA-256 it must
// have, made while its body is written: the download hands over each piece
// it wrote, and at the end the check says whether the file is the one that
// was expected. A retried download that continues a file hands over only
// the new bytes; the check then re-reads the file's first bytes if its own
// digest does not already stand exactly there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/crypto/crypto.h"
#include "runtime/fs/files.h"

namespace runtime::crypto {

enum class FileCheckResult {
  Match,        // size and digest are the expected ones
  WrongSize,    // more or fewer bytes than expected
  WrongDigest,  // the right size, other bytes
  CannotCheck   // the system gave no SHA-256
};

class FileCheck {
 public:
  FileCheck(uint64_t expectedSize, const Sha256Digest& expectedDigest);

  // The file is written from its first byte again.
  void startOver();
  // The next pieces go after the first offset bytes of file, which are
  // already written there. False when those bytes cannot be read back; the
  // check has then started over, and so must the file.
  bool continueFrom(uint64_t offset, const Path& file);
  // A piece of the body, as it was written.
  void add(const void* data, size_t size);

  // More bytes than the file may have arrived already: no need to fetch the rest.
  bool overrun() const { return seen_ > expectedSize_; }
  uint64_t bytesSeen() const { return seen_; }
  uint64_t expectedSize() const { return expectedSize_; }

  // The verdict on everything handed over since the last start. The check
  // then starts over.
  FileCheckResult finish();

 private:
  bool rehashPrefix(uint64_t offset, const Path& file);

  uint64_t expectedSize_;
  Sha256Digest expectedDigest_;
  Sha256 hash_;
  uint64_t seen_ = 0;
};

}  // namespace runtime::crypto
