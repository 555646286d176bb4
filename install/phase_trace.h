// The install's phases on a clock, for the benchmark that sets the install
// beside its limit (bench/install_vs_limit.sh): which step took how long.
// Only a bench build of the program carries it (CMake option
// INSTALLER_PHASE_TRACE, Windows): each phase appends a line
//   UNIX_TIME_MS begin|end NAME
// to C:\lanjing-phase-trace.txt, NAME in GBK. In every other build the trace
// is empty and compiles to nothing, so the shipped program does not change.
#pragma once

#include "runtime/text.h"

namespace install {

#ifdef INSTALLER_PHASE_TRACE
void tracePhase(const char* event, const Text& name);

// Traces "begin" now and "end" when it goes out of scope.
class PhaseTrace {
 public:
  explicit PhaseTrace(const Text& name) : name_(name) { tracePhase("begin", name_); }
  ~PhaseTrace() { tracePhase("end", name_); }
  PhaseTrace(const PhaseTrace&) = delete;
  PhaseTrace& operator=(const PhaseTrace&) = delete;

 private:
  const Text name_;
};
#else
// Takes the name as it is given, so not even a text is made for it.
class PhaseTrace {
 public:
  template <typename Name>
  explicit PhaseTrace(const Name&) {}
};
#endif

}  // namespace install
