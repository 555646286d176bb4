/*
 * Sends each message box and shell request to the hook a test has set, or else to the system call;
 * shellExecute converts its GBK texts to UTF-16 and builds a request with empty parameters and
 * directory.
 */
#include "runtime/shell/dialogs.h"

#include "runtime/text/codepage.h"

namespace runtime {

namespace {

MessageBoxHook g_messageBoxHook = nullptr;
ShellRequestHook g_shellRequestHook = nullptr;

}  // namespace

int showMessageBox(void* owner, const Text& text, const Text& caption, unsigned style) {
  if (g_messageBoxHook) return g_messageBoxHook(owner, text, caption, style);
  return showSystemMessageBox(owner, text, caption, style);
}

uint32_t runShellRequest(const ShellRequest& request) {
  if (g_shellRequestHook) return g_shellRequestHook(request);
  return runSystemShellRequest(request);
}

bool shellExecute(const Text& verb, const Text& file, int showCommand) {
  const std::u16string wideVerb = gbkToUtf16(verb), wideFile = gbkToUtf16(file);
  // The request only points into wideVerb and wideFile, so both must stay alive until
  // runShellRequest returns.
  const ShellRequest request = {wideVerb.c_str(), wideFile.c_str(), u"", u"", showCommand};
  return runShellRequest(request) == 0;
}

void setMessageBoxHookForTesting(MessageBoxHook hook) { g_messageBoxHook = hook; }
void setShellRequestHookForTesting(ShellRequestHook hook) { g_shellRequestHook = hook; }

}  // namespace runtime
