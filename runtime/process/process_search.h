// Other processes of the system and their windows: the single-instance
// guard finds the running copy and brings its window forward, the install
// asks whether the product's program runs, the start-up shows the main
// window behind the update prompt. The native build has no other Windows
// programs: nothing is found and no window moves.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/text/text.h"

namespace runtime {

// Identifier of the first other process in the system's list whose
// executable file name equals exeName, ignoring letter case (compared in
// UTF-16, so any name matches on a Windows of any code page); 0 when there is
// none. The calling process is skipped.
uint32_t findProcessByExeName(const std::u16string& exeName);
uint32_t findProcessByExeName(const Text& exeName);  // GBK

// True when a process (other than this one) runs the program file at
// programPath. Processes of its file name are compared by the full path of
// their image; one whose path cannot be read (too little access) counts.
bool isProgramFileRunning(const std::u16string& programPath);

// A visible top-level window without parent that belongs to processId, found
// within about 100 ms while this program's window keeps answering; null when
// none turns up.
void* findProcessWindow(uint32_t processId);

// Brings another process's window to the foreground: shown (outside the
// topmost band) when hidden, restored when minimised, then made the active
// window.
void bringWindowForward(void* window);

// Shows window without moving or sizing it and takes it out of the topmost
// band. Nothing happens for a null window.
void showWindowNotTopmost(void* window);

}  // namespace runtime
