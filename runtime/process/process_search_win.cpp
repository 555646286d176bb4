#include <windows.h>
#include <tlhelp32.h>

#include <functional>
#include <string>

#include "runtime/handles/scoped_handle_win.h"
#include "runtime/process/app_runtime.h"
#include "runtime/process/module_path.h"
#include "runtime/process/process_search.h"
#include "runtime/text/path_parts.h"

namespace runtime {

namespace {

constexpr DWORD kWindowSearchBudgetMs = 100;

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

std::u16string fromWide(const wchar_t* text, size_t length) {
  const char16_t* begin = reinterpret_cast<const char16_t*>(text);
  return std::u16string(begin, begin + length);
}

// File names and paths on Windows match without regard to letter case.
bool sameName(const std::u16string& a, const std::u16string& b) {
  return CompareStringOrdinal(wide(a), int(a.size()), wide(b), int(b.size()), TRUE) == CSTR_EQUAL;
}

std::u16string fullPathOrAsIs(const std::u16string& path) {
  const std::u16string full = fullPathName(path);
  return full.empty() ? path : full;
}

// The title of another process's window, read without a message to it.
std::u16string windowTitle(HWND w) {
  const int length = GetWindowTextLengthW(w);
  if (length <= 0) return std::u16string();
  // std::u16string, not std::wstring: the latter brings the run time
  // library's whole compiled wstring into the program.
  std::u16string title(size_t(length) + 1, u'\0');
  const int copied = GetWindowTextW(w, reinterpret_cast<wchar_t*>(&title[0]), length + 1);
  title.resize(size_t(copied > 0 ? copied : 0));
  return title;
}

// The full path of the process's image, or empty when it cannot be read.
std::u16string imagePathOf(DWORD processId) {
  ScopedKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return std::u16string();
  wchar_t path[MAX_PATH * 4];
  DWORD size = DWORD(sizeof path / sizeof path[0]);
  if (!QueryFullProcessImageNameW(process.get(), 0, path, &size)) return std::u16string();
  return fromWide(path, size);
}

// The first other process whose executable file name is exeName and that
// accept takes; 0 when there is none.
DWORD findOtherProcess(const std::u16string& exeName, const std::function<bool(DWORD)>& accept) {
  ScopedFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  // The wide entries: the ANSI ones hold the names in the system's code
  // page, where a Chinese name may not survive.
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    // A copy of this program has the same name; this copy is never the one
    // sought.
    if (entry.th32ProcessID == self) continue;
    const std::u16string name = lastComponent(fromWide(entry.szExeFile, wcslen(entry.szExeFile)));
    if (sameName(name, exeName) && accept(entry.th32ProcessID)) return entry.th32ProcessID;
  }
  return 0;
}

void activateWindow(HWND w) {
  const DWORD target = GetWindowThreadProcessId(w, nullptr);
  const DWORD self = GetCurrentThreadId();
  AttachThreadInput(target, self, TRUE);
  SetActiveWindow(w);
  AttachThreadInput(target, self, FALSE);
  // Activation alone often only flashes the taskbar button; this process
  // may still take the foreground, as the user has just answered its box.
  SetForegroundWindow(w);
}

}  // namespace

bool isProgramFileRunning(const std::u16string& programPath) {
  const std::u16string target = fullPathOrAsIs(programPath);
  const std::u16string targetName = lastComponent(target);
  if (targetName.empty()) return false;
  return findOtherProcess(targetName, [&target](DWORD processId) {
           const std::u16string image = imagePathOf(processId);
           return image.empty() || sameName(fullPathOrAsIs(image), target);
         }) != 0;
}

void* findOtherProgramWindow(const std::u16string& className, const std::u16string& title) {
  const DWORD self = GetCurrentProcessId();
  const DWORD t0 = GetTickCount();
  HWND w = nullptr;
  while (GetTickCount() - t0 < kWindowSearchBudgetMs) {
    w = FindWindowExW(nullptr, w, wide(className), nullptr);
    if (!w) return nullptr;
    if (!IsWindowVisible(w)) continue;
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != self && !GetParent(w) && windowTitle(w) == title) return w;
    // Keep this copy's own window alive while the search goes on.
    processEvents();
  }
  return nullptr;
}

void bringWindowForward(void* window) {
  HWND w = static_cast<HWND>(window);
  if (!IsWindowVisible(w)) showWindowNotTopmost(w);
  if (IsIconic(w)) OpenIcon(w);
  activateWindow(w);
}

void showWindowNotTopmost(void* window) {
  if (!window) return;
  SetWindowPos(static_cast<HWND>(window), HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

}  // namespace runtime
