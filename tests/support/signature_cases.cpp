/*
 * Reads the signature sweep with one case per line and whitespace between fields. Hex fields
 * become bytes, and the key becomes a fixed-size point.
 */
#include "tests/support/signature_cases.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string cryptoCasesDir() {
  const char* dir = std::getenv("INSTALLER_BINARY_DIR");
  return std::string(dir && *dir ? dir : ".") + "/crypto-cases";
}

Bytes bytesFromHex(const std::string& hex) {
  Bytes out;
  if (hex == "-") return out;
  // Digits are taken in pairs, and an odd last digit is dropped, so "abc" gives the single byte
  // 0xab.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<SignatureCase> readSignatureCases() {
  std::vector<SignatureCase> cases;
  std::ifstream in(cryptoCasesDir() + "/signatures.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    SignatureCase c;
    std::string verdict, key, message, signature;
    fields >> c.kind >> c.name >> verdict >> key >> message >> signature >> c.outcome;
    c.opensslGood = verdict == "good";
    const Bytes point = bytesFromHex(key);
    // A key field of any other length, including "-", leaves the point all zero.
    if (point.size() == c.key.size()) std::copy(point.begin(), point.end(), c.key.begin());
    c.message = bytesFromHex(message);
    c.signature = bytesFromHex(signature);
    cases.push_back(std::move(c));
  }
  return cases;
}
