// Windows side of the file layer, shared by its Windows backends (the files
// and the recursive delete).
#pragma once

#include <string>

#include "runtime/fs/files.h"

namespace runtime {

// The full path in the "\\?\" form (UNC paths as "\\?\UNC\server\share"),
// with '/' turned into '\'. Empty, which every call refuses, for a path that
// Windows resolves to a device ("\\.\COM1"): that is no file of ours.
Path longPath(const Path& path);

// The path as the wide Windows calls take it.
inline const wchar_t* wide(const Path& path) { return reinterpret_cast<const wchar_t*>(path.c_str()); }

}  // namespace runtime
