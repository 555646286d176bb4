/*
 * Implements the file layer on Windows, where every path is first put into the "\\?\" form by
 * longPath and then handed to the wide Win32 calls. A File owns a handle, plus the size recorded
 * when it was opened for reading. Opening for writing, replacing and deleting go through the
 * retrying helpers of file_in_use_win.h, which wait while another program holds the file. Creating
 * a new file does not wait, because a held file already stands under that name. Temporaries and
 * OpenMode::New files are made with CREATE_NEW and no sharing.
 */
#include <windows.h>

#include "runtime/fs/file_in_use_win.h"
#include "runtime/fs/files_win.h"
#include "runtime/handles/scoped_handle_win.h"
#include "runtime/process/module_path.h"

namespace runtime {

struct File::Native {
  ScopedFileHandle handle;
  uint64_t size = 0;
};

void File::NativeDeleter::operator()(Native* native) const { delete native; }

namespace {

bool startsWith(const Path& text, const char16_t* prefix) { return text.rfind(prefix, 0) == 0; }

// One WriteFile or ReadFile moves at most this much.
constexpr size_t kMostPerCall = 0x40000000;

File adopt(HANDLE handle, uint64_t size = 0) {
  if (handle == INVALID_HANDLE_VALUE) return File();
  File::NativePtr native(new File::Native);
  native->handle.reset(handle);
  native->size = size;
  return File(std::move(native));
}

// Sharing read and write lets other programs keep the file open, even writing to it, while it is
// read; a negative size is refused.
File openForReading(const Path& native) {
  ScopedFileHandle handle(CreateFileW(wide(native), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size;
  if (!handle || !GetFileSizeEx(handle.get(), &size) || size.QuadPart < 0) return File();
  return adopt(handle.release(), uint64_t(size.QuadPart));
}

// A file another program holds for a moment is waited for.
File openForWriting(const Path& native, OpenMode mode) {
  // OpenMode::New never reaches here (openFile sends it to createNew), so OPEN_ALWAYS serves
  // Append, which opens an existing file or creates a missing one.
  const DWORD disposition =
      mode == OpenMode::StartOver ? CREATE_ALWAYS : mode == OpenMode::Existing ? OPEN_EXISTING : OPEN_ALWAYS;
  ScopedFileHandle handle(createFileRetrying(wide(native), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             disposition, FILE_ATTRIBUTE_NORMAL));
  if (!handle) return File();
  LARGE_INTEGER zero{};
  // Append moves the pointer to the end once, right after opening; later writes follow on from
  // there.
  if (mode == OpenMode::Append && !SetFilePointerEx(handle.get(), zero, nullptr, FILE_END)) return File();
  return adopt(handle.release());
}

Path temporaryName(const Path& target, int attempt) {
  return target + u".part~" + char16_t(u'0' + attempt / 10) + char16_t(u'0' + attempt % 10);
}

}  // namespace

// Slashes are turned first because the "\\?\" form takes names as written. For example, "C:/a/b"
// becomes "\\?\C:\a\b", and "\\server\share\x" becomes "\\?\UNC\server\share\x".
Path longPath(const Path& path) {
  Path p = path;
  for (char16_t& c : p) {
    if (c == u'/') c = u'\\';
  }
  // The device form is refused both as given and after fullPathName has made the path full.
  if (startsWith(p, u"\\\\.\\")) return Path();
  if (startsWith(p, u"\\\\?\\")) return p;
  const Path full = fullPathName(p);
  if (full.empty() || startsWith(full, u"\\\\.\\")) return Path();
  if (startsWith(full, u"\\\\?\\")) return full;
  if (startsWith(full, u"\\\\")) return u"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  return u"\\\\?\\" + full;
}

uint64_t File::size() const { return native_ ? native_->size : 0; }

bool File::writeAll(const void* data, size_t size) {
  if (!native_) return false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD want = DWORD(size > kMostPerCall ? kMostPerCall : size);
    DWORD put = 0;
    // A write that moves zero bytes counts as a failure, so the loop cannot spin without progress.
    if (!WriteFile(native_->handle.get(), p, want, &put, nullptr) || put == 0) return false;
    p += put;
    size -= put;
  }
  return true;
}

size_t File::readAt(uint64_t offset, void* buffer, size_t n) {
  if (!native_) return 0;
  size_t done = 0;
  while (done < n) {
    // The OVERLAPPED structure gives each read its own position, split into 32-bit halves. For
    // example, 0x100000010 gives Offset 0x10 and OffsetHigh 1. The loop stops at the end of the
    // file or on an error.
    OVERLAPPED at = {};
    const uint64_t pos = offset + done;
    at.Offset = DWORD(pos & 0xFFFFFFFFu);
    at.OffsetHigh = DWORD(pos >> 32);
    const DWORD want = DWORD(n - done > kMostPerCall ? kMostPerCall : n - done);
    DWORD got = 0;
    if (!ReadFile(native_->handle.get(), static_cast<char*>(buffer) + done, want, &got, &at) || got == 0)
      break;
    done += got;
  }
  return done;
}

bool File::flush() { return native_ && FlushFileBuffers(native_->handle.get()); }

bool File::close() {
  if (!native_) return true;
  const bool closed = native_->handle.reset();
  native_.reset();
  return closed;
}

// Nothing to wait for: a file held by another program stands there already.
File createNew(const Path& native) {
  // Share mode 0 with CREATE_NEW fails when anything already stands under the name, and keeps
  // other programs from opening the file while this handle is open.
  return adopt(CreateFileW(wide(native), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

File openFile(const Path& path, OpenMode mode) {
  const Path native = longPath(path);
  if (native.empty()) return File();
  if (mode == OpenMode::New) return createNew(native);
  return mode == OpenMode::Read ? openForReading(native) : openForWriting(native, mode);
}

File createTemporaryBeside(const Path& target, Path* temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const Path name = temporaryName(target, attempt);
    const Path native = longPath(name);
    if (native.empty()) return File();
    File file = createNew(native);
    if (file.isOpen()) {
      *temporary = name;
      return file;
    }
    // These errors mean the name is taken or held, so the next number is tried; any other error
    // ends the search with no file.
    const DWORD error = GetLastError();
    // A leftover of an earlier run, or one a scanner holds: take the next name.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_SHARING_VIOLATION &&
        error != ERROR_ACCESS_DENIED)
      return File();
  }
  return File();
}

bool replaceFile(const Path& source, const Path& target, HeldWait wait) {
  const Path from = longPath(source), to = longPath(target);
  // The wait in milliseconds for a held target comes from file_in_use_win.h: the longer one when a
  // download replaces a program that a scanner may be examining.
  const unsigned waitMs = wait == HeldWait::ForScanner ? kScannerHoldWaitMs : kHeldFileWaitMs;
  return !from.empty() && !to.empty() && replaceFileRetrying(wide(from), wide(to), waitMs);
}

Path shortPathOf(const Path& path) {
  // Called without a buffer, GetShortPathNameW returns the size needed including the terminator.
  // Called with the buffer, it returns the length without the terminator. A result that is not
  // below size means the buffer was too small, so the call gives up. The path is passed as given,
  // not through longPath.
  const DWORD size = GetShortPathNameW(wide(path), nullptr, 0);
  if (size == 0) return Path();
  Path shortForm(size, u'\0');
  const DWORD written = GetShortPathNameW(wide(path), reinterpret_cast<wchar_t*>(&shortForm[0]), size);
  if (written == 0 || written >= size) return Path();
  shortForm.resize(written);
  return shortForm;
}

bool removeFile(const Path& path) {
  const Path native = longPath(path);
  return !native.empty() && deleteFileRetrying(wide(native));
}

bool makeDirectory(const Path& path, bool* created) {
  const Path native = longPath(path);
  // CreateDirectoryW fails when anything already stands at the path, so created is false then, and
  // the isDirectory check decides the result.
  const bool made = !native.empty() && CreateDirectoryW(wide(native), nullptr);
  if (created) *created = made;
  return made || isDirectory(path);
}

bool isDirectory(const Path& path) {
  const Path native = longPath(path);
  const DWORD attributes = native.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide(native));
  // A missing path, or one whose attributes cannot be read, gives INVALID_FILE_ATTRIBUTES and so
  // is no directory.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFullPath(const Path& path) {
  const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  // "C:\x" passes the drive test and "\\server\share" passes the second test; "C:x", "\x" and "\\"
  // pass neither.
  const bool letter = path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
  if (letter && path[1] == u':' && separator(path[2])) return true;
  return path.size() > 2 && separator(path[0]) && separator(path[1]);
}

bool isFile(const Path& path) {
  const Path native = longPath(path);
  const DWORD attributes = native.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide(native));
  // Anything that exists and is not a directory counts as a file.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace runtime
