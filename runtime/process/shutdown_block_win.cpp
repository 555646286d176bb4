#include <windows.h>

#include "runtime/process/shutdown_block.h"
#include "runtime/text/codepage.h"

namespace runtime {

namespace {

// The reason calls came with Windows Vista; they are looked up in user32,
// which every window program has loaded, so a Windows without them (or a
// Wine that only stubs them) still runs the install.
using ReasonCreate = BOOL(WINAPI*)(HWND, LPCWSTR);
using ReasonDestroy = BOOL(WINAPI*)(HWND);

template <typename Call>
Call user32Call(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

// The window whose procedure we stand before, and its own procedure; one
// block at a time (the install runs once), counted so that a nested one
// changes nothing.
HWND g_window = nullptr;
WNDPROC g_windowProc = nullptr;
int g_blocks = 0;

LRESULT CALLBACK refusingEndOfSession(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  // FALSE: the session must not end now. Windows then lists the program
  // with its reason and lets the user decide.
  if (message == WM_QUERYENDSESSION && g_blocks > 0) return FALSE;
  return CallWindowProcW(g_windowProc, window, message, wp, lp);
}

}  // namespace

ShutdownBlock::ShutdownBlock(void* window, const Text& reason) : window_(window) {
  HWND hwnd = static_cast<HWND>(window_);
  if (!hwnd || !IsWindow(hwnd)) {
    window_ = nullptr;
    return;
  }
  if (g_blocks++ > 0) return;
  if (auto create = user32Call<ReasonCreate>("ShutdownBlockReasonCreate")) {
    const std::u16string text = gbkToUtf16(reason);
    create(hwnd, reinterpret_cast<LPCWSTR>(text.c_str()));
  }
  if (g_window != hwnd) {
    g_window = hwnd;
    g_windowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&refusingEndOfSession)));
  }
}

ShutdownBlock::~ShutdownBlock() {
  HWND hwnd = static_cast<HWND>(window_);
  if (!hwnd || --g_blocks > 0) return;
  if (auto destroy = user32Call<ReasonDestroy>("ShutdownBlockReasonDestroy")) destroy(hwnd);
  if (hwnd != g_window) return;
  // Only our own procedure is taken out: one set on top of it since stays,
  // and ours then passes everything through.
  const bool ours = GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&refusingEndOfSession);
  if (IsWindow(hwnd) && !ours) return;
  if (IsWindow(hwnd)) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_windowProc));
  g_window = nullptr;
  g_windowProc = nullptr;
}

}  // namespace runtime
