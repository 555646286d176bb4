// Splitting a Windows path into its folder and its last component. Works on
// UTF-16, where a separator is always a separator (in GBK a backslash byte
// can be the second half of a Chinese character).
#pragma once

#include <string>

namespace runtime {

// '\' and '/' both separate the components of a Windows path.
inline bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The folder that holds path: everything before its last separator. A drive
// root keeps its backslash ("C:\setup.exe" gives "C:\", never the
// drive-relative "C:"). Empty when path has no separator.
std::u16string folderOf(const std::u16string& path);

// The last component of path, after its last separator; the whole path when
// it has none, and empty for a path that ends with a separator.
std::u16string lastComponent(const std::u16string& path);

}  // namespace runtime
