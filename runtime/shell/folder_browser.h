// The folder browser of the custom install: a modal dialog in which the user
// picks a folder.
#pragma once

#include <string>

#include "runtime/text/text.h"

namespace runtime {

// What the user chose, as the install can use it.
struct ChosenFolder {
  // GBK, with no trailing backslash except on a drive root (X:\); empty
  // when the user cancelled, picked something without a file-system path,
  // or a folder without a GBK form.
  Text path;
  // A folder was chosen, but neither its path nor its short (8.3) form has
  // a GBK form: the user must be told, not sent to the default folder.
  bool noGbkForm = false;
};

// Shows the folder browser with title and returns the chosen folder.
ChosenFolder browseForFolder(const Text& title);

// The dialog's answer (UTF-16; empty when cancelled) as the install takes it.
ChosenFolder chosenFolderOf(const std::u16string& path);

// The OS dialog behind browseForFolder, answering the chosen folder's path
// (folder_browser_win.cpp; the native build has no dialog and answers as if
// cancelled).
std::u16string showFolderDialog(const Text& title);

// Test seam: when set, called instead of the dialog and its answer taken.
using FolderBrowserHook = std::u16string (*)(const Text& title);
void setFolderBrowserHookForTesting(FolderBrowserHook hook);

}  // namespace runtime
