// The install's phases on a clock, for the benchmark that sets the install
// beside its limit (bench/install_vs_limit.sh): which step took how long,
// and how much of it went to the window (dispatching its events, painting
// its frames). Only a bench build of the program carries it (CMake option
// INSTALLER_PHASE_TRACE, Windows): each step appends the lines
//   UNIX_TIME_MS begin NAME
//   UNIX_TIME_MS end NAME EVENTS_MS PAINT_MS PAINT_CALLS
// to C:\lanjing-phase-trace.txt, NAME in GBK. In every other build the trace
// is empty and compiles to nothing, so the shipped program does not change.
#pragma once

#include "runtime/text/text.h"

namespace install {

// What the window costs a step.
enum class WindowCost { Events, Paint };

#ifdef INSTALLER_PHASE_TRACE
// Traces "begin" now and "end" with the step's window costs when it goes
// out of scope.
class PhaseTrace {
 public:
  explicit PhaseTrace(const Text& name);
  ~PhaseTrace();
  PhaseTrace(const PhaseTrace&) = delete;
  PhaseTrace& operator=(const PhaseTrace&) = delete;

 private:
  const Text name_;
};

// Adds the time from its making to its end to the running step's cost.
class WindowCostTimer {
 public:
  explicit WindowCostTimer(WindowCost kind);
  ~WindowCostTimer();
  WindowCostTimer(const WindowCostTimer&) = delete;
  WindowCostTimer& operator=(const WindowCostTimer&) = delete;

 private:
  const WindowCost kind_;
  const double startMs_;
};
#else
// Take their arguments as given, so not even a text is made for them.
class PhaseTrace {
 public:
  template <typename Name>
  explicit PhaseTrace(const Name&) {}
};
class WindowCostTimer {
 public:
  explicit WindowCostTimer(WindowCost) {}
};
#endif

}  // namespace install
