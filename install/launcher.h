// Launching the installed program from the finished page.
#pragma once

#include <cstdint>

#include "runtime/text/text.h"

namespace install {

// Show index -> show command: 0 normal, 1 hidden, 2 minimised without
// activation, 3 maximised; anything else normal.
int showCommandForIndex(int32_t showIndex);

// Opens path with the shell's "Open" verb and parameters (both GBK, turned
// into UTF-16 with code page 936), in the folder that holds path as its
// current directory. True when the shell started it; false for any failure
// (a missing file, no access, an empty path).
bool runProgram(const Text& path, const Text& parameters, int32_t showIndex);

// Click of 按钮_运行: starts installedProgramPath in a normal window; when
// that fails the user is told. Ends the installer with 0 either way.
void onRunClicked();

}  // namespace install
