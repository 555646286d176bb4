#include <windows.h>

#include "download/download_platform.h"

namespace download {

uint32_t systemTickCount() { return GetTickCount(); }

void callProgressRoutine(DownloadProgressCallback progress, intptr_t totalText,
                         intptr_t receivedText, intptr_t elapsedMs, intptr_t runText) {
#if defined(_WIN64)
  // The window-procedure call carries its second value as a 32-bit UINT, which
  // would cut a 64-bit text address: call the routine directly.
  progress(totalText, receivedText, elapsedMs, runText);
#else
  // Same shape as a window procedure on 32-bit Windows; the detour through
  // void(*)() keeps the compiler quiet about the (ABI-identical) cast.
  WNDPROC proc = reinterpret_cast<WNDPROC>(reinterpret_cast<void (*)()>(progress));
  CallWindowProcA(proc, reinterpret_cast<HWND>(totalText), UINT(receivedText),
                  WPARAM(elapsedMs), LPARAM(runText));
#endif
}

}  // namespace download
