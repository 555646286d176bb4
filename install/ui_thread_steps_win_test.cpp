// The long steps of the install that run on the UI thread, on the real
// layered window: while an archive is unpacked and while a large folder is
// emptied, messages waiting for the window are dispatched, and each change of
// the progress display is on screen before the step goes on.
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

// Each event goes through the real display; the test then notes whether its
// frame was already drawn and posts a message that the next event must let
// through.
struct EventTrace {
  std::vector<int32_t> values;
  int drawnAtOnce = 0;
  CountingWindow* counter = nullptr;
};
EventTrace* g_trace = nullptr;

void traceUnzipProgress(int32_t value) {
  onUnzipProgress(value);
  g_trace->values.push_back(value);
  if (!ui::mainSkinWindowForTesting()->dirty()) ++g_trace->drawnAtOnce;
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
    ASSERT_TRUE(ui::loadMainWindow(handlers));
    ui::setCurrentPage(ui::kPageInstalling);
  }
  void TearDown() override {
    ui::closeMainWindowForTesting();
    skin::setFrameIntervalForTesting(skin::kFrameIntervalMs);
    g_trace = nullptr;
  }
};

TEST_F(UiThreadSteps, UnpackLetsMessagesThroughBetweenEntriesAndDrawsEachChange) {
  // Where the downloads left the display.
  ui::setProgressPosition(300);
  ui::setLabelText(ui::Ctl::标签_进度, "100%");
  CountingWindow counter;
  EventTrace trace;
  trace.counter = &counter;
  g_trace = &trace;
  const std::wstring out = scratchDir(L"unpack");
  ASSERT_TRUE(unpackWithZipComponent(siteHeadArchive(), gbkOf(out + L"\\")));
  ASSERT_GE(trace.values.size(), 5u) << "the site's head archive has several entries";
  // Every message posted after an event reached its window at the next one;
  // only the one after the last event is still waiting.
  EXPECT_EQ(CountingWindow::count, int(trace.values.size()) - 1);
  EXPECT_EQ(trace.drawnAtOnce, int(trace.values.size()));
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
