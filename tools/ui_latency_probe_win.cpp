// Measures how long a window's thread takes to answer: every 20 ms it sends
// the window WM_NULL with SendMessageTimeoutW and times the call with
// QueryPerformanceCounter. A thread that pumps its messages answers in well
// under a millisecond; a thread busy with a blocking call answers only when
// the call returns, and the time is the stall a user sees.
//
//   ui_latency_probe [--class NAME] [--title TEXT] [--exe NAME.exe]
//                    [--wait-ms 30000] [--duration-ms 600000] [--interval-ms 20]
//                    [--timeout-ms 10000] [--csv FILE] [--stop-file FILE]
//
// The window: a top-level window of class NAME (default the installer's,
// LanJingSetupWindow; "" for any), with title TEXT and of a process whose
// program is NAME.exe, where given. It waits up to --wait-ms for it to
// appear, then samples until the window goes away or --duration-ms pass.
// --csv writes every sample: "time_ms,latency_ms", time since the first
// sample. A call that times out (--timeout-ms) is sent again at once, and
// the calls of one stall make one sample; a stall that ends with the window
// gone is its closing and no sample. --stop-file ends the sampling as soon
// as that file exists (a script marks the moment it has seen what it waited
// for).
//
// Prints one line:
//   longest_stall_ms=512.3 over_100ms=2 samples=150 duration_ms=3012 end=window-gone
// (end: window-gone, duration, stop-file or cannot-send). Exit code 0 when it
// measured, 1 when no such window appeared, 2 for a bad command line, 3 when
// the CSV file cannot be written, 4 when the window takes no messages from
// the probe.
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kInstallerWindowClass[] = L"LanJingSetupWindow";
constexpr double kStallMs = 100.0;

struct Options {
  std::wstring windowClass = kInstallerWindowClass;
  std::wstring title;
  bool anyTitle = true;
  std::wstring exe;
  DWORD waitMs = 30000;
  DWORD durationMs = 600000;
  DWORD intervalMs = 20;
  DWORD timeoutMs = 10000;
  std::wstring csvPath;
  std::wstring stopFile;
};

const char kUsage[] =
    "usage: ui_latency_probe [--class NAME] [--title TEXT] [--exe NAME.exe]\n"
    "                        [--wait-ms 30000] [--duration-ms 600000] [--interval-ms 20]\n"
    "                        [--timeout-ms 10000] [--csv FILE] [--stop-file FILE]\n";

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class OwnedFile {
 public:
  explicit OwnedFile(FILE* file) : file_(file) {}
  ~OwnedFile() {
    if (file_) fclose(file_);
  }
  OwnedFile(const OwnedFile&) = delete;
  OwnedFile& operator=(const OwnedFile&) = delete;
  FILE* get() const { return file_; }

 private:
  FILE* file_;
};

bool parseMs(const std::wstring& text, DWORD& out) {
  wchar_t* end = nullptr;
  unsigned long value = wcstoul(text.c_str(), &end, 10);
  if (text.empty() || *end != L'\0' || text[0] == L'-' || value > 24UL * 3600 * 1000) return false;
  out = static_cast<DWORD>(value);
  return true;
}

bool parseArguments(int argc, wchar_t** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::wstring name = argv[i];
    if (i + 1 >= argc) return false;
    std::wstring value = argv[++i];
    bool ok = true;
    if (name == L"--class") {
      options.windowClass = value;
    } else if (name == L"--title") {
      options.title = value;
      options.anyTitle = false;
    } else if (name == L"--exe") {
      options.exe = value;
    } else if (name == L"--wait-ms") {
      ok = parseMs(value, options.waitMs);
    } else if (name == L"--duration-ms") {
      ok = parseMs(value, options.durationMs);
    } else if (name == L"--interval-ms") {
      ok = parseMs(value, options.intervalMs) && options.intervalMs > 0;
    } else if (name == L"--timeout-ms") {
      ok = parseMs(value, options.timeoutMs) && options.timeoutMs > 0;
    } else if (name == L"--csv") {
      options.csvPath = value;
    } else if (name == L"--stop-file") {
      options.stopFile = value;
    } else {
      ok = false;
    }
    if (!ok) return false;
  }
  // Something must pick the window.
  return !options.windowClass.empty() || !options.anyTitle || !options.exe.empty();
}

std::wstring baseName(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring programOf(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process.get()) return std::wstring();
  wchar_t path[MAX_PATH * 4];
  DWORD size = ARRAYSIZE(path);
  if (!QueryFullProcessImageNameW(process.get(), 0, path, &size)) return std::wstring();
  return baseName(std::wstring(path, size));
}

bool sameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Reads names and texts without sending the window a message, so a hung
// window does not hold up the search.
bool matches(HWND window, const Options& options) {
  wchar_t text[512];
  if (!options.windowClass.empty()) {
    int size = GetClassNameW(window, text, ARRAYSIZE(text));
    if (std::wstring(text, size > 0 ? size : 0) != options.windowClass) return false;
  }
  if (!options.anyTitle) {
    int size = InternalGetWindowText(window, text, ARRAYSIZE(text));
    if (std::wstring(text, size > 0 ? size : 0) != options.title) return false;
  }
  return options.exe.empty() || sameTextIgnoringCase(programOf(window), options.exe);
}

