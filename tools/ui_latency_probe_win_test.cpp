// Runs the UI-latency probe against windows of this test: one whose thread
// blocks twice for 500 ms and is then destroyed, one that always answers,
// and searches that must find nothing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/built_program_win.h"

namespace {

const wchar_t kClass[] = L"UiLatencyProbeTestWindow";
constexpr ULONGLONG kBlockMs = 500;

std::wstring builtProbe() { return builtProgramPath(UI_LATENCY_PROBE_EXE); }

std::wstring ownProgramName() {
  wchar_t path[MAX_PATH];
  DWORD size = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring full(path, size);
  return full.substr(full.find_last_of(L"\\/") + 1);
}

std::wstring scratchFile(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"ui_latency_probe_test_" + std::to_wstring(GetCurrentProcessId()) +
         L"_" + name;
}

// The window notes when the probe's first WM_NULL arrives: the schedule of
// the blocks starts there, however long the probe took to start.
struct Target {
  ULONGLONG firstProbeAt = 0;
};

LRESULT CALLBACK targetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NULL) {
    auto* target = reinterpret_cast<Target*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (target && target->firstProbeAt == 0) target->firstProbeAt = GetTickCount64();
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND openWindow(const wchar_t* title, Target* target) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = targetProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, kClass, title, WS_OVERLAPPEDWINDOW, 20, 20, 200, 120, nullptr,
                                nullptr, wc.hInstance, nullptr);
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(target));
  ShowWindow(window, SW_SHOWNOACTIVATE);
  return window;
}

// The probe as a child process whose output this test reads.
class ProbeProcess {
 public:
  explicit ProbeProcess(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&output_, &writeEnd, &inherit, 0)) return;
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    std::wstring command = L"\"" + builtProbe() + L"\" " + arguments;
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
    CloseHandle(writeEnd);
  }
  ~ProbeProcess() {
    if (process_) {
      TerminateProcess(process_, 99);
      CloseHandle(process_);
    }
    if (output_) CloseHandle(output_);
  }
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  bool started() const { return process_ != nullptr; }

  // Answers this thread's messages until the probe ends (or `limitMs`
  // pass); `between` runs after each round of messages.
  template <typename Between>
  bool pumpUntilEnd(ULONGLONG limitMs, Between between) {
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    for (;;) {
      DWORD woken = MsgWaitForMultipleObjects(1, &process_, FALSE, 5, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      if (woken == WAIT_OBJECT_0) return true;
      if (GetTickCount64() > deadline) return false;
      between();
    }
  }

  DWORD exitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

  std::string output() const {
    std::string text;
    char buffer[1024];
    DWORD count = 0;
    while (ReadFile(output_, buffer, sizeof buffer, &count, nullptr) && count > 0) {
      text.append(buffer, count);
    }
    return text;
  }

 private:
  HANDLE process_ = nullptr;
  HANDLE output_ = nullptr;
};

// The probe's summary line.
struct Summary {
  double longestMs = -1;
  int over100 = -1;
  int samples = -1;
  std::string end;
};

Summary parseSummary(const std::string& output) {
  Summary summary;
  char end[32] = {};
  size_t at = output.find("longest_stall_ms=");
  if (at != std::string::npos) {
    sscanf(output.c_str() + at, "longest_stall_ms=%lf over_100ms=%d samples=%d duration_ms=%*f end=%31s",
           &summary.longestMs, &summary.over100, &summary.samples, end);
  }
  summary.end = end;
  return summary;
}

// The latencies of the CSV file's rows; empty if its header is wrong.
std::vector<double> readLatencies(const std::wstring& path) {
  std::vector<double> latencies;
  FILE* file = _wfopen(path.c_str(), L"r");
  if (!file) return latencies;
  char line[128];
  bool headerOk = fgets(line, sizeof line, file) && std::string(line) == "time_ms,latency_ms\n";
  double time = 0, latency = 0;
  while (headerOk && fgets(line, sizeof line, file)) {
    if (sscanf(line, "%lf,%lf", &time, &latency) == 2) latencies.push_back(latency);
  }
  fclose(file);
  return latencies;
}

