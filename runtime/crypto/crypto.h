// The program's cryptography: SHA-256 and the check of an ECDSA P-256
// signature. Both come from the system's own libraries (CNG from bcrypt.dll
// on Windows, OpenSSL's libcrypto natively); nothing here computes a digest
// or checks a curve point by itself. The only code of our own is the
// unpacking of a DER signature into its two numbers, which is parsing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace runtime::crypto {

using Sha256Digest = std::array<uint8_t, 32>;
// An uncompressed P-256 public point: X, then Y, 32 big-endian bytes each.
using P256PublicKey = std::array<uint8_t, 64>;
// A P-256 signature as its two numbers: r, then s, 32 big-endian bytes each.
using P256Signature = std::array<uint8_t, 64>;

// An incremental SHA-256. A system that cannot give one (no bcrypt.dll)
// leaves ok() false; update() then does nothing and finish() fails, so a
// caller can never mistake "not computed" for a digest.
class Sha256 {
 public:
  struct Native;  // the backend's hash object
  struct NativeDeleter {
    void operator()(Native* native) const;
  };

  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;

  bool ok() const { return native_ != nullptr && !failed_; }
  void update(const void* data, size_t size);
  // The digest of everything given since the start; the object then starts
  // over. False (and *out untouched) when any step failed.
  bool finish(Sha256Digest* out);
  // Forgets everything given so far.
  void restart();

 private:
  // The backend's last step: the digest into *digest.
  bool finishNative(Sha256Digest* digest);

  std::unique_ptr<Native, NativeDeleter> native_;
  bool failed_ = false;
};

// The digest of size bytes at data.
bool sha256(const void* data, size_t size, Sha256Digest* out);

enum class SignatureCheck {
  Good,        // the key signed this digest
  Bad,         // it did not (or the numbers are out of range)
  CannotCheck  // the system's library is missing or refused the key
};

// Checks an ECDSA P-256 signature over a SHA-256 digest.
SignatureCheck verifyP256(const P256PublicKey& key, const Sha256Digest& digest,
                          const P256Signature& signature);
// The same over a whole message, hashed with SHA-256 first.
SignatureCheck verifyP256Message(const P256PublicKey& key, const void* message, size_t size,
                                 const P256Signature& signature);

// The DER form OpenSSL writes (a SEQUENCE of the two INTEGERs r and s),
// unpacked into r and s. Only the canonical encoding is taken: short-form
// lengths, minimal and non-negative integers of at most 32 significant
// bytes, nothing after the sequence. Anything else is false, as OpenSSL's
// own check refuses it.
bool p256SignatureFromDer(const uint8_t* der, size_t size, P256Signature* out);

// The longest canonical DER form of a P-256 signature.
constexpr size_t kMaxP256DerSize = 72;

}  // namespace runtime::crypto
