// The native build runs no other Windows programs and shows no real window.
#include "runtime/process/process_search.h"

namespace runtime {

uint32_t findProcessByExeName(const std::u16string&) { return 0; }
uint32_t findProcessByExeName(const Text&) { return 0; }
bool isProgramFileRunning(const std::u16string&) { return false; }
void* findProcessWindow(uint32_t) { return nullptr; }
void bringWindowForward(void*) {}
void showWindowNotTopmost(void*) {}

}  // namespace runtime
