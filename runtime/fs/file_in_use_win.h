// The Windows file calls of the install, each retried while another program
// holds the file (runtime/fs/file_in_use.h). The one place that knows which
// Windows errors mean "held": the download writer, the library and INI
// writer, the ZIP writer and the recursive delete all go through here.
#pragma once

#include <windows.h>

#include "runtime/fs/file_in_use.h"

namespace runtime {

// The last error (and NT status) of the call on path that just failed,
// judged by fileTryOfWindowsAnswer: Held for a sharing or lock violation, a
// folder not yet empty, an entry whose delete is pending, or access denied
// while another program holds path (or other, a second file of the call)
// without letting it be deleted; Failed otherwise.
FileTry fileTryFromLastError(const wchar_t* path, const wchar_t* other = nullptr);

// CreateFileW, tried again while the file is held. INVALID_HANDLE_VALUE on
// failure, with the last error of the final try.
HANDLE createFileRetrying(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                          DWORD flags);

// Makes a read-only file or directory writable (its other attributes kept).
// True when it is not read-only afterwards. Links are left alone: changing
// their attributes could reach what they point at.
bool clearReadOnly(const wchar_t* path);

// Moves source over target, replacing it: a read-only target is made
// writable first, and a held one is waited for up to waitMs. On failure
// target is as it was and source stays.
bool replaceFileRetrying(const wchar_t* source, const wchar_t* target, unsigned waitMs = kHeldFileWaitMs);

// Deletes a file, making a read-only one writable first. A missing file is
// no failure.
bool deleteFileRetrying(const wchar_t* path);

// Removes an empty directory (or a directory link), making a read-only one
// writable first. A directory that still holds an entry whose delete is
// pending is waited for like a held file.
bool removeDirectoryRetrying(const wchar_t* path);

}  // namespace runtime
