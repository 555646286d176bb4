#include "runtime/process/system_library_win.h"

#include <string>

namespace runtime {

namespace {

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
#endif

using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);

// UTF-16 strings, not std::wstring: the run time library's compiled
// std::wstring would come along whole (some 35 KB of the program).
std::u16string systemFolder() {
  wchar_t dir[MAX_PATH];
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(dir), n);
}

}  // namespace

bool restrictLibrarySearch() {
  // Not in every Windows 7 (it came with an update): looked up, not imported.
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC found = kernel ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
  const auto setDefault =
      reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(found));
  const bool restricted = setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // An empty string takes the current directory out of the search order.
  SetDllDirectoryW(L"");
  return restricted;
}

HMODULE loadSystemLibrary(const wchar_t* name) {
  if (HMODULE m = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return m;
  // A Windows without the search flags refuses them: name the file in full.
  const std::u16string dir = systemFolder();
  if (dir.empty()) return nullptr;
  const std::u16string file = dir + u"\\" + reinterpret_cast<const char16_t*>(name);
  return LoadLibraryW(reinterpret_cast<const wchar_t*>(file.c_str()));
}

}  // namespace runtime
