// The recursive delete of the native build, so the install runs the same
// steps in the native tests.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "runtime/fs/directory_tree.h"
#include "runtime/fs/files_posix.h"
#include "runtime/text/codepage.h"

namespace runtime {

namespace {

// Also true for an empty string, which is why callers test for empty first.
bool isOnlySeparators(const std::string& path) { return path.find_first_not_of('/') == std::string::npos; }

bool deleteEntries(const std::string& dir);

// Links are removed, never followed; read-only folders are made writable
// so that what they hold can go.
bool deletePath(const std::string& path) {
  struct stat st;
  // A path that is already gone counts as deleted.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  // lstat does not follow links, so a link to a directory is unlinked here and its target stays.
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  // Adding S_IRWXU gives the owner read, write and search permission, so the entries can be listed
  // and removed.
  if (!(st.st_mode & S_IWUSR)) chmod(path.c_str(), st.st_mode | S_IRWXU);
  const bool emptied = deleteEntries(path);
  // rmdir is tried even after a failed entry. The result is false whenever any entry was left.
  return rmdir(path.c_str()) == 0 && emptied;
}

bool deleteEntries(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool all = true;
  while (dirent* entry = readdir(d)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    deletedOneEntry();
    // deletePath comes before && all, so it runs for every entry even after an earlier failure.
    all = deletePath(dir + "/" + entry->d_name) && all;
  }
  closedir(d);
  return all;
}

// The native form of a path the caller may work below, without trailing
// separators; empty for the paths deleteTree refuses.
std::string checkedNativeDir(const Path& path) {
  std::string p = nativePath(path);
  if (p.empty() || isOnlySeparators(p)) return std::string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

void removeTemporariesBelow(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* entry = readdir(d)) {
    if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, "..")) continue;
    deletedOneEntry();
    const std::string child = dir + "/" + entry->d_name;
    struct stat st;
    // lstat keeps links from being entered as directories.
    if (lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      removeTemporariesBelow(child);
    } else if (S_ISREG(st.st_mode) && isTemporaryName(utf8ToUtf16(entry->d_name))) {
      unlink(child.c_str());
    }
  }
  closedir(d);
}

}  // namespace

bool deleteTree(const Path& path) {
  const std::string p = checkedNativeDir(path);
  struct stat st;
  if (p.empty() || lstat(p.c_str(), &st) != 0) return false;
  // A link at the top is unlinked alone; its target is never touched.
  if (S_ISLNK(st.st_mode)) return unlink(p.c_str()) == 0;
  return S_ISDIR(st.st_mode) && deletePath(p);
}

bool emptyDirectory(const Path& path) {
  const std::string p = checkedNativeDir(path);
  struct stat st;
  if (p.empty() || lstat(p.c_str(), &st) != 0) return false;
  // The link is replaced by a new, empty directory made at the same path.
  if (S_ISLNK(st.st_mode)) return unlink(p.c_str()) == 0 && makeDirectory(path);
  if (!S_ISDIR(st.st_mode)) return false;
  if (!(st.st_mode & S_IWUSR)) chmod(p.c_str(), st.st_mode | S_IRWXU);
  // Only the entries are deleted; the directory itself stays.
  return deleteEntries(p);
}

void removeLeftoverTemporaries(const Path& root) {
  const std::string p = checkedNativeDir(root);
  struct stat st;
  if (!p.empty() && lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeTemporariesBelow(p);
}

bool isDriveRoot(const Path& path) {
  const std::string p = nativePath(path);
  // Only a path made of separators, such as "/" or "//", counts as the root natively.
  return !p.empty() && isOnlySeparators(p);
}

}  // namespace runtime
