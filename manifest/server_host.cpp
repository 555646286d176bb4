/*
 * Returns the server host. A non-empty host set through setServerHostForTesting takes precedence;
 * otherwise the built-in cipher bytes are RC4-deciphered with the built-in key on each call.
 */
#include "manifest/server_host.h"

#include "manifest/server_host_cipher.h"
#include "runtime/text/rc4.h"

namespace manifest {

namespace {
Text g_testHost;
}

Text decipherServerHost() {
  if (!g_testHost.empty()) return g_testHost;
  const Bytes cipher(kServerHostCipher, kServerHostCipher + sizeof kServerHostCipher);
  return runtime::rc4DecipherText(cipher, Text(kServerHostKey, sizeof kServerHostKey - 1));
}

void setServerHostForTesting(const Text& host) { g_testHost = host; }

}  // namespace manifest
