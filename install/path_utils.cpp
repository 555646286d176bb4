// The Text and WideText wrappers of the file layer's path operations, and
// the drive-path sanity check.
#include "install/path_utils.h"

#include "runtime/fs/directory_tree.h"
#include "runtime/fs/file_commands.h"
#include "runtime/text/text_search.h"

namespace install {

using runtime::pathOfText;

namespace {

CreateDirectoryObserver g_createDirectoryObserver = nullptr;

void tellObserver(const runtime::Path& path, bool created) {
  if (g_createDirectoryObserver) g_createDirectoryObserver(runtime::wideTextOfUtf16(path), created);
}

// Paths of fewer than three characters create nothing.
void makeChain(const runtime::Path& path) {
  if (path.size() < 3) return;
  runtime::makeDirectoryChain(path, &tellObserver);
}

// Replaces every occurrence of pair with single until none is left. Each
// round that changes anything makes the text shorter, so the loop ends even
// if the search and the replacement ever disagreed about a match.
Text collapseRuns(Text text, const Text& pair, const Text& single) {
  for (;;) {
    Text shorter = runtime::textReplaceAll(text, pair, single);
    if (shorter.size() >= text.size()) return text;
    text.swap(shorter);
  }
}

bool contains(const Text& text, const Text& needle) { return runtime::textFind(text, needle, 1) > 0; }

// A drive letter and a colon followed by separators only. Counting bytes
// alone would let C:/ through once a backslash is appended to it (C:/\),
// and the refresh would then empty the whole drive.
bool isBareDriveRoot(const Text& w) {
  const std::size_t end = w.find_last_not_of("\\/");
  return end == 1 && w.size() > 2;
}

}  // namespace

WideText textToWide(const Text& text) { return runtime::wideTextOfUtf16(pathOfText(text)); }

WideText trimAtNul(const WideText& wide, bool addTerminator) {
  WideText out = runtime::wideTextOfUtf16(runtime::utf16OfWideText(wide));
  if (!addTerminator && !out.empty()) out.resize(out.size() - 2);
  return out;
}

bool isValidPath(const Text& path, bool rejectRoot) {
  // The GBK-aware search keeps the second byte of a Chinese character (which
  // may be 0x5C) from being taken for a separator.
  Text w = collapseRuns(path, "\\\\", "\\");
  w = collapseRuns(w, "//", "/");
  if (w.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(w[0]);
  const unsigned char drive = (first >= 'a' && first <= 'z') ? first - ('a' - 'A') : first;
  if (drive < 'A' || drive > 'Z') return false;
  if (!contains(w, ":\\") && !contains(w, ":/")) return false;
  if (rejectRoot && isBareDriveRoot(w)) return false;
  return true;
}

bool isDirectory(const Text& path) { return runtime::isDirectory(pathOfText(path)); }

bool isDirectoryWide(const WideText& path) { return runtime::isDirectory(runtime::utf16OfWideText(path)); }

bool deleteTree(const Text& path) { return runtime::deleteTree(pathOfText(path)); }

bool deleteTreeWide(const WideText& path) { return runtime::deleteTree(runtime::utf16OfWideText(path)); }

void setCreateDirectoryObserverForTesting(CreateDirectoryObserver observer) {
  g_createDirectoryObserver = observer;
}

void createDirectoryChainWide(const WideText& path) { makeChain(runtime::utf16OfWideText(path)); }

bool createDirectoryChain(const Text& path) {
  const runtime::Path dir = pathOfText(path);
  makeChain(dir);
  return runtime::isDirectory(dir);
}

// Emptied where it stands: a folder removed and made again fails while a
// scanner still holds one of its deleted entries.
bool refreshAbsoluteDirectory(const runtime::Path& dir) {
  if (!runtime::isDirectory(dir) || runtime::isDriveRoot(dir)) return true;  // nothing of ours to empty
  return runtime::emptyDirectory(dir);
}

}  // namespace install
