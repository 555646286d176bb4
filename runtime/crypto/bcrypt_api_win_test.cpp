// A bcrypt.dll planted beside this test program (a copy of a library that
// exports nothing) is never the one the program's cryptography uses.
#include "runtime/crypto/bcrypt_api_win.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring folderOf(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
  const std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L'\\'));
}

bool sameFolder(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

TEST(BCryptApi, ComesFromTheSystemFolderNotFromBesideTheProgram) {
  const std::wstring planted = folderOf(nullptr) + L"\\bcrypt.dll";
  ASSERT_NE(GetFileAttributesW(planted.c_str()), INVALID_FILE_ATTRIBUTES) << "the build plants it";
  ASSERT_NE(runtime::crypto::bcrypt(), nullptr);
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_TRUE(sameFolder(folderOf(GetModuleHandleW(L"bcrypt.dll")), system));
}
