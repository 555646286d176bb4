#include "runtime/fs/directory_tree.h"

#include "runtime/process/app_runtime.h"

namespace runtime {

namespace {

int g_entriesSinceEvents = 0;
std::chrono::steady_clock::time_point g_lastEvents;

}  // namespace

void deletedOneEntry() {
  // Large files take long to delete on some disks: a few dozen of them must
  // not hold the window either.
  const auto now = std::chrono::steady_clock::now();
  if (g_entriesSinceEvents == 0) g_lastEvents = now;
  if (++g_entriesSinceEvents < kEntriesBetweenEvents && now - g_lastEvents < kTimeBetweenEvents) return;
  g_entriesSinceEvents = 0;
  processEvents();
}

}  // namespace runtime
