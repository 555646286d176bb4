// The Windows program's entry point: the run time's own start-up, then the
// entry routine.
#include <windows.h>
#include <ole2.h>

#include "app/entry.h"
#include "app/program_handlers.h"
#include "runtime/process/app_runtime.h"
#include "runtime/process/module_path.h"
#include "runtime/process/system_library_win.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // First of all: the program runs elevated, often from a downloads folder,
  // so no library may come from its folder or the current directory.
  runtime::restrictLibrarySearch();
  runtime::enterProgramFolder();
  // One apartment for the UI thread, kept for the whole run: the shell's
  // browser hand-over, the shortcut and the folder dialog need COM, and
  // shell extensions loaded on the way must not be unloaded under them.
  OleInitialize(nullptr);
  int code = entryRoutine(programHandlers());
  runtime::exitProgram(code);
}
