// The WinInet entry points the program uses, taken from the system's
// wininet.dll on first use. A static import would be resolved by the loader
// before the program runs, and so before it can stop a planted wininet.dll
// beside it from being loaded.
#pragma once

#include <windows.h>
#include <wininet.h>

namespace runtime {

struct WinInetApi {
  decltype(&::InternetOpenA) InternetOpenA;
  decltype(&::InternetConnectA) InternetConnectA;
  decltype(&::InternetOpenUrlA) InternetOpenUrlA;
  decltype(&::InternetCrackUrlA) InternetCrackUrlA;
  decltype(&::InternetGetConnectedState) InternetGetConnectedState;
  decltype(&::InternetQueryDataAvailable) InternetQueryDataAvailable;
  decltype(&::InternetReadFile) InternetReadFile;
  decltype(&::InternetCloseHandle) InternetCloseHandle;
  decltype(&::HttpOpenRequestA) HttpOpenRequestA;
  decltype(&::HttpSendRequestA) HttpSendRequestA;
  decltype(&::HttpQueryInfoA) HttpQueryInfoA;
  decltype(&::InternetSetOptionA) InternetSetOptionA;
};

// The loaded entry points, or nullptr when the system's wininet.dll cannot be
// loaded or lacks one of them (then every HTTP call fails like a network
// error). Loaded once; the library stays until the process ends.
const WinInetApi* winInet();

}  // namespace runtime
