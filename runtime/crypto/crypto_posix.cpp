// Native build: OpenSSL's libcrypto.
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>

#include "runtime/crypto/crypto.h"
#include "runtime/handles/scoped_handle.h"

namespace runtime::crypto {

namespace {

// Adapts an OpenSSL free function to ScopedHandle: nullptr is the empty handle, and closing calls
// Free and reports success.
template <typename T, void (*Free)(T*)>
struct OpenSslTraits {
  using Handle = T*;
  static Handle invalid() { return nullptr; }
  static bool close(Handle h) {
    Free(h);
    return true;
  }
};
using ScopedKey = ScopedHandle<OpenSslTraits<EVP_PKEY, EVP_PKEY_free>>;
using ScopedKeyContext = ScopedHandle<OpenSslTraits<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using ScopedSignature = ScopedHandle<OpenSslTraits<ECDSA_SIG, ECDSA_SIG_free>>;

// OPENSSL_free is a macro, so this function gives the template a real address to take.
void freeBytes(unsigned char* bytes) { OPENSSL_free(bytes); }
using ScopedBytes = ScopedHandle<OpenSslTraits<unsigned char, freeBytes>>;

// A SubjectPublicKeyInfo for a P-256 point: this fixed head (id-ecPublicKey,
// prime256v1, an uncompressed point), then X and Y.
constexpr uint8_t kP256KeyInfoHead[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                        0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                        0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

ScopedKey importKey(const P256PublicKey& key) {
  uint8_t info[sizeof kP256KeyInfoHead + 64];
  std::memcpy(info, kP256KeyInfoHead, sizeof kP256KeyInfoHead);
  std::memcpy(info + sizeof kP256KeyInfoHead, key.data(), key.size());
  // d2i_PUBKEY advances the pointer it is given, so a copy of the buffer's start is passed.
  const unsigned char* at = info;
  // Refuses a point that is not on the curve.
  return ScopedKey(d2i_PUBKEY(nullptr, &at, long(sizeof info)));
}

// r and s in the DER form libcrypto's check takes.
ScopedBytes derSignature(const P256Signature& signature, int* size) {
  ScopedSignature sig(ECDSA_SIG_new());
  if (!sig) return ScopedBytes();
  BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
  // On success ECDSA_SIG_set0 takes r and s into sig; only on failure must they be freed here, or
  // they would leak.
  if (!r || !s || !ECDSA_SIG_set0(sig.get(), r, s)) {
    BN_free(r);
    BN_free(s);
    return ScopedBytes();
  }
  // Given a null pointer, i2d_ECDSA_SIG allocates the buffer itself; a size of zero or below gives
  // an empty handle, which verifyP256 reports as CannotCheck.
  unsigned char* der = nullptr;
  *size = i2d_ECDSA_SIG(sig.get(), &der);
  return ScopedBytes(*size > 0 ? der : nullptr);
}

}  // namespace

struct Sha256::Native {
  ScopedHandle<OpenSslTraits<EVP_MD_CTX, EVP_MD_CTX_free>> context;
};

void Sha256::NativeDeleter::operator()(Native* native) const { delete native; }

// Reuses an existing context and re-initialises it for SHA-256; if allocation or initialisation
// fails, native_ is dropped so ok() is false and finish() refuses.
void Sha256::restart() {
  failed_ = false;
  if (!native_) native_.reset(new Native);
  if (!native_->context) native_->context.reset(EVP_MD_CTX_new());
  if (!native_->context || EVP_DigestInit_ex(native_->context.get(), EVP_sha256(), nullptr) != 1)
    native_.reset();
}

void Sha256::update(const void* data, size_t size) {
  // An empty update is skipped; a failed one marks the object so the pending finish() fails.
  if (!ok() || size == 0) return;
  if (EVP_DigestUpdate(native_->context.get(), data, size) != 1) failed_ = true;
}

bool Sha256::finishNative(Sha256Digest* digest) {
  unsigned int length = 0;
  // Also requires exactly 32 bytes written, so a short digest is never reported.
  return EVP_DigestFinal_ex(native_->context.get(), digest->data(), &length) == 1 && length == digest->size();
}

SignatureCheck verifyP256(const P256PublicKey& key, const Sha256Digest& digest,
                          const P256Signature& signature) {
  ScopedKey publicKey = importKey(key);
  if (!publicKey) return SignatureCheck::CannotCheck;
  int derSize = 0;
  ScopedBytes der = derSignature(signature, &derSize);
  // The context is made before der is checked; every failure of this setup is CannotCheck, not
  // Bad.
  ScopedKeyContext context(EVP_PKEY_CTX_new(publicKey.get(), nullptr));
  if (!der || !context || EVP_PKEY_verify_init(context.get()) != 1) return SignatureCheck::CannotCheck;
  // 1 is a good signature; 0 a bad one, below 0 numbers it refused to take.
  const int verdict = EVP_PKEY_verify(context.get(), der.get(), size_t(derSize), digest.data(), digest.size());
  // A refusal below 0, such as out-of-range numbers, counts as Bad, not CannotCheck.
  return verdict == 1 ? SignatureCheck::Good : SignatureCheck::Bad;
}

}  // namespace runtime::crypto
