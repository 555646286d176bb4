#include "runtime/fs/file_in_use_win.h"

#include <string>

namespace runtime {

namespace {

std::u16string pathOf(const wchar_t* path) {
  return std::u16string(reinterpret_cast<const char16_t*>(path));
}


bool isMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

bool isDirectoryPath(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The NT status behind the last error: only it tells an entry whose delete
// is pending from one the installer may not touch (both are "access
// denied"). ntdll is in every process; 0 where the call is missing.
uint32_t lastNtStatus() {
  using Call = LONG(WINAPI*)();
  static const Call call = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetLastNtStatus"))) : nullptr;
  }();
  return call ? uint32_t(call()) : 0;
}

// Another program has path open without letting it be deleted: opening it
// for deleting, sharing everything, is then a sharing violation. (A file we
// may not touch answers access denied instead.)
bool inUseElsewhere(const wchar_t* path) {
  if (!path) return false;
  HANDLE probe = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

FileTry fileTryFromLastError(const wchar_t* path, const wchar_t* other) {
  const DWORD error = GetLastError();
  const uint32_t status = lastNtStatus();
  // Only access denied needs the second look.
  const bool held = error == ERROR_ACCESS_DENIED && (inUseElsewhere(path) || inUseElsewhere(other));
  return fileTryOfWindowsAnswer(error, status, held);
}

HANDLE createFileRetrying(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags) {
  HANDLE file = INVALID_HANDLE_VALUE;
  retryWhileHeld(pathOf(path), [&] {
    file = CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    return file != INVALID_HANDLE_VALUE ? FileTry::Done : fileTryFromLastError(path);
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

bool replaceFileRetrying(const wchar_t* source, const wchar_t* target, unsigned waitMs) {
  // A folder in the way is no file a wait will free.
  if (isDirectoryPath(target)) return false;
  return retryWhileHeld(
      pathOf(target),
      [&] {
        // Cleared at every try: a program that held the file may have set it.
        clearReadOnly(target);
        if (MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING)) return FileTry::Done;
        return fileTryFromLastError(target, source);
      },
      waitMs);
}

bool deleteFileRetrying(const wchar_t* path) {
  return retryWhileHeld(pathOf(path), [&] {
    clearReadOnly(path);
    if (DeleteFileW(path)) return FileTry::Done;
    return isMissing(GetLastError()) ? FileTry::Done : fileTryFromLastError(path);
  });
}

bool removeDirectoryRetrying(const wchar_t* path) {
  return retryWhileHeld(pathOf(path), [&] {
    clearReadOnly(path);
    return RemoveDirectoryW(path) ? FileTry::Done : fileTryFromLastError(path);
  });
}

}  // namespace runtime
