// The native build runs no other Windows programs and shows no real window.
#include "runtime/process/process_search.h"

namespace runtime {

bool isProgramFileRunning(const std::u16string&) { return false; }
void* findOtherProgramWindow(const std::u16string&, const std::u16string&) { return nullptr; }
void bringWindowForward(void*) {}
void showWindowNotTopmost(void*) {}

}  // namespace runtime
