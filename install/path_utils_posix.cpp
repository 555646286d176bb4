// The path operations of the native build. The wide texts hold UTF-16 as on
// Windows and are turned into UTF-8 for the file system, so the install runs
// the same steps in the native tests.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "install/path_utils.h"
#include "runtime/text/codepage.h"

namespace install {

namespace {

std::string utf8Of(const WideText& wide) {
  const WideText terminated = trimAtNul(wide, false);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < terminated.size(); i += 2) {
    const char16_t unit = char16_t(terminated[i] | (terminated[i + 1] << 8));
    units += unit == u'\\' ? u'/' : unit;  // a separator, as on Windows
  }
  return runtime::utf16ToUtf8(units);
}

bool isOnlySeparators(const std::string& path) { return path.find_first_not_of('/') == std::string::npos; }

bool deleteEntries(const std::string& dir);

// Links are removed, never followed; read-only folders are made writable
// so that what they hold can go.
bool deletePath(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  if (!(st.st_mode & S_IWUSR)) chmod(path.c_str(), st.st_mode | S_IRWXU);
  const bool emptied = deleteEntries(path);
  return rmdir(path.c_str()) == 0 && emptied;
}

bool deleteEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool all = true;
  while (dirent* entry = readdir(d)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    deletedOneEntry();
    all = deletePath(dir + "/" + entry->d_name) && all;
  }
  closedir(d);
  return all;
}

}  // namespace

WideText textToWide(const Text& text) {
  // The text ends at its first NUL, as it does for the Windows converter.
  const Text upToNul(text.c_str(), std::strlen(text.c_str()));
  if (upToNul.empty()) return WideText();
  const std::u16string units = runtime::gbkToUtf16(upToNul);
  WideText out;
  out.reserve(units.size() * 2 + 2);
  for (char16_t u : units) {
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

bool isDirectoryWide(const WideText& path) {
  const std::string p = utf8Of(path);
  struct stat st;
  return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isDirectory(const Text& path) { return isDirectoryWide(textToWide(path)); }

bool deleteTreeWide(const WideText& path) {
  std::string p = utf8Of(path);
  if (p.empty() || isOnlySeparators(p)) return false;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return unlink(p.c_str()) == 0;
  return S_ISDIR(st.st_mode) && deletePath(p);
}

bool deleteTree(const Text& path) { return deleteTreeWide(textToWide(path)); }

bool refreshDirectory(const Text& path) {
  const std::string p = utf8Of(textToWide(path));
  if (p.empty() || p[0] != '/' || isOnlySeparators(p) || !isDirectory(path)) return true;
  const bool deleted = deleteTree(path);
  const bool created = createDirectoryChain(path);
  return deleted && created;
}

}  // namespace install
