#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "install/running_program.h"
#include "runtime/codepage.h"
#include "runtime/scoped_handle_win.h"

namespace {

std::wstring wide(const Text& text) {
  const std::u16string w = runtime::gbkToUtf16(text);
  return std::wstring(w.begin(), w.end());
}

std::wstring fullPathOf(const std::wstring& path) {
  const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

std::wstring fileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// File names and paths on Windows match without regard to letter case.
bool sameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// The full path of the process's image, or empty when it cannot be read.
std::wstring imagePathOf(DWORD processId) {
  runtime::ScopedKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return std::wstring();
  wchar_t path[MAX_PATH * 4];
  DWORD size = DWORD(sizeof path / sizeof path[0]);
  if (!QueryFullProcessImageNameW(process.get(), 0, path, &size)) return std::wstring();
  return std::wstring(path, size);
}

}  // namespace

bool isProgramRunning(const Text& programPath) {
  const std::wstring target = fullPathOf(wide(programPath));
  const std::wstring targetName = fileNameOf(target);
  if (targetName.empty()) return false;
  runtime::ScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self || !sameName(fileNameOf(entry.szExeFile), targetName)) continue;
    const std::wstring image = imagePathOf(entry.th32ProcessID);
    if (image.empty() || sameName(fullPathOf(image), target)) return true;
  }
  return false;
}
