#include "runtime/shell/folder_browser.h"

#include "runtime/text/codepage.h"

namespace runtime {

namespace {

FolderBrowserHook g_hook = nullptr;

}  // namespace

Text browseForFolder(const Text& title) {
  if (g_hook) return g_hook(title);
  return showFolderDialog(title);
}

Text folderPathToText(const std::u16string& path) {
  // Only a drive root (X:\) keeps its backslash; Wine reports some special
  // folders with one, which would double the separator before "LanJing".
  std::u16string trimmed = path;
  while (trimmed.size() > 3 && trimmed.back() == u'\\') trimmed.pop_back();
  const Text text = utf16ToGbk(trimmed);
  if (gbkToUtf16(text) != trimmed) return Text();
  return text;
}

void setFolderBrowserHookForTesting(FolderBrowserHook hook) { g_hook = hook; }

}  // namespace runtime
