// Native side of the file layer, shared by its POSIX backends.
#pragma once

#include <string>

#include "runtime/fs/files.h"

namespace runtime {

// The path in UTF-8 with '/' between components, as the POSIX calls take
// it: a '\' separates components, as it does in the program's Windows
// paths, and a lone surrogate becomes U+FFFD.
std::string nativePath(const Path& path);

}  // namespace runtime
