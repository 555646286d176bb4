#include "runtime/process/app_runtime.h"

#include <cstddef>
#include <vector>

namespace runtime {

namespace {

struct ExitList {
  std::vector<ExitRoutine> routines;
  bool ran = false;
};

ExitList& exitList() {
  static ExitList list;
  return list;
}

ProcessEnd g_processEnd = nullptr;

struct Presenter {
  PresentRoutine routine;
  void* context;
};

// Never destroyed: a window held by a static object may still remove its
// routine while the program's statics are torn down.
std::vector<Presenter>& presenters() {
  static auto* list = new std::vector<Presenter>();
  return *list;
}

}  // namespace

void endProcessNow(int code);  // per-OS: the OS exit call

void registerExitRoutine(ExitRoutine routine) {
  if (!routine) return;
  auto& list = exitList().routines;
  for (ExitRoutine r : list)
    if (r == routine) return;
  list.push_back(routine);
}

void runExitRoutines() {
  ExitList& list = exitList();
  if (list.ran) return;
  // Marked first: a routine that itself asks to exit must not run the list again.
  list.ran = true;
  for (std::size_t i = 0; i < list.routines.size(); ++i) list.routines[i]();
}

void exitProgram(int code) {
  runExitRoutines();
  if (g_processEnd) g_processEnd(code);
  endProcessNow(code);
  for (;;) {
  }
}

void addPresenter(PresentRoutine routine, void* context) {
  if (!routine) return;
  removePresenter(context);
  presenters().push_back({routine, context});
}

void removePresenter(void* context) {
  auto& list = presenters();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].context == context) {
      list.erase(list.begin() + std::ptrdiff_t(i));
      return;
    }
  }
}

void presentNow() {
  // By index: a routine that removes a window only shortens the list.
  auto& list = presenters();
  for (std::size_t i = 0; i < list.size(); ++i) list[i].routine(list[i].context);
}

void setProcessEndForTesting(ProcessEnd end) { g_processEnd = end; }

void resetExitRoutinesForTesting() {
  exitList().routines.clear();
  exitList().ran = false;
}

}  // namespace runtime
