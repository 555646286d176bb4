#include "runtime/text/path_parts.h"

namespace runtime {

namespace {

bool isDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// "C:" or "\\?\C:": what is left of a path to something at a drive root.
bool isBareDrive(const std::u16string& folder) {
  const std::size_t n = folder.size();
  if (n < 2 || folder[n - 1] != u':' || !isDriveLetter(folder[n - 2])) return false;
  return n == 2 || folder.compare(0, n - 2, u"\\\\?\\") == 0;
}

// Where the last separator is, or npos.
std::size_t lastSeparator(const std::u16string& path) { return path.find_last_of(u"\\/"); }

}  // namespace

std::u16string folderOf(const std::u16string& path) {
  const std::size_t slash = lastSeparator(path);
  if (slash == std::u16string::npos) return std::u16string();
  std::u16string folder = path.substr(0, slash);
  if (isBareDrive(folder)) folder += u'\\';
  return folder;
}

std::u16string lastComponent(const std::u16string& path) {
  const std::size_t slash = lastSeparator(path);
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace runtime
