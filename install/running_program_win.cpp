/*
 * Walks a Toolhelp snapshot of processes to find one, other than this one, that runs the program
 * at a GBK path. Executable names are compared first, ignoring case. Only a process whose name
 * matches has its image path read, made full and compared with the full target path. An unreadable
 * image path counts as running. An empty target name or a failed snapshot answers false.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "install/running_program.h"
#include "runtime/text/codepage.h"
#include "runtime/fs/files_win.h"
#include "runtime/handles/scoped_handle_win.h"

namespace install {

namespace {

using runtime::Path;
using runtime::wide;

// Asks once for the size including the terminator, then fills the buffer. On any failure, or a
// result that no longer fits (length >= needed), it returns path as given. Example: needed 12 and
// length 11, so the resize drops the terminator.
Path fullPathOf(const Path& path) {
  const DWORD needed = GetFullPathNameW(wide(path), 0, nullptr, nullptr);
  if (needed == 0) return path;
  Path full(needed, u'\0');
  const DWORD length = GetFullPathNameW(wide(path), needed, reinterpret_cast<wchar_t*>(&full[0]), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

// The text after the last slash or backslash; a path that ends in one gives an empty name.
Path fileNameOf(const Path& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == Path::npos ? path : path.substr(slash + 1);
}

Path fromWide(const wchar_t* text, size_t length) {
  const char16_t* begin = reinterpret_cast<const char16_t*>(text);
  return Path(begin, begin + length);
}

// File names and paths on Windows match without regard to letter case.
bool sameName(const Path& a, const Path& b) {
  return CompareStringOrdinal(wide(a), int(a.size()), wide(b), int(b.size()), TRUE) == CSTR_EQUAL;
}

// The full path of the process's image, or empty when it cannot be read.
Path imagePathOf(DWORD processId) {
  runtime::ScopedKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return Path();
  wchar_t path[MAX_PATH * 4];
  DWORD size = DWORD(sizeof path / sizeof path[0]);
  if (!QueryFullProcessImageNameW(process.get(), 0, path, &size)) return Path();
  return fromWide(path, size);
}

}  // namespace

bool isProgramRunning(const Text& programPath) {
  const Path target = fullPathOf(runtime::gbkToUtf16(programPath));
  const Path targetName = fileNameOf(target);
  if (targetName.empty()) return false;
  runtime::ScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self || !sameName(fileNameOf(fromWide(entry.szExeFile, wcslen(entry.szExeFile))), targetName)) continue;
    const Path image = imagePathOf(entry.th32ProcessID);
    if (image.empty() || sameName(fullPathOf(image), target)) return true;
  }
  return false;
}

}  // namespace install
