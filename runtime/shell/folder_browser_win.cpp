// The Windows folder dialog, with texts converted by code page 936 so that
// Chinese titles and paths read correctly on a Windows of any locale.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "runtime/handles/scoped_handle_win.h"
#include "runtime/shell/folder_browser.h"
#include "runtime/text/codepage.h"

namespace runtime {

std::u16string showFolderDialog(const Text& title) {
  ComApartment com;
  const std::u16string wideTitle = gbkToUtf16(title);
  BROWSEINFOW info = {};
  info.hwndOwner = GetActiveWindow();
  info.pidlRoot = nullptr;  // the desktop
  info.lpszTitle = reinterpret_cast<LPCWSTR>(wideTitle.c_str());
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX;
  // The item list is freed with the COM allocator.
  CoTaskMemPtr<LPITEMIDLIST> chosen(SHBrowseForFolderW(&info));
  if (!chosen.get()) return std::u16string();
  wchar_t path[MAX_PATH + 1] = {};
  if (!SHGetPathFromIDListW(chosen.get(), path)) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(path));
}

}  // namespace runtime
