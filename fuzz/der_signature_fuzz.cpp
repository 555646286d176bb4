// Unpacks any input as a DER signature. What is taken must be the one
// canonical encoding of the two numbers it gave, and the canonical encoding
// of the input's first 64 bytes read as two numbers must always be taken.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/crypto/crypto.h"

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "der_signature_fuzz: %s\n", what);
    std::abort();
  }
}

// The canonical INTEGER of a 32-byte big-endian number.
void appendInteger(std::vector<uint8_t>* out, const uint8_t* number) {
  size_t skip = 0;
  while (skip < 31 && number[skip] == 0) ++skip;
  const bool pad = number[skip] & 0x80;
  out->push_back(0x02);
  out->push_back(uint8_t(32 - skip + pad));
  if (pad) out->push_back(0);
  out->insert(out->end(), number + skip, number + 32);
}

std::vector<uint8_t> canonical(const runtime::crypto::P256Signature& rs) {
  std::vector<uint8_t> body;
  appendInteger(&body, rs.data());
  appendInteger(&body, rs.data() + 32);
  std::vector<uint8_t> der = {0x30, uint8_t(body.size())};
  der.insert(der.end(), body.begin(), body.end());
  return der;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runtime::crypto::P256Signature rs{};
  if (runtime::crypto::p256SignatureFromDer(data, size, &rs)) {
    const std::vector<uint8_t> der = canonical(rs);
    check(der.size() == size && std::memcmp(der.data(), data, size) == 0, "a non-canonical encoding was taken");
  }
  if (size >= 64) {
    std::memcpy(rs.data(), data, 64);
    const std::vector<uint8_t> der = canonical(rs);
    runtime::crypto::P256Signature back{};
    check(runtime::crypto::p256SignatureFromDer(der.data(), der.size(), &back) && back == rs,
          "a canonical encoding was refused or misread");
  }
  return 0;
}
