#include "runtime/shell/folder_browser.h"

#include "runtime/fs/file_commands.h"

namespace runtime {

namespace {

FolderBrowserHook g_hook = nullptr;

}  // namespace

ChosenFolder browseForFolder(const Text& title) {
  return chosenFolderOf(g_hook ? g_hook(title) : showFolderDialog(title));
}

ChosenFolder chosenFolderOf(const std::u16string& path) {
  // Only a drive root (X:\) keeps its backslash; Wine reports some special
  // folders with one, which would double the separator before "LanJing".
  std::u16string trimmed = path;
  while (trimmed.size() > 3 && trimmed.back() == u'\\') trimmed.pop_back();
  ChosenFolder chosen;
  if (trimmed.empty()) return chosen;
  // A name GBK cannot write: the folder's short form, or the user is told.
  chosen.path = textOfPath(trimmed);
  chosen.noGbkForm = chosen.path.empty();
  return chosen;
}

void setFolderBrowserHookForTesting(FolderBrowserHook hook) { g_hook = hook; }

}  // namespace runtime
