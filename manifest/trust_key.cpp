/*
 * Chooses the key that lists are checked with. Once a test has set an override it takes
 * precedence, and a null override means no key; otherwise builtInTrustKey is used.
 */
#include "manifest/trust_key.h"

namespace manifest {

namespace {

struct TestOverride {
  bool active = false;
  runtime::crypto::P256PublicKey key{};
  bool hasKey = false;
};

TestOverride& testOverride() {
  static TestOverride value;
  return value;
}

}  // namespace

const runtime::crypto::P256PublicKey* trustKey() {
  const TestOverride& test = testOverride();
  if (test.active) return test.hasKey ? &test.key : nullptr;
  return builtInTrustKey();
}

void setTrustKeyForTesting(const runtime::crypto::P256PublicKey* key) {
  TestOverride& test = testOverride();
  test.active = true;
  test.hasKey = key != nullptr;
  if (key) test.key = *key;
}

// Restores the inactive state, so trustKey falls back to builtInTrustKey.
void resetTrustKeyForTesting() { testOverride() = TestOverride{}; }

}  // namespace manifest
