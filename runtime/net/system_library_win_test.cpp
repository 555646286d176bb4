// Where libraries come from. planted_library.dll is built beside this test
// program, where a planted DLL would sit beside the installer.
#include "runtime/process/system_library_win.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/net/wininet_api_win.h"

using namespace runtime;

namespace {

std::wstring besideThisProgram(const wchar_t* file) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L'\\') + 1) + file;
}

std::wstring modulePath(HMODULE m) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(m, path, MAX_PATH);
  return path;
}

std::wstring systemFolder() {
  wchar_t dir[MAX_PATH] = {};
  GetSystemDirectoryW(dir, MAX_PATH);
  return dir;
}

bool startsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix) {
  return text.size() >= prefix.size() &&
         CompareStringOrdinal(text.c_str(), int(prefix.size()), prefix.c_str(), int(prefix.size()),
                              TRUE) == CSTR_EQUAL;
}

}  // namespace

// Without the restriction the program's folder is searched: the planted
// library loads by its bare name (so the test below is not empty).
TEST(LibrarySearch, UnrestrictedTheProgramsFolderIsSearched) {
  HMODULE m = LoadLibraryW(L"planted_library.dll");
  EXPECT_NE(m, nullptr);
  if (m) FreeLibrary(m);
}

TEST(LibrarySearch, RestrictedALibraryBesideTheProgramIsNotLoaded) {
  ASSERT_TRUE(restrictLibrarySearch());
  EXPECT_EQ(LoadLibraryW(L"planted_library.dll"), nullptr);
  EXPECT_EQ(LoadLibraryExW(L"planted_library.dll", nullptr, 0), nullptr);
  // It is there and loadable when named in full.
  HMODULE m = LoadLibraryW(besideThisProgram(L"planted_library.dll").c_str());
  EXPECT_NE(m, nullptr);
  if (m) FreeLibrary(m);
}

TEST(LibrarySearch, SystemLibrariesComeFromTheSystemFolder) {
  EXPECT_EQ(loadSystemLibrary(L"planted_library.dll"), nullptr);
  ASSERT_NE(winInet(), nullptr);
  const std::wstring wininet = modulePath(GetModuleHandleW(L"wininet.dll"));
  EXPECT_TRUE(startsWithIgnoringCase(wininet, systemFolder() + L"\\"))
      << std::string(wininet.begin(), wininet.end());
}
