// Where the program's libraries come from. The installer runs elevated from
// a downloads folder, so a library of a system name placed beside it must
// never be loaded in place of the system's own.
#pragma once

#include <windows.h>

namespace runtime {

// Restricts the library search of this process to the system folder: the
// program's folder and the current directory are no longer searched. Uses
// SetDefaultDllDirectories where Windows has it (looked up at run time) and
// takes the current directory out of the search in any case. True when the
// system-folder-only search is in force.
bool restrictLibrarySearch();

// Loads the library name from the system folder only, whatever the search
// order of the process; nullptr when it is not there.
HMODULE loadSystemLibrary(const wchar_t* name);

}  // namespace runtime
