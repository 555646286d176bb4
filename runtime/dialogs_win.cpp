/*
 * Windows backends for message boxes and shell launches. Each call first goes to a hook set for
 * tests; otherwise GBK text is turned into UTF-16 and the wide Win32 call is made. shellExecute
 * builds a ShellRequest and passes it through runShellRequest, so the shell-request hook also sees
 * it unless a shell-execute hook is set.
 */
#include <windows.h>
#include <shellapi.h>

#include "runtime/codepage.h"
#include "runtime/dialogs.h"

namespace {

MessageBoxHook g_messageBoxHook = nullptr;
ShellExecuteHook g_shellExecuteHook = nullptr;
ShellRequestHook g_shellRequestHook = nullptr;

// GBK -> UTF-16 with code page 936, NUL-terminated for the wide calls.
std::wstring wide(const Text& text) {
  const std::u16string w = gbkToUtf16(text);
  // Copies element by element from char16_t to wchar_t; both are 16-bit UTF-16 units on Windows.
  return std::wstring(w.begin(), w.end());
}

// Only reinterprets the pointer, relying on wchar_t being 16 bits on Windows.
LPCWSTR win(const char16_t* text) { return reinterpret_cast<LPCWSTR>(text); }

}  // namespace

int showMessageBox(void* owner, const Text& text, const Text& caption, unsigned style) {
  if (g_messageBoxHook) return g_messageBoxHook(owner, text, caption, style);
  // A box without an owner window asks to come to the foreground.
  if (!owner) style |= MB_SETFOREGROUND;
  // The wide temporaries live until MessageBoxW returns. kMbTaskModal is always added to the
  // caller's style.
  return MessageBoxW(static_cast<HWND>(owner), wide(text).c_str(), wide(caption).c_str(),
                     style | kMbTaskModal);
}

uint32_t runShellRequest(const ShellRequest& request) {
  if (g_shellRequestHook) return g_shellRequestHook(request);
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
  // When GetLastError gives 0, ERROR_GEN_FAILURE is returned instead, so a failure never looks
  // like success (0).
  return error != 0 ? error : ERROR_GEN_FAILURE;
}

bool shellExecute(const Text& verb, const Text& file, int showCommand) {
  if (g_shellExecuteHook) return g_shellExecuteHook(verb, file, showCommand);
  const std::u16string wideVerb = gbkToUtf16(verb), wideFile = gbkToUtf16(file);
  // Parameters and directory are passed as empty strings, not null.
  const ShellRequest request = {wideVerb.c_str(), wideFile.c_str(), u"", u"", showCommand};
  return runShellRequest(request) == 0;
}

void setMessageBoxHookForTesting(MessageBoxHook hook) { g_messageBoxHook = hook; }
void setShellExecuteHookForTesting(ShellExecuteHook hook) { g_shellExecuteHook = hook; }
void setShellRequestHookForTesting(ShellRequestHook hook) { g_shellRequestHook = hook; }
