// The CNG entry points the program uses, taken from the system's bcrypt.dll
// on first use. Like WinInet it is loaded from the system folder rather than
// imported: the loader would resolve an import before the program could stop
// a planted bcrypt.dll beside it from being loaded.
#pragma once

#include <windows.h>
#include <bcrypt.h>

namespace runtime::crypto {

struct BCryptApi {
  decltype(&::BCryptOpenAlgorithmProvider) BCryptOpenAlgorithmProvider;
  decltype(&::BCryptCloseAlgorithmProvider) BCryptCloseAlgorithmProvider;
  decltype(&::BCryptCreateHash) BCryptCreateHash;
  decltype(&::BCryptHashData) BCryptHashData;
  decltype(&::BCryptFinishHash) BCryptFinishHash;
  decltype(&::BCryptDestroyHash) BCryptDestroyHash;
  decltype(&::BCryptImportKeyPair) BCryptImportKeyPair;
  decltype(&::BCryptDestroyKey) BCryptDestroyKey;
  decltype(&::BCryptVerifySignature) BCryptVerifySignature;
};

// The loaded entry points, or nullptr when the system's bcrypt.dll cannot be
// loaded or lacks one of them. Loaded once; the library stays until the
// process ends.
const BCryptApi* bcrypt();

}  // namespace runtime::crypto
