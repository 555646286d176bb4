// The few platform services the transfer loop needs besides HTTP and files:
// the uptime counter and the call of the progress routine.
#pragma once

#include <cstdint>

#include "download/download_task.h"

namespace download {

// Milliseconds since the system started, as the 32-bit counter (wraps).
uint32_t systemTickCount();

// Calls progress with the four values (on 32-bit Windows through the
// window-procedure call).
void callProgressRoutine(DownloadProgressCallback progress, intptr_t totalText,
                         intptr_t receivedText, intptr_t elapsedMs, intptr_t runText);

}  // namespace download
