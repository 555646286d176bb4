#include "runtime/crypto/crypto.h"

#include <cstring>

namespace runtime::crypto {

namespace {

constexpr uint8_t kSequenceTag = 0x30;
constexpr uint8_t kIntegerTag = 0x02;
constexpr size_t kNumberSize = 32;

// Reads one canonical INTEGER at *at into a 32-byte big-endian slot.
bool readNumber(const uint8_t* der, size_t end, size_t* at, uint8_t* slot) {
  if (end - *at < 2 || der[*at] != kIntegerTag) return false;
  const size_t length = der[*at + 1];
  // Long-form lengths are never needed here: canonical DER uses the short one.
  if (length == 0 || length >= 0x80 || end - *at - 2 < length) return false;
  const uint8_t* content = der + *at + 2;
  if (content[0] & 0x80) return false;  // negative
  // A leading zero is only there to keep a high bit from reading as a sign.
  if (length > 1 && content[0] == 0 && !(content[1] & 0x80)) return false;
  const uint8_t* digits = content;
  size_t count = length;
  if (count > 1 && digits[0] == 0) {
    ++digits;
    --count;
  }
  if (count > kNumberSize) return false;  // far beyond the curve's order
  std::memset(slot, 0, kNumberSize);
  std::memcpy(slot + kNumberSize - count, digits, count);
  *at += 2 + length;
  return true;
}

}  // namespace

bool p256SignatureFromDer(const uint8_t* der, size_t size, P256Signature* out) {
  if (size < 2 || size > kMaxP256DerSize || der[0] != kSequenceTag) return false;
  if (der[1] >= 0x80 || size_t(der[1]) != size - 2) return false;
  P256Signature rs;
  size_t at = 2;
  if (!readNumber(der, size, &at, rs.data()) || !readNumber(der, size, &at, rs.data() + kNumberSize))
    return false;
  if (at != size) return false;
  *out = rs;
  return true;
}

Sha256::Sha256() { restart(); }
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

bool Sha256::finish(Sha256Digest* out) {
  if (!ok()) return false;
  Sha256Digest digest;
  const bool done = finishNative(&digest);
  restart();
  if (!done) return false;
  *out = digest;
  return true;
}

bool sha256(const void* data, size_t size, Sha256Digest* out) {
  Sha256 hash;
  hash.update(data, size);
  return hash.finish(out);
}

SignatureCheck verifyP256Message(const P256PublicKey& key, const void* message, size_t size,
                                 const P256Signature& signature) {
  Sha256Digest digest;
  if (!sha256(message, size, &digest)) return SignatureCheck::CannotCheck;
  return verifyP256(key, digest, signature);
}

}  // namespace runtime::crypto
