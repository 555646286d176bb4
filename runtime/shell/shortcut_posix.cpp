// Native build: there are no shell links. A small text file under the link's
// name holds the target path and the working directory (UTF-8, one line
// each), so the install's steps, and the check of the shortcut's result, run
// the same way in the native tests.
#include "runtime/fs/file_commands.h"
#include "runtime/shell/shortcut.h"
#include "runtime/text/codepage.h"
#include "runtime/text/path_parts.h"

namespace runtime {

namespace {

// Line `index` of the stand-in link file, or an empty text.
Text linkLine(const Text& linkPath, int index) {
  Bytes content;
  if (!readWholeFile(linkPath, &content)) return {};
  std::string text(content.begin(), content.end());
  for (; index > 0; --index) {
    const size_t end = text.find('\n');
    if (end == std::string::npos) return {};
    text.erase(0, end + 1);
  }
  return utf8ToText(text.substr(0, text.find('\n')));
}

}  // namespace

bool createShortcut(const Text& linkName, const Text& targetPath) {
  const std::string content =
      textToUtf8(targetPath) + "\n" + utf16ToUtf8(folderOf(gbkToUtf16(targetPath)));
  return writeWholeFile(linkName + ".lnk", Bytes(content.begin(), content.end()));
}

Text shortcutTarget(const Text& linkPath) { return linkLine(linkPath, 0); }

Text shortcutWorkingDirectory(const Text& linkPath) { return linkLine(linkPath, 1); }

}  // namespace runtime
