/*
 * Windows backends for the file commands: GBK paths are turned into UTF-16 for the wide Win32
 * calls. A whole-file write goes to a new ".part~NN" file beside the target, is closed, and is
 * then moved over the target with replaceFileRetrying, so the target changes only after every byte
 * was written. When any step fails, the temporary is deleted.
 */
#include <windows.h>

#include <algorithm>

#include "runtime/codepage.h"
#include "runtime/file_commands.h"
#include "runtime/file_in_use_win.h"
#include "runtime/scoped_handle_win.h"

namespace {

std::wstring widePath(const Text& path) {
  std::u16string w = gbkToUtf16(path);
  return std::wstring(w.begin(), w.end());
}

Text gbkPath(const std::wstring& path) { return utf16ToGbk(std::u16string(path.begin(), path.end())); }

bool writeAll(HANDLE h, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // Pieces are at most 1 MiB, so each length fits the DWORD that WriteFile takes.
    DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    // A write that takes fewer bytes than asked counts as a failure.
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr) || written != chunk) return false;
    done += written;
  }
  return true;
}

// A new file beside target, opened for writing and shared with no one. Its
// path, or empty when none could be made.
std::wstring createNewBeside(const std::wstring& target, ScopedFileHandle& file) {
  // Tries names ".part~00" to ".part~99", which is 100 attempts, writing the two digits of attempt
  // into the suffix.
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[] = L".part~00";
    suffix[6] = wchar_t(L'0' + attempt / 10);
    suffix[7] = wchar_t(L'0' + attempt % 10);
    std::wstring temp = target + suffix;
    // CREATE_NEW fails on an existing name, so no existing file is ever overwritten. Share mode 0
    // keeps others out while the file is being written.
    file.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) return temp;
    const DWORD error = GetLastError();
    // A leftover of an earlier run, or one a scanner holds: take the next name.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS &&
        error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
      return std::wstring();
  }
  return std::wstring();
}

}  // namespace

bool createOneDirectory(const Text& path) {
  std::wstring w = widePath(path);
  if (w.empty()) return false;
  // The result is ignored: an already existing directory also passes the attribute check below.
  CreateDirectoryW(w.c_str(), nullptr);
  DWORD attrs = GetFileAttributesW(w.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool deleteOneFile(const Text& path) {
  std::wstring w = widePath(path);
  if (w.empty()) return false;
  return deleteFileRetrying(w.c_str());
}

bool fileExists(const Text& path) {
  std::wstring w = widePath(path);
  if (w.empty()) return false;
  DWORD attrs = GetFileAttributesW(w.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool readWholeFile(const Text& path, Bytes* out) {
  out->clear();
  std::wstring w = widePath(path);
  if (w.empty()) return false;
  // Sharing read and write lets a file that another handle is writing still be read.
  ScopedFileHandle f(CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return false;
  uint8_t buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(f.get(), buf, sizeof buf, &got, nullptr)) return false;
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) return true;
    out->insert(out->end(), buf, buf + got);
  }
}

bool writeWholeFile(const Text& path, const Bytes& bytes) {
  std::wstring w = widePath(path);
  if (w.empty()) return false;
  ScopedFileHandle f;
  std::wstring temp = createNewBeside(w, f);
  if (temp.empty()) return false;
  bool ok = writeAll(f.get(), bytes);
  // reset's result joins ok, so the temporary is moved in only when it also closed without error.
  ok = f.reset() && ok;
  if (ok) ok = replaceFileRetrying(temp.c_str(), w.c_str());
  if (!ok) DeleteFileW(temp.c_str());
  return ok;
}

Text createTemporaryBeside(const Text& target) {
  std::wstring w = widePath(target);
  if (w.empty()) return Text();
  ScopedFileHandle f;
  std::wstring temp = createNewBeside(w, f);
  if (temp.empty()) return Text();
  // The file is closed before its path is returned, so the caller can open it.
  if (!f.reset()) {
    DeleteFileW(temp.c_str());
    return Text();
  }
  return gbkPath(temp);
}

bool replaceFile(const Text& source, const Text& target) {
  std::wstring from = widePath(source), to = widePath(target);
  if (from.empty() || to.empty()) return false;
  return replaceFileRetrying(from.c_str(), to.c_str());
}
