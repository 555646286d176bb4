// The recursive delete on Windows, in the "\\?\" form through the wide calls.
#include <windows.h>

#include "runtime/fs/directory_tree.h"
#include "runtime/fs/file_in_use_win.h"
#include "runtime/fs/files_win.h"
#include "runtime/handles/scoped_handle_win.h"
#include "runtime/process/module_path.h"

namespace runtime {

namespace {

// A directory junction or a symbolic link to a directory: the walk removes
// the link itself and never enters it, so the files it points at survive.
bool isDirectoryLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The full path of dir in the "\\?\" form the unpack writes with, so the
// walk reaches whatever the unpack made however deep, with dir's trailing
// backslash. Empty for a path that Windows resolves to a device.
Path longForm(const Path& dir) {
  Path form = longPath(dir);
  if (form.empty()) return form;
  if (form.back() != u'\\') form += u'\\';
  return form;
}

bool isDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool deleteLongTree(const Path& dir);

void deleteLongEntry(const Path& dir, const WIN32_FIND_DATAW& entry) {
  if (entry.cFileName[0] == 0 || isDotOrDotDot(entry.cFileName)) return;
  deletedOneEntry();
  const Path child = dir + reinterpret_cast<const char16_t*>(entry.cFileName);
  const DWORD attributes = entry.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      removeDirectoryRetrying(wide(child));
    } else {
      deleteLongTree(child + u'\\');
    }
    return;
  }
  // Read-only files are made writable first; a file link keeps its
  // attributes (the retrying delete leaves links alone).
  deleteFileRetrying(wide(child));
}

// dir is in the long form and ends with a backslash. Files that cannot be
// deleted stay, and so does every directory above them.
bool deleteLongTree(const Path& dir) {
  const Path self = dir.substr(0, dir.size() - 1);
  // A read-only folder cannot be removed, and on some file systems nothing
  // inside it can be deleted either.
  clearReadOnly(wide(self));
  WIN32_FIND_DATAW entry;
  ScopedFindHandle find(FindFirstFileW(wide(dir + u'*'), &entry));
  if (!find.valid()) return false;
  do {
    deleteLongEntry(dir, entry);
  } while (FindNextFileW(find.get(), &entry));
  find.reset();
  return removeDirectoryRetrying(wide(self));
}

}  // namespace

bool deleteTree(const Path& path) {
  Path dir = path;
  if (dir.empty() || dir.back() != u'\\') dir += u'\\';
  // Also catches the empty path, which has become a lone backslash.
  if (dir[0] == u'\\') return false;

  const Path longDir = longForm(dir);
  if (longDir.empty()) return false;
  const Path self = longDir.substr(0, longDir.size() - 1);
  // The attributes of the name itself: with its backslash the link would be
  // looked through. X:\ is no link.
  if (!(self.size() == 6 && self[5] == u':') && isDirectoryLink(GetFileAttributesW(wide(self))))
    return removeDirectoryRetrying(wide(self));
  return deleteLongTree(longDir);
}

// "C:\." or "C:\x\.." pass a check of the text, yet name the drive root
// itself: the full path tells.
bool isDriveRoot(const Path& path) {
  if (path.empty()) return false;
  const Path full = fullPathName(path);
  const std::size_t end = full.find_last_not_of(u"\\/");
  return end == 1 && full[1] == u':';
}

}  // namespace runtime
