// The signature sweep written when the tests are built
// (tests/crypto_oracle/signature_cases.py): good and bad ECDSA P-256
// signatures and signed lists, each with openssl's verdict.
#pragma once

#include <string>
#include <vector>

#include "runtime/crypto/crypto.h"
#include "runtime/text/text.h"

struct SignatureCase {
  std::string kind;     // "sig" or "list"
  std::string name;
  bool opensslGood = false;
  runtime::crypto::P256PublicKey key{};
  Bytes message;
  Bytes signature;      // DER, as found (maybe not DER at all)
  std::string outcome;  // list cases: "ok" or the name of the refusal
};

// Every case, in file order; empty when the file cannot be read.
std::vector<SignatureCase> readSignatureCases();

// The folder the build writes the crypto cases to (INSTALLER_BINARY_DIR/crypto-cases).
std::string cryptoCasesDir();

// Hex digits to bytes; "-" is no bytes.
Bytes bytesFromHex(const std::string& hex);
