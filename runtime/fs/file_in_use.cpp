#include "runtime/fs/file_in_use.h"

#include "runtime/process/answering_wait.h"
#include "runtime/text/codepage.h"
#include "runtime/text/path_parts.h"

namespace runtime {

namespace {

HeldFileWatch* g_innermostWatch = nullptr;
HeldFileWait g_wait = nullptr;

}  // namespace

bool retryWhileHeld(const std::u16string& path, const std::function<FileTry()>& attempt) {
  for (int tries = 1;; ++tries) {
    const FileTry result = attempt();
    if (result == FileTry::Done) return true;
    if (result == FileTry::Failed) return false;
    if (tries == kHeldFileAttempts) break;
    // The window repaints and answers while the file is waited for.
    (g_wait ? g_wait : pauseWhileAnswering)(kHeldFileWaitMs);
  }
  noteHeldFile(path);
  return false;
}

HeldFileWatch::HeldFileWatch() : outer_(g_innermostWatch) { g_innermostWatch = this; }

HeldFileWatch::~HeldFileWatch() { g_innermostWatch = outer_; }

std::vector<Text> HeldFileWatch::heldNames() const {
  std::vector<Text> names;
  for (const std::u16string& path : held_) {
    Text name = utf16ToGbk(lastComponent(path));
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
