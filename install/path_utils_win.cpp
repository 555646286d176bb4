#include "install/path_utils.h"
#include "runtime/fs/file_commands.h"

namespace install {

bool refreshDirectory(const Text& path) {
  Text dir = path;
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  if (!isValidPath(dir, true)) return true;  // only an absolute drive path is ours to empty
  return refreshAbsoluteDirectory(runtime::pathOfText(dir));
}

}  // namespace install
