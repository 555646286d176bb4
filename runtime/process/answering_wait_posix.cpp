#include <time.h>

#include "runtime/process/answering_wait.h"

namespace runtime {

// No window natively; libcurl honours its own time-outs, so nothing is ever
// abandoned here.
WaitOutcome waitWhileAnswering(std::function<void()> job, uint32_t) {
  job();
  return WaitOutcome::Finished;
}

void pauseWhileAnswering(uint32_t ms) {
  timespec wait{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

bool onWorkerThread() { return false; }

bool jobsStillRunning() { return false; }

}  // namespace runtime
