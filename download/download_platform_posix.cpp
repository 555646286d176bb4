/*
 * POSIX versions of the platform services: a millisecond uptime from the boot clock, and a direct
 * call of the progress routine.
 */
#include <time.h>

#include "download/download_platform.h"

namespace download {

uint32_t systemTickCount() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
  // Keeping only the low 32 bits makes the count wrap as the Windows counter does.
  return uint32_t(ms);
}

void callProgressRoutine(DownloadProgressCallback progress, intptr_t totalText,
                         intptr_t receivedText, intptr_t elapsedMs, intptr_t runText) {
  progress(totalText, receivedText, elapsedMs, runText);
}

}  // namespace download
