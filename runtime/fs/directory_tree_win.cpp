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

// Calls visit(child, entry) for each entry of dir (long form, with its
// trailing backslash) but "." and "..". False when dir cannot be listed.
template <typename Visit>
bool forEachEntry(const Path& dir, Visit visit) {
  WIN32_FIND_DATAW entry;
  ScopedFindHandle find(FindFirstFileW(wide(dir + u'*'), &entry));
  if (!find.valid()) return false;
  do {
    if (entry.cFileName[0] == 0 || isDotOrDotDot(entry.cFileName)) continue;
    deletedOneEntry();
    visit(dir + reinterpret_cast<const char16_t*>(entry.cFileName), entry.dwFileAttributes);
  } while (FindNextFileW(find.get(), &entry));
  return true;
}

bool deleteLongTree(const Path& dir);

bool deleteLongEntry(const Path& child, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return removeDirectoryRetrying(wide(child));
    return deleteLongTree(child + u'\\');
  }
  // Read-only files are made writable first; a file link keeps its
  // attributes (the retrying delete leaves links alone).
  return deleteFileRetrying(wide(child));
}

// dir is in the long form and ends with a backslash. True when every entry
// went; one that could not be deleted stays.
bool deleteLongEntries(const Path& dir) {
  // A read-only folder cannot be emptied on some file systems.
  clearReadOnly(wide(dir.substr(0, dir.size() - 1)));
  bool all = true;
  const bool listed = forEachEntry(dir, [&](const Path& child, DWORD attributes) {
    all = deleteLongEntry(child, attributes) && all;
  });
  return listed && all;
}

// Files that cannot be deleted stay, and so does every directory above
// them: a folder is removed only once all it held went, so that an entry
// left for good is not waited on as one still on its way out.
bool deleteLongTree(const Path& dir) {
  return deleteLongEntries(dir) && removeDirectoryRetrying(wide(dir.substr(0, dir.size() - 1)));
}

// The long form of a directory the caller may work below, with its
// trailing backslash; empty for the paths deleteTree refuses.
Path checkedLongDir(const Path& path) {
  Path dir = path;
  if (dir.empty() || dir.back() != u'\\') dir += u'\\';
  // Also catches the empty path, which has become a lone backslash.
  if (dir[0] == u'\\') return Path();
  return longForm(dir);
}

// The attributes of the name itself: with its backslash a link would be
// looked through. X:\ is no link.
bool namesDirectoryLink(const Path& longDir) {
  const Path self = longDir.substr(0, longDir.size() - 1);
  return !(self.size() == 6 && self[5] == u':') && isDirectoryLink(GetFileAttributesW(wide(self)));
}

void removeTemporariesBelow(const Path& dir) {
  forEachEntry(dir, [](const Path& child, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) removeTemporariesBelow(child + u'\\');
    } else if (isTemporaryName(child)) {
      deleteFileRetrying(wide(child));
    }
  });
}

}  // namespace

bool deleteTree(const Path& path) {
  const Path longDir = checkedLongDir(path);
  if (longDir.empty()) return false;
  if (namesDirectoryLink(longDir)) return removeDirectoryRetrying(wide(longDir.substr(0, longDir.size() - 1)));
  return deleteLongTree(longDir);
}

bool emptyDirectory(const Path& path) {
  const Path longDir = checkedLongDir(path);
  if (longDir.empty()) return false;
  if (namesDirectoryLink(longDir)) {
    const Path self = longDir.substr(0, longDir.size() - 1);
    return removeDirectoryRetrying(wide(self)) && makeDirectory(self);
  }
  return deleteLongEntries(longDir);
}

void removeLeftoverTemporaries(const Path& root) {
  const Path longDir = checkedLongDir(root);
  if (longDir.empty() || namesDirectoryLink(longDir)) return;
  removeTemporariesBelow(longDir);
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
