// The run time's desktop shortcut creation.
#pragma once

#include "runtime/text/text.h"

namespace runtime {

// Writes a shell link linkName + ".lnk" whose target is targetPath, shown
// normally (SW_SHOW), started in the folder that holds the target, with no
// arguments or description. Both are GBK paths. False when the link could
// not be written.
bool createShortcut(const Text& linkName, const Text& targetPath);

// The target path and the working directory of an existing shell link, or an
// empty text (tests).
Text shortcutTarget(const Text& linkPath);
Text shortcutWorkingDirectory(const Text& linkPath);

}  // namespace runtime
