#include "manifest/window_order.h"

namespace manifest {

// The native build's headless window has no stacking order.
void showWindowNotTopmost(void*) {}

}  // namespace manifest
