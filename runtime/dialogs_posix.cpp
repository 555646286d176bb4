#include <cstdio>

#include "runtime/codepage.h"
#include "runtime/dialogs.h"

namespace {

MessageBoxHook g_messageBoxHook = nullptr;
ShellExecuteHook g_shellExecuteHook = nullptr;
ShellRequestHook g_shellRequestHook = nullptr;

// ERROR_NO_ASSOCIATION: there is no shell here.
constexpr uint32_t kNoShell = 1155;

}  // namespace

// No dialogs in the native build: the text goes to stderr and nobody can
// answer, so a box with a Cancel button is cancelled.
int showMessageBox(void* owner, const Text& text, const Text& caption, unsigned style) {
  if (g_messageBoxHook) return g_messageBoxHook(owner, text, caption, style);
  std::fprintf(stderr, "[%s] %s\n", textToUtf8(caption).c_str(), textToUtf8(text).c_str());
  return (style & 0xF) == kMbOkCancel ? kIdCancel : kIdOk;
}

uint32_t runShellRequest(const ShellRequest& request) {
  if (g_shellRequestHook) return g_shellRequestHook(request);
  return kNoShell;
}

bool shellExecute(const Text& verb, const Text& file, int showCommand) {
  if (g_shellExecuteHook) return g_shellExecuteHook(verb, file, showCommand);
  return false;
}

void setMessageBoxHookForTesting(MessageBoxHook hook) { g_messageBoxHook = hook; }
void setShellExecuteHookForTesting(ShellExecuteHook hook) { g_shellExecuteHook = hook; }
void setShellRequestHookForTesting(ShellRequestHook hook) { g_shellRequestHook = hook; }
