/*
 * Shows a window below the topmost band with SetWindowPos, keeping its position and size.
 */
#include <windows.h>

#include "manifest/window_order.h"

namespace manifest {

void showWindowNotTopmost(void* window) {
  if (!window) return;
  SetWindowPos(static_cast<HWND>(window), HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

}  // namespace manifest
