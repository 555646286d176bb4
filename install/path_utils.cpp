// The portable path operations: the NUL cut of wide texts, the drive-path
// sanity check and the directory chain.
#include "install/path_utils.h"

#include <chrono>
#include <cstddef>

#include "runtime/process/app_runtime.h"
#include "runtime/fs/files.h"
#include "runtime/text/text_search.h"

namespace install {

namespace {

CreateDirectoryObserver g_createDirectoryObserver = nullptr;
int g_entriesSinceEvents = 0;
std::chrono::steady_clock::time_point g_lastEvents;

// WideText bytes up to the first zero unit as UTF-16.
std::u16string unitsOf(const WideText& wide) {
  const WideText cut = trimAtNul(wide, false);
  std::u16string units(cut.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = char16_t(cut[2 * i] | (cut[2 * i + 1] << 8));
  return units;
}

WideText wideOf(const std::u16string& units) {
  WideText out;
  out.reserve(units.size() * 2 + 2);
  for (char16_t u : units) {
    out.push_back(uint8_t(u & 0xFF));
    out.push_back(uint8_t(u >> 8));
  }
  out.insert(out.end(), 2, 0);
  return out;
}

void tellObserver(const std::u16string& path, bool created) {
  if (g_createDirectoryObserver) g_createDirectoryObserver(wideOf(path), created);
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

WideText trimAtNul(const WideText& wide, bool addTerminator) {
  if (wide.size() < 2) return WideText();
  std::size_t cut = 0;
  while (cut + 2 <= wide.size() && (wide[cut] != 0 || wide[cut + 1] != 0)) cut += 2;
  if (cut == 0) return WideText();
  WideText out(wide.begin(), wide.begin() + std::ptrdiff_t(cut));
  if (addTerminator) out.insert(out.end(), 2, 0);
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

void deletedOneEntry() {
  // Large files take long to delete on some disks: a few dozen of them must
  // not hold the window either.
  const auto now = std::chrono::steady_clock::now();
  if (g_entriesSinceEvents == 0) g_lastEvents = now;
  if (++g_entriesSinceEvents < kEntriesBetweenEvents && now - g_lastEvents < kTimeBetweenEvents) return;
  g_entriesSinceEvents = 0;
  runtime::processEvents();
}

void setCreateDirectoryObserverForTesting(CreateDirectoryObserver observer) {
  g_createDirectoryObserver = observer;
}

void createDirectoryChainWide(const WideText& path) {
  const std::u16string units = unitsOf(path);
  if (units.size() < 3) return;
  runtime::makeDirectoryChain(units, &tellObserver);
}

bool createDirectoryChain(const Text& path) {
  const WideText wide = textToWide(path);
  createDirectoryChainWide(wide);
  return isDirectoryWide(wide);
}

}  // namespace install
