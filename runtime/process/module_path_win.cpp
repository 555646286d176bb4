#include <windows.h>

#include <string>
#include <vector>

#include "runtime/process/module_path.h"
#include "runtime/text/codepage.h"
#include "runtime/text/path_parts.h"

namespace runtime {

namespace {

std::u16string widePath() {
  // Paths may exceed MAX_PATH: grow until the name fits.
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::u16string(reinterpret_cast<const char16_t*>(buf.data()), n);
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

Text moduleFilePath() { return utf16ToGbk(widePath()); }

// Split before converting: in GBK a backslash byte can be the second half of
// a Chinese character.
Text moduleFileName() { return utf16ToGbk(moduleFileNameWide()); }

std::u16string moduleFileNameWide() { return lastComponent(widePath()); }

std::u16string fullPathName(const std::u16string& path) {
  const wchar_t* in = reinterpret_cast<const wchar_t*>(path.c_str());
  const DWORD needed = GetFullPathNameW(in, 0, nullptr, nullptr);
  if (needed == 0) return std::u16string();
  std::u16string full(needed, u'\0');
  const DWORD length = GetFullPathNameW(in, needed, reinterpret_cast<wchar_t*>(&full[0]), nullptr);
  if (length == 0 || length >= needed) return std::u16string();
  full.resize(length);
  return full;
}

void enterProgramFolder() {
  const std::u16string folder = folderOf(widePath());
  if (!folder.empty()) SetCurrentDirectoryW(reinterpret_cast<const wchar_t*>(folder.c_str()));
}

}  // namespace runtime
