// The long steps of the install that run on the UI thread, on the real
// layered window: while an archive is unpacked and while a large folder is
// emptied, messages waiting for the window are dispatched, and the progress
// display's last change is on screen before the step goes on.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/path_utils.h"
#include "install/progress_display.h"
#include "install/zip_component.h"
#include "runtime/fs/directory_tree.h"
#include "runtime/text/codepage.h"
#include "skin/host.h"
#include "skin/window.h"
#include "tests/support/test_env.h"
#include "ui/main_window.h"

using namespace install;

namespace {

// A message-only window that counts the messages that reach it: one posted
// before a step and counted after it, with no pumping of ours in between,
// was dispatched by the step itself.
class CountingWindow {
 public:
  CountingWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &CountingWindow::proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"UiThreadStepsCounter";
    RegisterClassW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                            nullptr);
  }
  ~CountingWindow() {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  bool post() const { return PostMessageW(hwnd_, kCounted, 0, 0) != 0; }
  static int count;

 private:
  static constexpr UINT kCounted = WM_APP + 7;
  static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kCounted) ++count;
    return DefWindowProcW(hwnd, msg, wp, lp);
  }
  HWND hwnd_ = nullptr;
};
int CountingWindow::count = 0;

std::wstring scratchDir(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"ui_thread_steps_" + std::to_wstring(GetCurrentProcessId()) + L"_" + name;
}

Text gbkOf(const std::wstring& w) { return runtime::utf16ToGbk(std::u16string(w.begin(), w.end())); }

// The test site's head archive, as Wine sees the host's files.
Text siteHeadArchive() {
  std::string path = testSiteDir() + "/vrk/shuju/yxtx.zip";
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Each event goes through the real display; the test then notes how many
// messages had reached the counter, and posts a message that a later event
// must let through. A tick of the test's
// own moves 5 ms per event, so the unpack's pace is the same on any machine.
struct EventTrace {
  std::vector<int32_t> values;
  std::vector<int> countAfter;
  CountingWindow* counter = nullptr;
};
EventTrace* g_trace = nullptr;
constexpr uint32_t kTickPerEvent = 5;
uint32_t g_tick = 0;
uint32_t testTick() { return g_tick; }

void traceUnzipProgress(int32_t value) {
  onUnzipProgress(value);
  g_tick += kTickPerEvent;
  g_trace->values.push_back(value);
  g_trace->countAfter.push_back(CountingWindow::count);
  g_trace->counter->post();
}

class UiThreadSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingWindow::count = 0;
    ui::FormHandlers handlers;
    handlers.onUnzipProgress = &traceUnzipProgress;
    // Every change is asked onto the screen at once; the pace of the frames
    // that then go out is the window's own (ui/main_window_win_test.cpp).
    skin::setFrameIntervalForTesting(0);
    setUnpackTickSourceForTesting(testTick);
    ASSERT_TRUE(ui::loadMainWindow(handlers));
    ui::setCurrentPage(ui::kPageInstalling);
  }
  void TearDown() override {
    ui::closeMainWindowForTesting();
    skin::setFrameIntervalForTesting(skin::kFrameIntervalMs);
    setUnpackTickSourceForTesting(nullptr);
    g_trace = nullptr;
  }
};

TEST_F(UiThreadSteps, UnpackLetsMessagesThroughAtItsPaceAndDrawsTheEnd) {
  // Where the downloads left the display.
  ui::setProgressPosition(300);
  ui::setLabelText(ui::Ctl::标签_进度, "100%");
  CountingWindow counter;
  EventTrace trace;
  trace.counter = &counter;
  g_trace = &trace;
  const std::wstring out = scratchDir(L"unpack");
  ASSERT_TRUE(unpackWithZipComponent(siteHeadArchive(), gbkOf(out + L"\\")));
  const size_t events = trace.values.size();
  const size_t eventsPerInterval = (kUnpackEventIntervalMs + kTickPerEvent - 1) / kTickPerEvent;
  ASSERT_GE(events, 4 * eventsPerInterval) << "the site's head archive has several entries per interval";
  // A message posted after an event reached its window no more than one
  // interval of events later: the window never waits longer than that.
  for (size_t i = 0; i + eventsPerInterval < events; ++i)
    ASSERT_GE(trace.countAfter[i + eventsPerInterval], int(i + 1)) << "posted after event " << i;
  // Paced, not pumped at every entry.
  int pumps = 0;
  for (size_t i = 0; i < events; ++i) pumps += trace.countAfter[i] > (i ? trace.countAfter[i - 1] : 0);
  EXPECT_LE(pumps, int(events / eventsPerInterval) + 2);
  // The end is on screen before the install goes on.
  EXPECT_EQ(trace.values.back(), 100);
  EXPECT_FALSE(ui::mainSkinWindowForTesting()->dirty());
  EXPECT_EQ(ui::progressPosition(), 100);
  EXPECT_EQ(ui::labelText(ui::Ctl::标签_进度), "100%");
  EXPECT_TRUE(deleteTree(gbkOf(out)));
}

TEST_F(UiThreadSteps, EmptyingALargeFolderLetsMessagesThrough) {
  const std::wstring dir = scratchDir(L"refresh");
  CreateDirectoryW(dir.c_str(), nullptr);
  CreateDirectoryW((dir + L"\\sub").c_str(), nullptr);
  // Enough entries for the walk to stop for events more than once.
  for (int i = 0; i < 3 * runtime::kEntriesBetweenEvents; ++i) {
    const std::wstring file = dir + (i % 2 ? L"\\sub\\f" : L"\\f") + std::to_wstring(i);
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  CountingWindow counter;
  ASSERT_TRUE(counter.post());
  EXPECT_TRUE(refreshDirectory(gbkOf(dir)));
  EXPECT_EQ(CountingWindow::count, 1);
  EXPECT_TRUE(isDirectory(gbkOf(dir)));
  EXPECT_TRUE(deleteTree(gbkOf(dir)));
}

}  // namespace
