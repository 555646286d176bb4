// The application run time's process services: exit routines, exit with a
// code, processing pending window events and the message loop.
//
// Everything runs on the one UI thread; nothing here is locked.
#pragma once

namespace runtime {

using ExitRoutine = void (*)();

// Appends routine to the exit list unless it is already there.
void registerExitRoutine(ExitRoutine routine);

// Runs the exit routines in the order registered, once per process: later
// calls do nothing.
void runExitRoutines();

// Runs the exit routines, releases the run time's own resources and ends the
// process with code. Never returns, and never waits for a thread still
// blocked in a call that was given up (answering_wait.h).
[[noreturn]] void exitProgram(int code);

// Dispatches the window messages already queued, then returns. A quit
// request among them is kept for the message loop (runMessageLoop), which
// sees it once it has control again.
void processEvents();

// Paints every window of the program whose picture changed, at once, and
// dispatches nothing else: what a long step on the UI thread has just set
// is on screen before the step goes on, not when the queue is next pumped.
void presentNow();

// How a window layer paints a changed window at once: each window adds its
// routine with its own context while it lives and removes it when it goes.
using PresentRoutine = void (*)(void* context);
void addPresenter(PresentRoutine routine, void* context);
void removePresenter(void* context);

// Dispatches window events until no window of the program is left or a
// quit request comes (one that processEvents kept too), then performs the
// same exit processing as exitProgram (routines run once) and returns 0.
int runMessageLoop();

// Tells the message loop that a top-level window of the program went away;
// the loop ends when the count of live windows drops to zero.
void noteWindowCreated();
void noteWindowDestroyed();

// Test seam: how the process finally ends (default: the OS exit call).
// A test may record the code and unwind instead.
using ProcessEnd = void (*)(int code);
void setProcessEndForTesting(ProcessEnd end);
// Test seam: forget that the exit routines already ran and clear the list.
void resetExitRoutinesForTesting();

}  // namespace runtime
