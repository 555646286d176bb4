#include <windows.h>

#include "runtime/process/answering_wait.h"
#include "runtime/process/app_runtime.h"

namespace runtime {

namespace {
int g_liveWindows = 0;

// A quit request that processEvents took off the queue, kept for the
// message loop that owns it.
bool g_quitKept = false;
int g_quitCode = 0;
}  // namespace

void endProcessNow(int code) {
  // A worker may still be blocked inside WinInet (a call given up). Exiting
  // ends that thread first and then runs every library's detach code, where
  // WinInet can wait forever for what the thread held; the exit routines
  // have run and nothing is left to flush, so the process just ends.
  if (jobsStillRunning()) TerminateProcess(GetCurrentProcess(), UINT(code));
  ExitProcess(UINT(code));
}

void processEvents() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Posted again at once, it would come back before the paint messages:
      // a wait that dispatches would spin on it without ever painting. The
      // message loop posts it again once it has control.
      g_quitKept = true;
      g_quitCode = int(msg.wParam);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void noteWindowCreated() { ++g_liveWindows; }

void noteWindowDestroyed() {
  if (g_liveWindows > 0 && --g_liveWindows == 0) PostQuitMessage(0);
}

int runMessageLoop() {
  MSG msg;
  for (;;) {
    if (g_quitKept) {
      g_quitKept = false;
      PostQuitMessage(g_quitCode);
    }
    if (g_liveWindows <= 0 || GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // No window left: the same exit processing as an explicit exit.
  runExitRoutines();
  return 0;
}

}  // namespace runtime
