/*
 * Fills a table of CNG function pointers from the system's bcrypt.dll on the first call to
 * bcrypt(), and hands out that table only if every entry resolved.
 */
#include "runtime/crypto/bcrypt_api_win.h"

#include "runtime/process/system_library_win.h"

namespace runtime::crypto {

namespace {

// Stores the named export in *slot, cast to the slot's function type; false when the export is
// missing.
template <typename Fn>
bool resolve(HMODULE module, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *slot != nullptr;
}

bool load(BCryptApi* api) {
  const HMODULE m = runtime::loadSystemLibrary(L"bcrypt.dll");
  if (!m) return false;
  return resolve(m, "BCryptOpenAlgorithmProvider", &api->BCryptOpenAlgorithmProvider) &&
         resolve(m, "BCryptCloseAlgorithmProvider", &api->BCryptCloseAlgorithmProvider) &&
         resolve(m, "BCryptCreateHash", &api->BCryptCreateHash) &&
         resolve(m, "BCryptHashData", &api->BCryptHashData) &&
         resolve(m, "BCryptFinishHash", &api->BCryptFinishHash) &&
         resolve(m, "BCryptDestroyHash", &api->BCryptDestroyHash) &&
         resolve(m, "BCryptImportKeyPair", &api->BCryptImportKeyPair) &&
         resolve(m, "BCryptDestroyKey", &api->BCryptDestroyKey) &&
         resolve(m, "BCryptVerifySignature", &api->BCryptVerifySignature);
}

}  // namespace

const BCryptApi* bcrypt() {
  static BCryptApi api = {};
  // The static initializer runs load once, even with concurrent first calls; a failure is
  // remembered and never retried.
  static const bool loaded = load(&api);
  return loaded ? &api : nullptr;
}

}  // namespace runtime::crypto
