// The current user's special folders, as the run time reports them.
#pragma once

#include "runtime/text/text.h"

namespace runtime {

constexpr int kCsidlDesktopDirectory = 0x10;
constexpr int kCsidlAppData = 0x1A;

// The folder's path as GBK Text, always ending in the folder separator (a
// backslash on Windows), so a name can be appended directly. The folder is
// not created. A path with no GBK form (a user name in Hangul) is given in
// its short (8.3) form. Empty when the folder cannot be found, or has no
// GBK form in either spelling.
Text specialFolderPath(int csidl);

}  // namespace runtime
