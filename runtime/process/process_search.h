// Other processes of the system and their windows: the single-instance
// guard finds the running copy's window and brings it forward, the install
// asks whether the product's program runs, the start-up shows the main
// window behind the update prompt. The native build has no other Windows
// programs: nothing is found and no window moves.
#pragma once

#include <string>

namespace runtime {

// True when a process (other than this one) runs the program file at
// programPath. Processes of its file name are compared by the full path of
// their image; one whose path cannot be read (too little access) counts.
bool isProgramFileRunning(const std::u16string& programPath);

// A visible top-level window without parent of another process whose class
// is className and whose title is title, both compared exactly: another copy
// of this program, whatever its file is called, never another program that
// happens to share its file name. Looked for within about 100 ms while this
// program's own windows keep answering; null when none turns up.
void* findOtherProgramWindow(const std::u16string& className, const std::u16string& title);

// Brings another process's window to the foreground: shown (outside the
// topmost band) when hidden, restored when minimised, then made the active
// window.
void bringWindowForward(void* window);

// Shows window without moving or sizing it and takes it out of the topmost
// band. Nothing happens for a null window.
void showWindowNotTopmost(void* window);

}  // namespace runtime
