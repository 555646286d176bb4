// The UI thread hands a blocking call to a worker thread and dispatches
// window events until the call is done. Workers are kept for the next call;
// a wait that starts while another one dispatches (a handler that waits)
// takes another worker. A worker whose job runs past its limit is retired:
// its job finishes alone, then the thread ends.
#include <windows.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/handles/scoped_handle_win.h"
#include "runtime/process/answering_wait.h"
#include "runtime/process/app_runtime.h"

namespace runtime {
namespace {

struct Worker {
  ScopedKernelHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  ScopedKernelHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  ScopedKernelHandle thread;
  std::function<void()> job;
  std::atomic<bool> retired{false};
};

// Jobs handed out and not yet returned, given-up ones included.
std::atomic<int> g_jobsRunning{0};
thread_local bool t_onWorker = false;

// The thread owns a reference of its own, so a retired worker stays whole
// until its job returns. The job is dropped here, before done is signalled:
// what it holds is released on this thread, never on the UI thread.
DWORD WINAPI workerMain(void* param) {
  std::unique_ptr<std::shared_ptr<Worker>> owned(static_cast<std::shared_ptr<Worker>*>(param));
  Worker& w = **owned;
  t_onWorker = true;
  for (;;) {
    WaitForSingleObject(w.wake.get(), INFINITE);
    if (w.retired) return 0;
    w.job();
    w.job = nullptr;
    --g_jobsRunning;
    if (w.retired) return 0;
    SetEvent(w.done.get());
  }
}

// Workers without a job; the UI thread alone takes and returns them.
std::vector<std::shared_ptr<Worker>> g_idle;

std::shared_ptr<Worker> takeWorker() {
  if (!g_idle.empty()) {
    std::shared_ptr<Worker> worker = std::move(g_idle.back());
    g_idle.pop_back();
    return worker;
  }
  auto worker = std::make_shared<Worker>();
  if (!worker->wake || !worker->done) return nullptr;
  auto* param = new std::shared_ptr<Worker>(worker);
  worker->thread.reset(CreateThread(nullptr, 0, workerMain, param, 0, nullptr));
  if (!worker->thread) {
    delete param;
    return nullptr;
  }
  return worker;
}

// Its job runs on alone; the thread ends when it returns (or at once, if it
// just did).
void retire(Worker& worker) {
  worker.retired = true;
  SetEvent(worker.wake.get());
}

// Dispatches window events until done is signalled or limitMs (0: none)
// has passed since startTick. True when done was signalled: it is looked
// at first, so a job that finished while a nested loop held this thread
// past the limit still counts as finished.
bool waitAnswering(HANDLE done, DWORD startTick, DWORD limitMs) {
  for (;;) {
    if (WaitForSingleObject(done, 0) == WAIT_OBJECT_0) return true;
    DWORD timeout = INFINITE;
    if (limitMs) {
      const DWORD elapsed = GetTickCount() - startTick;
      if (elapsed >= limitMs) return false;
      timeout = limitMs - elapsed;
    }
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &done, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke == WAIT_FAILED) return false;
    processEvents();
  }
}

}  // namespace

WaitOutcome waitWhileAnswering(std::function<void()> job, uint32_t limitMs) {
  std::shared_ptr<Worker> worker = takeWorker();
  if (!worker) {
    // No thread can be made: the job runs here, as it would natively.
    job();
    return WaitOutcome::Finished;
  }
  worker->job = std::move(job);
  ++g_jobsRunning;
  SetEvent(worker->wake.get());
  if (waitAnswering(worker->done.get(), GetTickCount(), limitMs)) {
    g_idle.push_back(std::move(worker));
    return WaitOutcome::Finished;
  }
  retire(*worker);
  return WaitOutcome::Abandoned;
}

void pauseWhileAnswering(uint32_t ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= ms) return;
    MsgWaitForMultipleObjectsEx(0, nullptr, ms - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    processEvents();
  }
}

bool onWorkerThread() { return t_onWorker; }

bool jobsStillRunning() { return g_jobsRunning > 0; }

}  // namespace runtime
