// The program's own executable file.
#pragma once

#include <string>

#include "runtime/text/text.h"

namespace runtime {

// Full path of the running program's file as GBK Text; empty when unknown.
Text moduleFilePath();

// The last component of moduleFilePath(), after the last folder separator.
Text moduleFileName();

// --- Windows build only ----------------------------------------------------

// The last component of the program's path in UTF-16: a name that GBK cannot
// hold survives here.
std::u16string moduleFileNameWide();

// path made full against this process's current drive and directory, with
// "." and ".." resolved (GetFullPathNameW); empty when it cannot be.
std::u16string fullPathName(const std::u16string& path);

// The run time's start: makes the folder that holds the program the current
// directory, so relative paths resolve beside the program.
void enterProgramFolder();

}  // namespace runtime