// With the default time-out, and with one shorter than the blocks, whose
// calls time out and must still add up to one stall each.
class BlockedWindow : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(BlockedWindow, ReportsItsStallsUntilItGoes) {
  const std::wstring csv = scratchFile(L"blocked.csv");
  ProbeProcess probe(L"--class " + std::wstring(kClass) + L" --title \"blocked window\" --exe \"" +
                     ownProgramName() + L"\" --duration-ms 60000 --csv \"" + csv + L"\" " +
                     GetParam());
  ASSERT_TRUE(probe.started());
  // Opened after the probe started: it waits for the window to appear.
  Target target;
  HWND window = openWindow(L"blocked window", &target);
  // From the probe's first message: blocks at 400 ms and 1400 ms, the window
  // goes at 2400 ms.
  int blocks = 0;
  bool ended = probe.pumpUntilEnd(60000, [&] {
    if (target.firstProbeAt == 0 || !window) return;
    ULONGLONG since = GetTickCount64() - target.firstProbeAt;
    if (blocks < 2 && since >= 400 + blocks * 1000ULL) {
      Sleep(kBlockMs);
      ++blocks;
    } else if (blocks == 2 && since >= 2400) {
      DestroyWindow(window);
      window = nullptr;
    }
  });
  ASSERT_TRUE(ended) << "the probe did not end after the window went";
  EXPECT_EQ(probe.exitCode(), 0u);
  std::string output = probe.output();
  printf("blocked window: %s", output.c_str());
  Summary summary = parseSummary(output);
  EXPECT_GE(summary.longestMs, 400.0) << output;
  EXPECT_GE(summary.over100, 2) << output;  // one sample at least in each block
  EXPECT_EQ(summary.end, "window-gone") << output;

  std::vector<double> latencies = readLatencies(csv);
  ASSERT_EQ(int(latencies.size()), summary.samples);
  double longest = 0;
  int over100 = 0;
  for (double latency : latencies) {
    longest = std::max(longest, latency);
    if (latency > 100) ++over100;
  }
  EXPECT_NEAR(longest, summary.longestMs, 0.1);
  EXPECT_EQ(over100, summary.over100);
  DeleteFileW(csv.c_str());
}

INSTANTIATE_TEST_SUITE_P(UiLatencyProbe, BlockedWindow,
                         ::testing::Values(L"", L"--timeout-ms 150"),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                           return std::string(info.param[0] ? "shortTimeout" : "defaultTimeout");
                         });

TEST(UiLatencyProbe, AWindowThatAlwaysAnswersShowsNoStall) {
  Target target;
  HWND window = openWindow(L"idle window", &target);
  ProbeProcess probe(L"--class " + std::wstring(kClass) + L" --title \"idle window\" --duration-ms 1500");
  ASSERT_TRUE(probe.started());
  ASSERT_TRUE(probe.pumpUntilEnd(60000, [] {}));
  DestroyWindow(window);
  EXPECT_EQ(probe.exitCode(), 0u);
  std::string output = probe.output();
  printf("idle window: %s", output.c_str());
  Summary summary = parseSummary(output);
  EXPECT_GE(summary.longestMs, 0.0) << output;
  EXPECT_LT(summary.longestMs, 300.0) << output;
  EXPECT_GE(summary.samples, 10) << output;
  EXPECT_EQ(summary.end, "duration") << output;
}

TEST(UiLatencyProbe, FindsOnlyTheWindowItIsToldOf) {
  Target target;
  HWND window = openWindow(L"some window", &target);
  struct Case {
    std::wstring arguments;
    DWORD exitCode;
  } const cases[] = {
      {L"--class NoSuchProbeClass --wait-ms 300", 1},
      {L"--class " + std::wstring(kClass) + L" --title \"other title\" --wait-ms 300", 1},
      {L"--class " + std::wstring(kClass) + L" --exe other.exe --wait-ms 300", 1},
      {L"--class " + std::wstring(kClass) + L" --exe \"" + ownProgramName() +
           L"\" --title \"some window\" --duration-ms 100",
       0},
      {L"--class \"\" --title \"some window\" --duration-ms 100", 0},
      {L"--interval-ms 0", 2},
      {L"--class \"\"", 2},  // nothing to pick the window by
      {L"--wait-ms", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments.begin(), c.arguments.end()));
    ProbeProcess probe(c.arguments);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.pumpUntilEnd(60000, [] {}));
    EXPECT_EQ(probe.exitCode(), c.exitCode) << probe.output();
  }
  DestroyWindow(window);
}

// A script ends the sampling by creating a file: the probe stops at once and
// reports what it measured up to then, long before its duration.
TEST(UiLatencyProbe, EndsWhenTheStopFileAppears) {
  Target target;
  HWND window = openWindow(L"stop window", &target);
  const std::wstring stopFile = scratchFile(L"stop");
  DeleteFileW(stopFile.c_str());
  ProbeProcess probe(L"--class " + std::wstring(kClass) + L" --title \"stop window\" --duration-ms 120000 " +
                     L"--stop-file \"" + stopFile + L"\"");
  ASSERT_TRUE(probe.started());
  ULONGLONG createAt = 0;
  const bool ended = probe.pumpUntilEnd(60000, [&] {
    if (target.firstProbeAt == 0 || GetTickCount64() < target.firstProbeAt + 300 || createAt) return;
    createAt = GetTickCount64();
    HANDLE file = CreateFileW(stopFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  });
  DestroyWindow(window);
  DeleteFileW(stopFile.c_str());
  ASSERT_TRUE(ended);
  EXPECT_EQ(probe.exitCode(), 0u);
  const std::string output = probe.output();
  const Summary summary = parseSummary(output);
  EXPECT_EQ(summary.end, "stop-file") << output;
  EXPECT_GE(summary.samples, 5) << output;
}

}  // namespace
