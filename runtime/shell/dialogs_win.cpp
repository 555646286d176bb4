#include <windows.h>
#include <shellapi.h>

#include "runtime/shell/dialogs.h"
#include "runtime/text/codepage.h"

namespace runtime {

namespace {

LPCWSTR win(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

}  // namespace

int showSystemMessageBox(void* owner, const Text& text, const Text& caption, unsigned style) {
  if (!owner) style |= MB_SETFOREGROUND;
  // GBK -> UTF-16 with code page 936, NUL-terminated for the wide call.
  const std::u16string wideText = gbkToUtf16(text), wideCaption = gbkToUtf16(caption);
  return MessageBoxW(static_cast<HWND>(owner), win(wideText.c_str()), win(wideCaption.c_str()),
                     style | kMbTaskModal);
}

uint32_t runSystemShellRequest(const ShellRequest& request) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // NOASYNC: a browser reached through DDE or a COM verb has the address
  // before this returns, and the program may end right after.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = win(request.verb);
  info.lpFile = win(request.file);
  info.lpParameters = win(request.parameters);
  info.lpDirectory = win(request.directory);
  info.nShow = request.showCommand;
  if (ShellExecuteExW(&info)) return 0;
  const DWORD error = GetLastError();
  return error != 0 ? error : ERROR_GEN_FAILURE;
}

}  // namespace runtime
