/*
 * Creates and reads Windows shell links through the COM ShellLink object, converting GBK paths to
 * UTF-16 on the way in and back to GBK on the way out. Each public function holds a ComApartment
 * for its whole body and creates an IShellLinkW. It then reaches the link file through the
 * object's IPersistFile interface: Save in createShortcut, and Load through loadLink for the two
 * readers. Each step returns failure at the first failed HRESULT.
 */
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "runtime/handles/scoped_handle_win.h"
#include "runtime/shell/shortcut.h"
#include "runtime/text/codepage.h"
#include "runtime/text/path_parts.h"

namespace runtime {

namespace {

// Only a reinterpretation, since wchar_t holds UTF-16 units on Windows; the pointer lives only as
// long as text, so win(gbkToUtf16(...)) is valid just until the end of the full expression that
// uses it.
const wchar_t* win(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// Copies the units up to the first zero unit.
std::u16string fromWin(const wchar_t* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

template <typename Interface>
void** place(ComPtr<Interface>& pointer) {
  // Adapts the pointer's out-slot to the void** form that CoCreateInstance and QueryInterface
  // take.
  return reinterpret_cast<void**>(pointer.receive());
}

}  // namespace

bool createShortcut(const Text& linkName, const Text& targetPath) {
  ComApartment com;
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              place(link))))
    return false;
  if (FAILED(link.get()->SetPath(win(gbkToUtf16(targetPath))))) return false;
  // The product opens Data\... and Config\... relative to its current
  // directory: started from the desktop it must start in its own folder.
  const std::u16string folder = folderOf(gbkToUtf16(targetPath));
  // The folder comes from folderOf, so a target "C:\setup.exe" starts in "C:\", not the
  // drive-relative "C:".
  if (FAILED(link.get()->SetWorkingDirectory(win(folder)))) return false;
  // The only step whose result is not checked.
  link.get()->SetShowCmd(SW_SHOW);
  ComPtr<IPersistFile> file;
  if (FAILED(link.get()->QueryInterface(IID_IPersistFile, place(file)))) return false;
  // ".lnk" is appended while the name is still GBK, then the whole name is converted.
  return SUCCEEDED(file.get()->Save(win(gbkToUtf16(linkName + ".lnk")), TRUE));
}

namespace {

// The link is created into the caller's pointer, so the loaded object stays usable after this
// returns.
bool loadLink(const Text& linkPath, ComPtr<IShellLinkW>& link) {
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              place(link))))
    return false;
  ComPtr<IPersistFile> file;
  if (FAILED(link.get()->QueryInterface(IID_IPersistFile, place(file)))) return false;
  return SUCCEEDED(file.get()->Load(win(gbkToUtf16(linkPath)), STGM_READ));
}

}  // namespace

Text shortcutWorkingDirectory(const Text& linkPath) {
  ComApartment com;
  ComPtr<IShellLinkW> link;
  if (!loadLink(linkPath, link)) return {};
  wchar_t dir[MAX_PATH * 2] = {};
  // The count is in wchar_t units (MAX_PATH * 2 = 520), not bytes; a directory with no GBK form
  // comes back as an empty text.
  if (FAILED(link.get()->GetWorkingDirectory(dir, int(sizeof dir / sizeof dir[0])))) return {};
  return utf16ToGbk(fromWin(dir));
}

Text shortcutTarget(const Text& linkPath) {
  ComApartment com;
  ComPtr<IShellLinkW> link;
  if (!loadLink(linkPath, link)) return {};
  // The item list holds the target's names in UTF-16; the plain path of the
  // link may have gone through the system's ANSI code page.
  wchar_t target[MAX_PATH * 2] = {};
  // When GetIDList fails or gives no list, target stays zero and the raw path below is used
  // instead.
  CoTaskMemPtr<LPITEMIDLIST> items;
  if (SUCCEEDED(link.get()->GetIDList(items.receive())) && items &&
      !SHGetPathFromIDListW(items.get(), target))
    target[0] = 0;
  if (!target[0] &&
      FAILED(link.get()->GetPath(target, int(sizeof target / sizeof target[0]), nullptr, SLGP_RAWPATH)))
    return {};
  // Empty when the path has no GBK form, the same as when the link could not be read.
  return utf16ToGbk(fromWin(target));
}

}  // namespace runtime
