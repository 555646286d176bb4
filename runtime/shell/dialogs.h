// Message boxes and shell requests of the run time, with seams for tests.
//
// Texts are GBK and are converted with code page 936 before the wide Windows
// call, so they read correctly on a Windows of any locale.
#pragma once

#include <cstdint>

#include "runtime/text/text.h"

namespace runtime {

// Message box styles and answers used by the program (Windows values).
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbOkCancel = 0x1;
constexpr unsigned kMbIconWarning = 0x30;  // 48
constexpr unsigned kMbTaskModal = 0x2000;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Shows a task-modal message box (kMbTaskModal is added to style) owned by
// owner (a window handle, or nullptr for none) and returns the answer. A box
// without an owner also asks to come to the front: the user may have clicked
// elsewhere while the program worked.
int showMessageBox(void* owner, const Text& text, const Text& caption, unsigned style);

// One request to the shell, with its texts in UTF-16 exactly as handed over
// (file may be null; the others are empty strings rather than null).
struct ShellRequest {
  const char16_t* verb;
  const char16_t* file;
  const char16_t* parameters;
  const char16_t* directory;  // the started program's current directory
  int showCommand;
};

// Hands request to the shell (ShellExecuteExW) and returns once the shell has
// done with it, so the process may end right after; the shell shows no
// error dialog of its own. 0 when started, otherwise the Windows error code.
uint32_t runShellRequest(const ShellRequest& request);

// The shell's verb on file (GBK texts), with no parameters and no directory,
// through runShellRequest. True when the shell started it.
bool shellExecute(const Text& verb, const Text& file, int showCommand);

// Test seams. A hook, when set, is called instead of the real dialog or shell
// call and its answer returned. Every shell request of the program passes
// the one shell seam.
using MessageBoxHook = int (*)(void* owner, const Text& text, const Text& caption, unsigned style);
void setMessageBoxHookForTesting(MessageBoxHook hook);
using ShellRequestHook = uint32_t (*)(const ShellRequest& request);
void setShellRequestHookForTesting(ShellRequestHook hook);

// The OS calls behind showMessageBox and runShellRequest (dialogs_win.cpp;
// the native build has neither: a box goes to stderr and is answered as if
// cancelled, the shell answers ERROR_NO_ASSOCIATION).
int showSystemMessageBox(void* owner, const Text& text, const Text& caption, unsigned style);
uint32_t runSystemShellRequest(const ShellRequest& request);

}  // namespace runtime
