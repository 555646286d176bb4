// The native build's paths are POSIX paths (a '\' separates as '/' does), so
// the install runs the same steps in the native tests.
#include "install/path_utils.h"
#include "runtime/fs/file_commands.h"
#include "runtime/text/path_parts.h"

namespace install {

bool refreshDirectory(const Text& path) {
  const runtime::Path dir = runtime::pathOfText(path);
  if (dir.empty() || !runtime::isSeparator(dir[0])) return true;  // only an absolute path
  return refreshAbsoluteDirectory(dir);
}

}  // namespace install
