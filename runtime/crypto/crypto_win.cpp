// Windows: CNG from the system's bcrypt.dll (loaded, not imported).
#include <cstring>

#include "runtime/crypto/bcrypt_api_win.h"
#include "runtime/crypto/crypto.h"
#include "runtime/handles/scoped_handle.h"

namespace runtime::crypto {

namespace {

constexpr NTSTATUS kSuccess = 0;

// Each traits struct gives ScopedHandle the empty value for its kind of CNG handle and the call
// that frees it. close reports true only when that call returns 0.
struct AlgorithmTraits {
  using Handle = BCRYPT_ALG_HANDLE;
  static Handle invalid() { return nullptr; }
  static bool close(Handle h) { return bcrypt()->BCryptCloseAlgorithmProvider(h, 0) == kSuccess; }
};
struct HashTraits {
  using Handle = BCRYPT_HASH_HANDLE;
  static Handle invalid() { return nullptr; }
  static bool close(Handle h) { return bcrypt()->BCryptDestroyHash(h) == kSuccess; }
};
struct KeyTraits {
  using Handle = BCRYPT_KEY_HANDLE;
  static Handle invalid() { return nullptr; }
  static bool close(Handle h) { return bcrypt()->BCryptDestroyKey(h) == kSuccess; }
};
using ScopedAlgorithm = ScopedHandle<AlgorithmTraits>;
using ScopedHash = ScopedHandle<HashTraits>;
using ScopedKey = ScopedHandle<KeyTraits>;

// When bcrypt() gives no function table, the holder stays empty. When the open fails, release() is
// called on the holder before it is returned.
ScopedAlgorithm openAlgorithm(const wchar_t* name) {
  ScopedAlgorithm algorithm;
  const BCryptApi* api = bcrypt();
  if (api && api->BCryptOpenAlgorithmProvider(algorithm.receive(), name, nullptr, 0) != kSuccess)
    algorithm.release();
  return algorithm;
}

// Each provider is opened once and kept for the life of the process:
// opening one is far dearer than a hash.
BCRYPT_ALG_HANDLE sha256Algorithm() {
  // A function-local static is initialised once, on the first call. A failed open is not retried,
  // so callers test the returned handle for null on every use.
  static const ScopedAlgorithm algorithm = openAlgorithm(BCRYPT_SHA256_ALGORITHM);
  return algorithm.get();
}

BCRYPT_ALG_HANDLE ecdsaP256Algorithm() {
  static const ScopedAlgorithm algorithm = openAlgorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  return algorithm.get();
}

// Builds a BCRYPT_ECCPUBLIC_BLOB: the ECC key header followed by the point's X and then Y, taken
// in that order from the key's bytes.
ScopedKey importKey(const P256PublicKey& key) {
  struct {
    BCRYPT_ECCKEY_BLOB head;
    uint8_t point[64];
  } blob;
  blob.head.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  // cbKey is the length of one coordinate, which is 32 bytes for P-256, so the point is 2 × 32 =
  // 64 bytes.
  blob.head.cbKey = 32;
  std::memcpy(blob.point, key.data(), key.size());
  // Without padding between head and point, sizeof blob is exactly the byte count that is passed
  // to the import.
  static_assert(sizeof blob == sizeof(BCRYPT_ECCKEY_BLOB) + 64, "the blob is the head, then X and Y");
  ScopedKey imported;
  // A missing provider and a refused import both end in an empty key, which verifyP256 reports as
  // CannotCheck.
  const BCRYPT_ALG_HANDLE algorithm = ecdsaP256Algorithm();
  // Refuses a point that is not on the curve.
  if (!algorithm || bcrypt()->BCryptImportKeyPair(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, imported.receive(),
                                                  reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0) != kSuccess)
    imported.release();
  return imported;
}

}  // namespace

// Keeps the CNG hash handle out of the header, which only holds a pointer to Native.
struct Sha256::Native {
  ScopedHash hash;
};

// Defined here because delete needs the complete Native type, and only this file has it.
void Sha256::NativeDeleter::operator()(Native* native) const { delete native; }

// The previous hash is always discarded first, even when the new one cannot be made, and failed_
// is cleared for the new start.
void Sha256::restart() {
  failed_ = false;
  native_.reset();
  const BCRYPT_ALG_HANDLE algorithm = sha256Algorithm();
  if (!algorithm) return;
  ScopedHash hash;
  // No object buffer: CNG keeps the hash's memory itself (Windows 7 on).
  if (bcrypt()->BCryptCreateHash(algorithm, hash.receive(), nullptr, 0, nullptr, 0, 0) != kSuccess) {
    hash.release();
    return;
  }
  native_.reset(new Native{std::move(hash)});
}

void Sha256::update(const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (ok() && size > 0) {
    // CNG takes a ULONG length, so the input goes in pieces of at most 0x40000000 bytes (1 GiB).
    // For example, 3 GiB is fed as three calls.
    const ULONG piece = size > 0x40000000 ? 0x40000000 : ULONG(size);
    // The API takes a non-const PUCHAR, hence the const_cast on input that it only reads.
    if (bcrypt()->BCryptHashData(native_->hash.get(), const_cast<PUCHAR>(bytes), piece, 0) != kSuccess)
      failed_ = true;
    bytes += piece;
    size -= piece;
  }
}

bool Sha256::finishNative(Sha256Digest* digest) {
  // The length passed must equal the SHA-256 output size, which is the size of the digest array.
  return bcrypt()->BCryptFinishHash(native_->hash.get(), digest->data(), ULONG(digest->size()), 0) == kSuccess;
}

SignatureCheck verifyP256(const P256PublicKey& key, const Sha256Digest& digest,
                          const P256Signature& signature) {
  // The key is imported again for each check; only the provider is kept across calls.
  ScopedKey publicKey = importKey(key);
  if (!publicKey) return SignatureCheck::CannotCheck;
  // The copies exist because BCryptVerifySignature takes non-const pointers.
  Sha256Digest hash = digest;
  P256Signature rs = signature;
  // 0 is a good signature; STATUS_INVALID_SIGNATURE (and any refusal of the
  // numbers) a bad one.
  const NTSTATUS status = bcrypt()->BCryptVerifySignature(publicKey.get(), nullptr, hash.data(), ULONG(hash.size()),
                                                          rs.data(), ULONG(rs.size()), 0);
  // Every nonzero status counts as Bad, including errors that are not about the signature itself.
  return status == kSuccess ? SignatureCheck::Good : SignatureCheck::Bad;
}

}  // namespace runtime::crypto
