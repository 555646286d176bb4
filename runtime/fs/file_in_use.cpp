#include "runtime/fs/file_in_use.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "runtime/process/app_runtime.h"
#include "runtime/text/codepage.h"

namespace runtime {

namespace {

HeldFileWatch* g_innermostWatch = nullptr;
HeldFileWait g_wait = nullptr;

// Waits in short slices, letting the window repaint and answer meanwhile.
void waitAnswering(unsigned milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    processEvents();
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        end - now, std::chrono::milliseconds(20)));
  }
}

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

Text lastComponent(const std::u16string& path) {
  size_t end = path.size();
  while (end > 0 && isSeparator(path[end - 1])) --end;
  size_t begin = end;
  while (begin > 0 && !isSeparator(path[begin - 1])) --begin;
  return utf16ToGbk(path.substr(begin, end - begin));
}

}  // namespace

bool retryWhileHeld(const std::u16string& path, const std::function<FileTry()>& attempt) {
  for (int tries = 1;; ++tries) {
    const FileTry result = attempt();
    if (result == FileTry::Done) return true;
    if (result == FileTry::Failed) return false;
    if (tries == kHeldFileAttempts) break;
    (g_wait ? g_wait : waitAnswering)(kHeldFileWaitMs);
  }
  noteHeldFile(path);
  return false;
}

HeldFileWatch::HeldFileWatch() : outer_(g_innermostWatch) { g_innermostWatch = this; }

HeldFileWatch::~HeldFileWatch() { g_innermostWatch = outer_; }

std::vector<Text> HeldFileWatch::heldNames() const {
  std::vector<Text> names;
  for (const std::u16string& path : held_) {
    Text name = lastComponent(path);
    bool seen = false;
    for (const Text& n : names) seen = seen || n == name;
    if (!seen) names.push_back(name);
  }
  return names;
}

void noteHeldFile(const std::u16string& path) {
  if (g_innermostWatch) g_innermostWatch->held_.push_back(path);
}

void setHeldFileWaitForTesting(HeldFileWait wait) { g_wait = wait; }

}  // namespace runtime
