#include <windows.h>
#include <shlobj.h>

#include "runtime/shell/shell_folders.h"
#include "runtime/text/codepage.h"

namespace runtime {

Text specialFolderPath(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) return Text();
  Text folder = utf16ToGbk(std::u16string(reinterpret_cast<const char16_t*>(path)));
  if (folder.empty()) return Text();
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace runtime
