// Prints the key the program holds: "key " and X||Y in hex, or "key none".
#include <cstdio>

#include "manifest/trust_key.h"

int main() {
  const runtime::crypto::P256PublicKey* key = manifest::trustKey();
  std::printf("key ");
  if (!key) {
    std::printf("none\n");
    return 0;
  }
  for (uint8_t byte : *key) std::printf("%02x", byte);
  std::printf("\n");
  return 0;
}
