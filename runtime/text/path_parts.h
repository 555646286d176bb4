// Splitting a Windows path into its folder and its last component. Works on
// UTF-16, where a backslash is always a separator (in GBK its byte can be the
// second half of a Chinese character).
#pragma once

#include <string>

namespace runtime {

// The folder that holds path: everything before its last backslash. A drive
// root keeps its backslash ("C:\setup.exe" gives "C:\", never the
// drive-relative "C:"). Empty when path has no backslash.
std::u16string folderOf(const std::u16string& path);

// The last component of path, after its last backslash; the whole path when
// it has none, and empty for a path that ends with a backslash.
std::u16string lastComponentOf(const std::u16string& path);

}  // namespace runtime
