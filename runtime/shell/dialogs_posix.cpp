// No dialogs and no shell in the native build.
#include <cstdio>

#include "runtime/shell/dialogs.h"
#include "runtime/text/codepage.h"

namespace runtime {

namespace {

// ERROR_NO_ASSOCIATION: there is no shell here.
constexpr uint32_t kNoShell = 1155;

}  // namespace

// The text goes to stderr and nobody can answer, so a box with a Cancel
// button is cancelled.
int showSystemMessageBox(void*, const Text& text, const Text& caption, unsigned style) {
  std::fprintf(stderr, "[%s] %s\n", textToUtf8(caption).c_str(), textToUtf8(text).c_str());
  return (style & 0xF) == kMbOkCancel ? kIdCancel : kIdOk;
}

uint32_t runSystemShellRequest(const ShellRequest&) { return kNoShell; }

}  // namespace runtime
