// Native build: there are no shell links. A small text file under the link's
// name holds the target path (UTF-8), so the install's steps, and the check
// of the shortcut's result, run the same way in the native tests.
#include "runtime/codepage.h"
#include "runtime/file_commands.h"
#include "runtime/shortcut.h"

bool createShortcut(const Text& linkName, const Text& targetPath) {
  const std::string target = textToUtf8(targetPath);
  return writeWholeFile(linkName + ".lnk", Bytes(target.begin(), target.end()));
}

Text shortcutTarget(const Text& linkPath) {
  Bytes content;
  if (!readWholeFile(linkPath, &content)) return {};
  return utf8ToText(std::string(content.begin(), content.end()));
}
