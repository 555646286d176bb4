// Files held by another program. For a moment after a file is written a
// virus scanner, the indexer or a sync client may hold it; while the product
// runs, its program and the libraries it loaded cannot be replaced. Every
// write, replace and delete of the install therefore goes through
// retryWhileHeld, which tries again for a while before it gives up, and a
// file that stays held is named to the user instead of the network being
// blamed. A file the installer may not write (access denied) is not held:
// no wait changes that, so it fails at once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/text/text.h"

namespace runtime {

// What one try of a file operation gave. Each OS says which of its answers
// mean Held (fileTryOfWindowsAnswer for Windows).
enum class FileTry { Done, Held, Failed };

// Tries are kHeldFileRetryMs apart. Most operations wait kHeldFileWaitMs in
// all; a whole download taking the place of the old file waits
// kScannerHoldWaitMs, as long as a scanner takes to check a new program
// (its cloud look-up holds the file for 10 s by default).
constexpr unsigned kHeldFileRetryMs = 200;
constexpr unsigned kHeldFileWaitMs = 2000;
constexpr unsigned kScannerHoldWaitMs = 30000;

// Runs attempt until it answers Done or Failed, or, while it answers Held,
// until waitMs have passed in waits of kHeldFileRetryMs (the window keeps
// answering meanwhile). When path stays held it is reported to the
// innermost HeldFileWatch. True when a try was Done.
bool retryWhileHeld(const std::u16string& path, const std::function<FileTry()>& attempt,
                    unsigned waitMs = kHeldFileWaitMs);

// The Windows answers that are worth a wait: another program has the file
// open (a sharing or lock violation; or access denied while it holds the
// file without letting it be deleted, inUseElsewhere, which is what Windows
// answers a replace of a file in use), or an entry is still on its way
// out: access denied while its delete is pending (the NT status
// STATUS_DELETE_PENDING), or a folder not yet empty because an entry in it
// is (ERROR_DIR_NOT_EMPTY). Access denied for any other reason is final.
// Both builds know the numbers, so the rule is tested on both.
FileTry fileTryOfWindowsAnswer(uint32_t error, uint32_t ntStatus, bool inUseElsewhere);
constexpr uint32_t kWinErrorAccessDenied = 5;
constexpr uint32_t kWinErrorSharingViolation = 32;
constexpr uint32_t kWinErrorLockViolation = 33;
constexpr uint32_t kWinErrorDirNotEmpty = 145;
constexpr uint32_t kNtStatusDeletePending = 0xC0000056;

// Collects the files that stayed held while it lives, so that a step that
// failed can say which file was in use. Watches nest; the innermost one
// collects. UI thread only, like everything of the install.
class HeldFileWatch {
 public:
  HeldFileWatch();
  ~HeldFileWatch();
  HeldFileWatch(const HeldFileWatch&) = delete;
  HeldFileWatch& operator=(const HeldFileWatch&) = delete;

  bool anyHeld() const { return !held_.empty(); }
  // The last component of each held file's path (GBK), first seen first; a
  // temporary is named by the file it was made for.
  std::vector<Text> heldNames() const;

 private:
  friend void noteHeldFile(const std::u16string& path);
  HeldFileWatch* outer_;
  std::vector<std::u16string> held_;
};

// Reports a file that stayed held to the innermost watch (if any).
void noteHeldFile(const std::u16string& path);

// Test seam: how retryWhileHeld waits between tries (default: lets the
// window answer and sleeps). Null restores the default.
using HeldFileWait = void (*)(unsigned milliseconds);
void setHeldFileWaitForTesting(HeldFileWait wait);

}  // namespace runtime
