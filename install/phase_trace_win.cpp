// The bench build's phase trace (phase_trace.h): one line per event, appended
// and closed at once, so a trace survives however the program ends.
#include "install/phase_trace.h"

#include <windows.h>

#include <cstdio>

#include "runtime/scoped_handle_win.h"

namespace install {

namespace {

// Unix time in milliseconds, the clock of the web server's log and of the
// script that clicks.
double unixTimeMs() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  const unsigned long long kUnixEpoch = 116444736000000000ull;  // 1970-01-01 in 100 ns ticks
  return double(ticks.QuadPart - kUnixEpoch) / 10000.0;
}

}  // namespace

void tracePhase(const char* event, const Text& name) {
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%.1f ", unixTimeMs());
  const Text line = stamp + Text(event) + " " + name + "\r\n";
  runtime::ScopedFileHandle file(CreateFileA("C:\\lanjing-phase-trace.txt", FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.get(), line.data(), DWORD(line.size()), &written, nullptr);
}

}  // namespace install
