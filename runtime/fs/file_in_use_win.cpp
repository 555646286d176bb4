#include "runtime/fs/file_in_use_win.h"

#include <string>

namespace runtime {

namespace {

std::u16string pathOf(const wchar_t* path) {
  return std::u16string(reinterpret_cast<const char16_t*>(path));
}

FileTry tryOf(BOOL ok) { return ok ? FileTry::Done : fileTryFromLastError(); }

bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool isDirectoryPath(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

FileTry fileTryFromLastError() {
  switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
      return FileTry::Held;
    default:
      return FileTry::Failed;
  }
}

HANDLE createFileRetrying(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags) {
  HANDLE file = INVALID_HANDLE_VALUE;
  retryWhileHeld(pathOf(path), [&] {
    file = CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    return file != INVALID_HANDLE_VALUE ? FileTry::Done : fileTryFromLastError();
  });
  return file;
}

bool clearReadOnly(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  // A link's attributes are left alone: changing them could reach what it
  // points at, outside our folder.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  return SetFileAttributesW(path, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY)) != 0;
}

bool replaceFileRetrying(const wchar_t* source, const wchar_t* target) {
  // Windows answers "access denied" for a folder in the way, which no wait
  // will change.
  if (isDirectoryPath(target)) return false;
  return retryWhileHeld(pathOf(target), [&] {
    // Cleared at every try: a program that held the file may have set it.
    clearReadOnly(target);
    return tryOf(MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING));
  });
}

bool deleteFileRetrying(const wchar_t* path) {
  return retryWhileHeld(pathOf(path), [&] {
    clearReadOnly(path);
    if (DeleteFileW(path)) return FileTry::Done;
    return isMissing(GetLastError()) ? FileTry::Done : fileTryFromLastError();
  });
}

bool removeDirectoryRetrying(const wchar_t* path) {
  return retryWhileHeld(pathOf(path), [&] {
    clearReadOnly(path);
    return tryOf(RemoveDirectoryW(path));
  });
}

}  // namespace runtime
