// The bench build's phase trace (phase_trace.h): one line per event, appended
// and closed at once, so a trace survives however the program ends.
#include "install/phase_trace.h"

#include <windows.h>

#include <cstdio>

#include "runtime/handles/scoped_handle_win.h"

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

// A fine clock for the short spans of the window's costs.
double counterMs() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// The running step's window costs.
double g_eventsMs = 0;
double g_paintMs = 0;
int g_paintCalls = 0;

void appendLine(const Text& line) {
  runtime::ScopedFileHandle file(CreateFileA("C:\\lanjing-phase-trace.txt", FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.get(), line.data(), DWORD(line.size()), &written, nullptr);
}

Text stamp() {
  char text[40];
  std::snprintf(text, sizeof text, "%.1f ", unixTimeMs());
  return text;
}

}  // namespace

PhaseTrace::PhaseTrace(const Text& name) : name_(name) {
  g_eventsMs = g_paintMs = 0;
  g_paintCalls = 0;
  appendLine(stamp() + "begin " + name_ + "\r\n");
}

PhaseTrace::~PhaseTrace() {
  char costs[80];
  std::snprintf(costs, sizeof costs, " %.1f %.1f %d\r\n", g_eventsMs, g_paintMs, g_paintCalls);
  appendLine(stamp() + "end " + name_ + costs);
}

WindowCostTimer::WindowCostTimer(WindowCost kind) : kind_(kind), startMs_(counterMs()) {}

WindowCostTimer::~WindowCostTimer() {
  const double spent = counterMs() - startMs_;
  if (kind_ == WindowCost::Events) {
    g_eventsMs += spent;
  } else {
    g_paintMs += spent;
    ++g_paintCalls;
  }
}

}  // namespace install
