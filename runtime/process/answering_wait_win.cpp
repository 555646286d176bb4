// One worker thread runs the blocking calls, one at a time, for the whole
// process; the UI thread hands it a job and dispatches window events until
// the job is done. A worker whose job hangs past its limit and past the
// grace after the abandon is retired (left to finish alone) and a fresh
// worker takes the next job.
#include <windows.h>

#include <atomic>
#include <memory>
#include <utility>

#include "runtime/handles/scoped_handle_win.h"
#include "runtime/process/answering_wait.h"
#include "runtime/process/app_runtime.h"

namespace runtime {
namespace {

// After abandon, a job gets this long to come back before it is left alone.
// (Under Wine, closing a request does not end a read blocked on it: such a
// worker stays blocked until the server sends or closes.)
constexpr DWORD kGraceMs = 1000;

struct Worker {
  ScopedKernelHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  ScopedKernelHandle done{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  ScopedKernelHandle thread;
  std::function<void()> job;
  std::atomic<bool> retired{false};
};

// The thread owns a reference of its own, so a retired worker stays whole
// until its job returns.
DWORD WINAPI workerMain(void* param) {
  std::unique_ptr<std::shared_ptr<Worker>> owned(static_cast<std::shared_ptr<Worker>*>(param));
  Worker& w = **owned;
  for (;;) {
    WaitForSingleObject(w.wake.get(), INFINITE);
    if (w.retired) return 0;
    w.job();
    w.job = nullptr;
    if (w.retired) return 0;
    SetEvent(w.done.get());
  }
}

std::shared_ptr<Worker> g_worker;

Worker* currentWorker() {
  if (g_worker) return g_worker.get();
  auto worker = std::make_shared<Worker>();
  if (!worker->wake || !worker->done) return nullptr;
  auto* param = new std::shared_ptr<Worker>(worker);
  worker->thread.reset(CreateThread(nullptr, 0, workerMain, param, 0, nullptr));
  if (!worker->thread) {
    delete param;
    return nullptr;
  }
  g_worker = std::move(worker);
  return g_worker.get();
}

void retireWorker() {
  g_worker->retired = true;
  SetEvent(g_worker->wake.get());
  g_worker.reset();
}

// Dispatches window events until done is signalled or deadline (a tick
// count; 0 for none) passes. True when done was signalled.
bool waitAnswering(HANDLE done, DWORD startTick, DWORD limitMs) {
  for (;;) {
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

WaitOutcome waitWhileAnswering(std::function<void()> job, uint32_t limitMs,
                               std::function<void()> abandon) {
  // A nested wait (a handler that runs while another wait dispatches) or a
  // worker that cannot be made: the job runs here, as it did before.
  static bool waiting = false;
  Worker* worker = waiting ? nullptr : currentWorker();
  if (!worker) {
    job();
    return WaitOutcome::Finished;
  }
  waiting = true;
  worker->job = std::move(job);
  SetEvent(worker->wake.get());
  const DWORD start = GetTickCount();
  WaitOutcome outcome = WaitOutcome::Finished;
  if (!waitAnswering(worker->done.get(), start, limitMs)) {
    outcome = WaitOutcome::Abandoned;
    if (abandon) abandon();
    if (!waitAnswering(worker->done.get(), GetTickCount(), kGraceMs)) retireWorker();
  }
  waiting = false;
  return outcome;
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

}  // namespace runtime
