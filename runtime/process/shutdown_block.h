// Keeping the session alive while the install writes files: a logoff or a
// restart in the middle would cut a file in two and leave temporaries
// behind. While a ShutdownBlock lives, Windows is asked to wait (it shows
// the reason beside the program in its "these programs are still running"
// screen) and the window answers "not now" when Windows asks whether the
// session may end. The user can still force the end; the next install then
// removes what the cut one left.
#pragma once

#include "runtime/text/text.h"

namespace runtime {

class ShutdownBlock {
 public:
  // window: the program's main window (HWND on Windows); reason: GBK text,
  // short. Does nothing without a window (and in the native build).
  ShutdownBlock(void* window, const Text& reason);
  ~ShutdownBlock();
  ShutdownBlock(const ShutdownBlock&) = delete;
  ShutdownBlock& operator=(const ShutdownBlock&) = delete;

 private:
  void* window_;
};

}  // namespace runtime
