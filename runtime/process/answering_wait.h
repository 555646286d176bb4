// Waiting without freezing the window: a blocking call (a request that waits
// for the server, a read that waits for the next bytes) runs on a worker
// thread while the UI thread goes on dispatching window events, and a pause
// between tries does the same. Handlers can therefore run nested while the
// UI thread waits, exactly as they do from a download's progress routine;
// a handler that waits itself gets a worker of its own.
//
// The native build has no window to keep alive: the job simply runs on the
// calling thread and the pause sleeps.
#pragma once

#include <cstdint>
#include <functional>

namespace runtime {

enum class WaitOutcome {
  Finished,   // the job returned
  Abandoned,  // the job ran past its limit and was given up
};

// Runs job on a worker thread and dispatches window events until it
// returns. A job that has returned by the time the wait looks counts as
// finished, however late that is (a nested modal loop, such as a window
// being dragged, can hold the wait past its limit). With limitMs > 0, a job
// still running after limitMs is given up: the wait returns at once and the
// job is left to finish alone on its worker, which then ends. Nothing is
// done to make it return, so a job must own what it works on (shares it by
// std::shared_ptr): what it holds is released on its own thread when it
// returns, and it never writes to the caller's locals.
WaitOutcome waitWhileAnswering(std::function<void()> job, uint32_t limitMs = 0);

// Waits ms milliseconds while the window keeps answering.
void pauseWhileAnswering(uint32_t ms);

// True on a worker thread, while it runs a job.
bool onWorkerThread();

// True while a job handed to a worker has not returned, a given-up one
// included: the process must then end without waiting for that thread.
bool jobsStillRunning();

}  // namespace runtime
