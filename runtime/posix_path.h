// Native build only: the program's paths are Windows paths (GBK, '\'
// between components). The native file calls map them onto the POSIX file
// system, so the install runs its real steps in the native tests.
#pragma once

#include <string>

#include "runtime/text.h"

// The UTF-8 path of a GBK path, with '\' taken as a separator like '/'.
// (Converted first: a GBK character's second byte may be 0x5C.)
std::string posixPath(const Text& path);
