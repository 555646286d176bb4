// The answering wait on the real message queue: what a handler that runs
// inside the wait can do to it (a long nested loop, a quit request, a wait
// of its own), and which thread runs the jobs.
#include <windows.h>

#include <gtest/gtest.h>

#include "runtime/process/answering_wait.h"
#include "runtime/process/app_runtime.h"

using namespace runtime;

namespace {

// A window whose handlers do what the test asks when its message arrives.
class TestWindow {
 public:
  TestWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &TestWindow::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"AnsweringWaitTest";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                            wc.hInstance, nullptr);
  }
  ~TestWindow() { DestroyWindow(hwnd_); }
  HWND handle() const { return hwnd_; }
  // Runs action once when the posted message is dispatched.
  void postAction(void (*action)()) {
    action_ = action;
    PostMessageW(hwnd_, kAction, 0, 0);
  }
  static int paints;

 private:
  static constexpr UINT kAction = WM_APP + 11;
  static void (*action_)();
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kAction && action_) action_();
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      ++paints;
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  HWND hwnd_ = nullptr;
};
int TestWindow::paints = 0;
void (*TestWindow::action_)() = nullptr;

// A modal loop of the kind Windows runs while the user drags a window:
// messages are dispatched, but the wait that dispatched this one does not
// see its own job end until the loop returns.
void nestedLoopOfOneAndAHalfSeconds() {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 1500) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
}

bool g_safetyEnded = false;
void CALLBACK endTheLoop(HWND, UINT, UINT_PTR, DWORD) {
  g_safetyEnded = true;
  PostQuitMessage(99);
}

}  // namespace

// The job finished while a nested loop held the wait past its limit: it is
// a finished job, not one to give up and try again.
TEST(AnsweringWait, FinishedJobHeldPastItsLimitByANestedLoopCountsAsFinished) {
  TestWindow window;
  window.postAction(nestedLoopOfOneAndAHalfSeconds);
  bool ran = false;
  EXPECT_EQ(waitWhileAnswering([&ran] { Sleep(100); ran = true; }, 500), WaitOutcome::Finished);
  EXPECT_TRUE(ran);
}

// A quit request seen inside a wait is kept for the message loop that owns
// it: the wait goes on painting and answering instead of spinning on it,
// and the outer loop ends once.
TEST(AnsweringWait, QuitInsideAWaitReachesTheOuterLoopOnce) {
  TestWindow window;
  ShowWindow(window.handle(), SW_SHOWNOACTIVATE);
  TestWindow::paints = 0;
  InvalidateRect(window.handle(), nullptr, TRUE);
  PostQuitMessage(5);
  EXPECT_EQ(waitWhileAnswering([] { Sleep(500); }), WaitOutcome::Finished);
  EXPECT_GT(TestWindow::paints, 0);
  // The outer loop sees the quit and ends, with a window still open (a
  // timer ends it otherwise, and the test fails instead of hanging).
  resetExitRoutinesForTesting();
  noteWindowCreated();
  g_safetyEnded = false;
  const UINT_PTR safety = SetTimer(nullptr, 0, 5000, endTheLoop);
  EXPECT_EQ(runMessageLoop(), 0);
  EXPECT_FALSE(g_safetyEnded) << "the loop did not see the quit";
  KillTimer(nullptr, safety);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "a second quit";
  noteWindowDestroyed();  // the last window: it asks the loop to end, as it should
  PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  resetExitRoutinesForTesting();
}

// A handler that runs inside a wait and waits itself gets a worker of its
// own: the job never runs on the window's thread.
TEST(AnsweringWait, NestedWaitRunsItsJobOnAWorkerToo) {
  TestWindow window;
  static DWORD nestedJobThread = 0;
  window.postAction([] {
    waitWhileAnswering([] { nestedJobThread = GetCurrentThreadId(); });
  });
  DWORD outerJobThread = 0;
  EXPECT_EQ(waitWhileAnswering([&outerJobThread] { Sleep(300); outerJobThread = GetCurrentThreadId(); }),
            WaitOutcome::Finished);
  EXPECT_NE(outerJobThread, GetCurrentThreadId());
  EXPECT_NE(nestedJobThread, 0u);
  EXPECT_NE(nestedJobThread, GetCurrentThreadId());
}
