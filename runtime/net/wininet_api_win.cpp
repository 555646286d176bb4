/*
 * Loads the system's wininet.dll on the first call to winInet() and fills one shared table with
 * its entry points by name; winInet() then hands out that table, or nullptr for good.
 */
#include "runtime/net/wininet_api_win.h"

#include "runtime/process/system_library_win.h"

namespace runtime {

namespace {

// The address goes through void* to reach the slot's own function-pointer type; false when the
// library does not export that name.
template <typename Fn>
bool resolve(HMODULE module, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *slot != nullptr;
}

bool load(WinInetApi* api) {
  const HMODULE m = loadSystemLibrary(L"wininet.dll");
  if (!m) return false;
  // The && chain stops at the first missing name and leaves the later slots null, but then the
  // table is never handed out.
  return resolve(m, "InternetOpenA", &api->InternetOpenA) &&
         resolve(m, "InternetConnectA", &api->InternetConnectA) &&
         resolve(m, "InternetOpenUrlA", &api->InternetOpenUrlA) &&
         resolve(m, "InternetCrackUrlA", &api->InternetCrackUrlA) &&
         resolve(m, "InternetGetConnectedState", &api->InternetGetConnectedState) &&
         resolve(m, "InternetQueryDataAvailable", &api->InternetQueryDataAvailable) &&
         resolve(m, "InternetReadFile", &api->InternetReadFile) &&
         resolve(m, "InternetCloseHandle", &api->InternetCloseHandle) &&
         resolve(m, "HttpOpenRequestA", &api->HttpOpenRequestA) &&
         resolve(m, "HttpSendRequestA", &api->HttpSendRequestA) &&
         resolve(m, "HttpQueryInfoA", &api->HttpQueryInfoA) &&
         resolve(m, "InternetSetOptionA", &api->InternetSetOptionA);
}

}  // namespace

const WinInetApi* winInet() {
  static WinInetApi api = {};
  // Local static, so load runs only on the first call, and a failure is never tried again.
  static const bool loaded = load(&api);
  return loaded ? &api : nullptr;
}

}  // namespace runtime
