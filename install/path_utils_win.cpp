// The file-system operations on Windows, all through the wide functions.
#include <windows.h>
#include <shlwapi.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "install/path_utils.h"
#include "runtime/text/codepage.h"
#include "runtime/fs/file_in_use_win.h"
#include "runtime/fs/files_win.h"
#include "runtime/handles/scoped_handle_win.h"

namespace install {

namespace {

using runtime::Path;
using runtime::wide;

const uint8_t kWideBackslash[] = {0x5C, 0x00};
const uint8_t kWideTerminator[] = {0x00, 0x00};

template <std::size_t N>
void append(WideText& to, const uint8_t (&bytes)[N]) {
  to.insert(to.end(), bytes, bytes + N);
}

template <std::size_t N>
WideText joined(const WideText& head, const uint8_t (&tail)[N]) {
  WideText out = head;
  append(out, tail);
  return out;
}

// The Windows call needs a zero-ended buffer; every caller builds one.
const wchar_t* widePointer(const WideText& terminated) {
  return reinterpret_cast<const wchar_t*>(terminated.data());
}

bool endsWithWideBackslash(const WideText& w) {
  return w.size() >= 2 && w[w.size() - 2] == 0x5C && w[w.size() - 1] == 0x00;
}

bool startsWithWideBackslash(const WideText& w) {
  return w.size() >= 2 && w[0] == 0x5C && w[1] == 0x00;
}

// A directory junction or a symbolic link to a directory: the walk removes
// the link itself and never enters it, so the files it points at survive.
bool isDirectoryLink(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The full path of dir in the "\\?\" form the unpack writes with, so the
// walk reaches whatever the unpack made however deep, with dir's trailing
// backslash. Empty for a path that Windows resolves to a device.
Path longForm(const WideText& dir) {
  const WideText terminated = joined(dir, kWideTerminator);
  Path form = runtime::longPath(reinterpret_cast<const char16_t*>(terminated.data()));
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
      runtime::removeDirectoryRetrying(wide(child));
    } else {
      deleteLongTree(child + u'\\');
    }
    return;
  }
  // Read-only files are made writable first; a file link keeps its
  // attributes (the retrying delete leaves links alone).
  runtime::deleteFileRetrying(wide(child));
}

// dir is in the long form and ends with a backslash. Files that cannot be
// deleted stay, and so does every directory above them.
bool deleteLongTree(const Path& dir) {
  const Path self = dir.substr(0, dir.size() - 1);
  // A read-only folder cannot be removed, and on some file systems nothing
  // inside it can be deleted either.
  runtime::clearReadOnly(wide(self));
  WIN32_FIND_DATAW entry;
  runtime::ScopedFindHandle find(FindFirstFileW(wide(dir + u'*'), &entry));
  if (!find.valid()) return false;
  do {
    deleteLongEntry(dir, entry);
  } while (FindNextFileW(find.get(), &entry));
  find.reset();
  return runtime::removeDirectoryRetrying(wide(self));
}

// "C:\." or "C:\x\.." pass the text check, yet name the drive root itself.
bool resolvesToDriveRoot(const WideText& path) {
  const WideText terminated = trimAtNul(path, true);
  if (terminated.empty()) return false;
  const DWORD needed = GetFullPathNameW(widePointer(terminated), 0, nullptr, nullptr);
  if (needed == 0) return false;
  Path full(needed, u'\0');
  const DWORD length =
      GetFullPathNameW(widePointer(terminated), needed, reinterpret_cast<wchar_t*>(&full[0]), nullptr);
  if (length == 0 || length >= needed) return false;
  full.resize(length);
  const std::size_t end = full.find_last_not_of(u"\\/");
  return end == 1 && full[1] == u':';
}

}  // namespace

WideText textToWide(const Text& text) {
  if (text.c_str()[0] == '\0') return WideText();
  const int units = MultiByteToWideChar(runtime::kGbkCodePage, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 0) return WideText();
  WideText out(std::size_t(units) * 2, 0);
  MultiByteToWideChar(runtime::kGbkCodePage, 0, text.c_str(), -1, reinterpret_cast<wchar_t*>(out.data()),
                      units);
  return out;
}

bool isDirectoryWide(const WideText& path) {
  // Terminated afresh so that a value without its terminator is never read
  // past its end.
  const WideText terminated = trimAtNul(path, true);
  if (terminated.empty()) return false;
  return PathIsDirectoryW(widePointer(terminated)) == FILE_ATTRIBUTE_DIRECTORY;
}

bool isDirectory(const Text& path) { return isDirectoryWide(textToWide(path)); }

bool deleteTreeWide(const WideText& path) {
  WideText dir = trimAtNul(path, false);
  if (!endsWithWideBackslash(dir)) append(dir, kWideBackslash);
  // Also catches the empty path, which has become a lone backslash.
  if (startsWithWideBackslash(dir)) return false;

  const Path longDir = longForm(dir);
  if (longDir.empty()) return false;
  const Path self = longDir.substr(0, longDir.size() - 1);
  // The attributes of the name itself: with its backslash the link would be
  // looked through. X:\ is no link.
  if (!(self.size() == 6 && self[5] == u':') && isDirectoryLink(GetFileAttributesW(wide(self))))
    return runtime::removeDirectoryRetrying(wide(self));
  return deleteLongTree(longDir);
}

bool deleteTree(const Text& path) { return deleteTreeWide(textToWide(path)); }

bool refreshDirectory(const Text& path) {
  Text dir = path;
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  if (!isValidPath(dir, true) || !isDirectory(dir) || resolvesToDriveRoot(textToWide(dir)))
    return true;  // nothing of ours to empty
  const bool deleted = deleteTree(dir);
  const bool created = createDirectoryChain(dir);
  return deleted && created;
}

}  // namespace install
