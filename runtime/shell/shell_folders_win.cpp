#include <windows.h>
#include <shlobj.h>

#include "runtime/fs/file_commands.h"
#include "runtime/shell/shell_folders.h"

namespace runtime {

Text specialFolderPath(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) return Text();
  // A user name GBK cannot write (Hangul, say) gives the folder's short
  // form, or nothing: a '?' in its place would name another folder.
  Text folder = textOfPath(std::u16string(reinterpret_cast<const char16_t*>(path)));
  if (folder.empty()) return Text();
  if (folder.back() != '\\') folder += '\\';
  return folder;
}

}  // namespace runtime
