/*
 * Retries a file operation while another program holds the file, and collects the names of files
 * that stayed held. retryWhileHeld calls attempt and, between tries, waits through the test hook
 * g_wait or else pauseWhileAnswering. When it gives up, it passes the path to noteHeldFile, which
 * appends it to the watch in g_innermostWatch. Watches form a stack through outer_, so they must
 * end in the reverse order of their creation.
 */
#include "runtime/fs/file_in_use.h"

#include "runtime/fs/files.h"
#include "runtime/process/answering_wait.h"
#include "runtime/text/codepage.h"
#include "runtime/text/path_parts.h"

namespace runtime {

namespace {

HeldFileWatch* g_innermostWatch = nullptr;
HeldFileWait g_wait = nullptr;

}  // namespace

bool retryWhileHeld(const std::u16string& path, const std::function<FileTry()>& attempt, unsigned waitMs) {
  // With waitMs 2000: tries come at waited 0, 200, …, 2000, which is 11 tries and 10 waits before
  // giving up.
  for (unsigned waited = 0;; waited += kHeldFileRetryMs) {
    const FileTry result = attempt();
    if (result == FileTry::Done) return true;
    if (result == FileTry::Failed) return false;
    // The check follows the attempt, so a waitMs of 0 still gives one try and no wait.
    if (waited >= waitMs) break;
    // The window repaints and answers while the file is waited for.
    (g_wait ? g_wait : pauseWhileAnswering)(kHeldFileRetryMs);
  }
  noteHeldFile(path);
  return false;
}

FileTry fileTryOfWindowsAnswer(uint32_t error, uint32_t ntStatus, bool inUseElsewhere) {
  switch (error) {
    case kWinErrorSharingViolation:
    case kWinErrorLockViolation:
    case kWinErrorDirNotEmpty:
      return FileTry::Held;
    case kWinErrorAccessDenied:
      return ntStatus == kNtStatusDeletePending || inUseElsewhere ? FileTry::Held : FileTry::Failed;
    default:
      return FileTry::Failed;
  }
}

HeldFileWatch::HeldFileWatch() : outer_(g_innermostWatch) { g_innermostWatch = this; }

HeldFileWatch::~HeldFileWatch() { g_innermostWatch = outer_; }

std::vector<Text> HeldFileWatch::heldNames() const {
  std::vector<Text> names;
  for (const std::u16string& path : held_) {
    // "C:\x\libcurl.dll.part~07" is named "libcurl.dll"; the linear scan drops repeats and keeps
    // first-seen order.
    Text name = utf16ToGbk(lastComponent(targetOfTemporary(path)));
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
