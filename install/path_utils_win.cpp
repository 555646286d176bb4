#include "install/path_utils.h"

namespace install {

bool refreshDirectory(const Text& path) {
  Text dir = path;
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  if (!isValidPath(dir, true)) return true;  // only an absolute drive path is ours to empty
  return refreshAbsoluteDirectory(pathOfText(dir));
}

}  // namespace install
