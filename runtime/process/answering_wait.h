// Waiting without freezing the window: a blocking call (a request that waits
// for the server, a read that waits for the next bytes) runs on a worker
// thread while the UI thread goes on dispatching window events, and a pause
// between tries does the same. Handlers can therefore run nested while the
// UI thread waits, exactly as they do from a download's progress routine.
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
// returns. With limitMs > 0, a job still running after limitMs is given up:
// abandon runs once on the calling thread (it should make the blocking call
// return, for example by closing the handle it waits on), and the wait goes
// on for one second more; a job that has still not returned then is left to
// finish on its own thread. So a job must write only to state it shares
// by value (std::shared_ptr), never to the caller's locals.
WaitOutcome waitWhileAnswering(std::function<void()> job, uint32_t limitMs = 0,
                               std::function<void()> abandon = {});

// Waits ms milliseconds while the window keeps answering.
void pauseWhileAnswering(uint32_t ms);

}  // namespace runtime
