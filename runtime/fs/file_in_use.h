// Files held by another program. For a moment after a file is written a
// virus scanner, the indexer or a sync client may hold it; while the product
// runs, its program and the libraries it loaded cannot be replaced. Every
// write, replace and delete of the install therefore goes through
// retryWhileHeld, which tries again for about two seconds before it gives
// up, and a file that stays held is named to the user instead of the network
// being blamed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/text/text.h"

namespace runtime {

// What one try of a file operation gave. Each OS says which of its errors
// mean Held (on Windows: a sharing or lock violation, access denied).
enum class FileTry { Done, Held, Failed };

constexpr int kHeldFileAttempts = 10;
constexpr unsigned kHeldFileWaitMs = 200;

// Runs attempt until it answers Done or Failed, at most kHeldFileAttempts
// times while it answers Held, waiting kHeldFileWaitMs between tries (the
// window keeps answering meanwhile). When path stays held it is reported to
// the innermost HeldFileWatch. True when a try was Done.
bool retryWhileHeld(const std::u16string& path, const std::function<FileTry()>& attempt);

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
  // The last component of each held file's path (GBK), first seen first.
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