struct Search {
  const Options* options;
  HWND found;
};

BOOL CALLBACK considerWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (!matches(window, *search->options)) return TRUE;
  search->found = window;
  return FALSE;
}

HWND waitForWindow(const Options& options) {
  const ULONGLONG deadline = GetTickCount64() + options.waitMs;
  for (;;) {
    Search search{&options, nullptr};
    EnumWindows(&considerWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found || GetTickCount64() >= deadline) return search.found;
    Sleep(20);
  }
}

class Clock {
 public:
  Clock() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
  }
  double elapsedMs() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - start_.QuadPart) * 1000.0 / double(frequency_.QuadPart);
  }

 private:
  LARGE_INTEGER frequency_{};
  LARGE_INTEGER start_{};
};

enum class End { Duration, WindowGone, StopFile, CannotSend };

struct Summary {
  double longestMs = 0;
  int overStall = 0;
  int samples = 0;
  double durationMs = 0;
  End end = End::Duration;
  DWORD sendError = 0;
};

const char* endName(End end) {
  switch (end) {
    case End::WindowGone: return "window-gone";
    case End::CannotSend: return "cannot-send";
    case End::StopFile: return "stop-file";
    default: return "duration";
  }
}

void record(double timeMs, double latencyMs, FILE* csv, Summary& summary) {
  if (latencyMs > summary.longestMs) summary.longestMs = latencyMs;
  if (latencyMs > kStallMs) ++summary.overStall;
  ++summary.samples;
  if (csv) fprintf(csv, "%.1f,%.2f\n", timeMs, latencyMs);
}

Summary sample(HWND window, const Options& options, FILE* csv) {
  Summary summary;
  Clock clock;
  // A stall longer than the time-out goes on in the next call: the calls
  // add up to one sample.
  double stallStartMs = -1;
  double lastEndMs = 0;
  for (;;) {
    const double startMs = clock.elapsedMs();
    if (startMs >= options.durationMs) break;
    if (!options.stopFile.empty() && GetFileAttributesW(options.stopFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
      summary.end = End::StopFile;
      break;
    }
    DWORD_PTR answer = 0;
    SetLastError(0);
    LRESULT answered = SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, options.timeoutMs,
                                           &answer);
    const DWORD error = GetLastError();
    if (!answered && !IsWindow(window)) {
      // A stall that ends with the window gone is its closing, no sample:
      // Wine holds a closing window's thread for up to 2 s without a window
      // manager.
      summary.end = End::WindowGone;
      stallStartMs = -1;
      break;
    }
    if (!answered && error != ERROR_TIMEOUT) {
      summary.end = End::CannotSend;
      summary.sendError = error;
      break;
    }
    lastEndMs = clock.elapsedMs();
    if (stallStartMs < 0) stallStartMs = startMs;
    if (!answered) continue;
    record(stallStartMs, lastEndMs - stallStartMs, csv, summary);
    stallStartMs = -1;
    const double nextMs = startMs + options.intervalMs;
    if (lastEndMs < nextMs) Sleep(static_cast<DWORD>(nextMs - lastEndMs));
  }
  // A stall still under way at the end counts as far as it was measured.
  if (stallStartMs >= 0) record(stallStartMs, lastEndMs - stallStartMs, csv, summary);
  const bool timedEnd = summary.end == End::Duration || summary.end == End::StopFile;
  summary.durationMs = timedEnd ? clock.elapsedMs() : lastEndMs;
  return summary;
}

int run(int argc, wchar_t** argv) {
  Options options;
  if (!parseArguments(argc, argv, options)) {
    fputs(kUsage, stderr);
    return 2;
  }
  // Plain "\n" lines, for the scripts that read it on the host.
  OwnedFile csv(options.csvPath.empty() ? nullptr : _wfopen(options.csvPath.c_str(), L"wb"));
  if (!options.csvPath.empty() && !csv.get()) {
    fprintf(stderr, "ui_latency_probe: cannot write %ls\n", options.csvPath.c_str());
    return 3;
  }
  if (csv.get()) fputs("time_ms,latency_ms\n", csv.get());
  HWND window = waitForWindow(options);
  if (!window) {
    fprintf(stderr, "ui_latency_probe: no such window appeared within %lu ms\n",
            static_cast<unsigned long>(options.waitMs));
    return 1;
  }
  // Sleep to the millisecond, so the samples keep their 20 ms pace.
  timeBeginPeriod(1);
  Summary summary = sample(window, options, csv.get());
  timeEndPeriod(1);
  printf("longest_stall_ms=%.1f over_100ms=%d samples=%d duration_ms=%.0f end=%s\n",
         summary.longestMs, summary.overStall, summary.samples, summary.durationMs,
         endName(summary.end));
  fflush(stdout);
  if (summary.end == End::CannotSend) {
    // On Windows a program that runs as administrator takes no messages
    // from one that does not.
    fprintf(stderr,
            "ui_latency_probe: cannot send to the window (error %lu); a window of an elevated "
            "program needs an elevated probe\n",
            static_cast<unsigned long>(summary.sendError));
    return 4;
  }
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return 2;
  int code = run(argc, argv);
  LocalFree(argv);
  return code;
}
