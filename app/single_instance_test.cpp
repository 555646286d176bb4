// The single-instance guard between real processes: copies of guard_probe
// (built beside this test) run the guard under a name and report what they
// saw; the demo server's request log shows which copies went on.
#include "app/single_instance.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "manifest/server_host.h"
#include "runtime/net/http_read.h"
#include "runtime/process/process_search.h"
#include "runtime/text/codepage.h"
#include "state/install_state.h"
#include "tests/support/test_env.h"
#include "ui/form.h"
#include "ui/main_window.h"

namespace {

std::string testServer() { return testServerHost() + ":5001"; }

std::wstring besideThisProgram(const wchar_t* file) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L'\\') + 1) + file;
}

std::string tempFile(const std::string& tag) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  std::string path = std::string(dir) + "guard_" + tag + "_" + std::to_string(GetCurrentProcessId()) + ".txt";
  DeleteFileA(path.c_str());
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// guard_probe.exe copied under another name (a Chinese name, say) into a
// folder of its own below the temporary folder; the copy is deleted with
// the object.
class RenamedProbeProgram {
 public:
  explicit RenamedProbeProgram(const std::wstring& name, const std::wstring& folder = L"") {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    path_ = std::wstring(dir) + L"guard_" + std::to_wstring(GetCurrentProcessId()) + folder;
    CreateDirectoryW(path_.c_str(), nullptr);
    path_ += L"\\" + name;
    CopyFileW(besideThisProgram(L"guard_probe.exe").c_str(), path_.c_str(), FALSE);
  }
  ~RenamedProbeProgram() {
    for (int i = 0; i < 50 && !DeleteFileW(path_.c_str()); ++i) Sleep(100);
    RemoveDirectoryW(path_.substr(0, path_.find_last_of(L'\\')).c_str());
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// One running guard_probe. mode: "", "window" or "race" (see guard_probe).
class Probe {
 public:
  Probe(const std::string& name, const std::string& tag, const std::string& mode = "",
        const std::wstring& program = besideThisProgram(L"guard_probe.exe"))
      : out_(tempFile(tag)) {
    std::wstring cmd = L"\"" + program + L"\" ";
    const std::string args = "\"" + name + "\" " + tag + " " + testServer() + " \"" + out_ + "\"" +
                             (mode.empty() ? "" : " " + mode);
    cmd += std::wstring(args.begin(), args.end());
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    if (CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_))
      CloseHandle(pi_.hThread);
    else
      pi_.hProcess = nullptr;
  }
  ~Probe() {
    if (pi_.hProcess) {
      TerminateProcess(pi_.hProcess, 9);
      WaitForSingleObject(pi_.hProcess, 5000);
      CloseHandle(pi_.hProcess);
    }
    DeleteFileA(out_.c_str());
  }
  bool started() const { return pi_.hProcess != nullptr; }
  DWORD pid() const { return pi_.dwProcessId; }
  HANDLE handle() const { return pi_.hProcess; }
  std::string output() const { return readFile(out_); }

  // True once the copy said "ready" (the guard let it run).
  bool waitReady() const {
    for (int i = 0; i < 300; ++i) {
      if (output().find("ready") != std::string::npos) return true;
      if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0) return false;
      Sleep(20);
    }
    return false;
  }
  // The exit code once the copy ended by itself, or -1.
  long waitExit() const {
    if (WaitForSingleObject(pi_.hProcess, 15000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return long(code);
  }

 private:
  std::string out_;
  PROCESS_INFORMATION pi_ = {};
};

const char kMessageLine[] = "message 友情提醒:|请勿重复运行本程序，如程序未响应请尝试重启电脑！|48";

std::string unique(const std::string& base) {
  return base + std::to_string(GetCurrentProcessId()) + "x" + std::to_string(GetTickCount());
}

}  // namespace

TEST(SingleInstance, SecondCopyShowsTheMessageExitsWithZeroAndSendsNoRequest) {
  const std::string name = unique("product");
  const std::string first = unique("first"), second = unique("second");
  Probe a(name, first);
  ASSERT_TRUE(a.started());
  ASSERT_TRUE(a.waitReady()) << a.output();
  Probe b(name, second);
  ASSERT_TRUE(b.started());
  EXPECT_EQ(b.waitExit(), 0);
  const std::string said = b.output();
  EXPECT_EQ(said.find(kMessageLine), 0u) << said;
  EXPECT_EQ(said.find("running"), std::string::npos) << said;
  const std::string log = serverLog();
  EXPECT_NE(log.find("copy=" + first), std::string::npos) << log;
  EXPECT_EQ(log.find("copy=" + second), std::string::npos) << log;
}

// The running copy is the window of the installer's class with the
// product's title in another process: found whatever file either copy was
// started from (a Chinese name too, on any code page), and never another
// program that merely shares the file name (started first, so a search by
// file name would come upon it first).
TEST(SingleInstance, MinimisedRunningCopyIsRestoredAndBroughtForwardAfterTheMessage) {
  const struct {
    const char* what;
    const wchar_t* first;   // the running copy's program file
    const wchar_t* second;  // the copy started later
    const wchar_t* other;   // another program with a visible window, or none
  } rows[] = {
      {"both from one file name", L"guard_probe.exe", L"guard_probe.exe", nullptr},
      {"the running copy from a Chinese file name", L"岚鲸助手.exe", L"guard_probe.exe", nullptr},
      {"another program called setup.exe runs", L"setup.exe", L"setup.exe", L"setup.exe"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    RenamedProbeProgram firstProgram(row.first, L"a"), secondProgram(row.second, L"b");
    std::unique_ptr<RenamedProbeProgram> otherProgram;
    std::unique_ptr<Probe> other;
    if (row.other) {
      otherProgram = std::make_unique<RenamedProbeProgram>(row.other, L"c");
      other = std::make_unique<Probe>(unique("other"), unique("o"), "other", otherProgram->path());
      ASSERT_TRUE(other->waitReady()) << other->output();
    }
    const std::string name = unique("restore");
    Probe a(name, unique("first"), "window", firstProgram.path());
    ASSERT_TRUE(a.waitReady()) << a.output();
    HWND w = FindWindowW(L"LanJingSetupWindow", std::wstring(name.begin(), name.end()).c_str());
    ASSERT_TRUE(w != nullptr);
    ASSERT_TRUE(IsIconic(w));
    Probe b(name, unique("second"), "", secondProgram.path());
    EXPECT_EQ(b.waitExit(), 0);
    // The message came while the window was still minimised; then it was
    // restored and brought to the front.
    EXPECT_NE(b.output().find("other-iconic"), std::string::npos) << b.output();
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(GetForegroundWindow(), w);
  }
}

namespace {

// The copy under test: this process, its real main window waiting for a
// slow server inside the start-up checks.
struct SlowStart {
  HWND otherWindow = nullptr;   // took the foreground from ours
  std::unique_ptr<Probe> second;
  long secondExit = -2;
  bool broughtForward = false;
  bool stillWaiting = false;  // the server had not answered when it came
};
SlowStart* g_slow = nullptr;

void CALLBACK startSecondCopyOnceShown(HWND, UINT, UINT_PTR, DWORD) {
  SlowStart& s = *g_slow;
  HWND mine = static_cast<HWND>(ui::mainWindowHandle());
  if (!IsWindowVisible(mine) || s.secondExit != -2) return;
  if (!s.second) {
    s.otherWindow = CreateWindowExW(0, L"STATIC", L"another program", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                    nullptr, nullptr, nullptr, nullptr);
    SetForegroundWindow(s.otherWindow);
    s.second = std::make_unique<Probe>(ui::productNameUtf8(), unique("second"));
    return;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(s.second->handle(), &code) || code == STILL_ACTIVE) return;
  s.secondExit = long(code);
  s.broughtForward = GetForegroundWindow() == mine;
  s.stillWaiting = installState().serverInstallerVersion.empty();
}

void startupChecksWithASecondCopy() {
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, startSecondCopyOnceShown);
  onMainWindowCreated();
  KillTimer(nullptr, timer);
}

}  // namespace

// The first copy's window is on screen while the server takes its time, so a
// copy started meanwhile finds it and brings it forward.
TEST(SingleInstance, SecondCopyBringsForwardAWindowStillWaitingForTheServer) {
  manifest::setServerHostForTesting(testServerHost());
  ASSERT_TRUE(setServerRule("/vrk/azq.txt", "headerdelay=6000,body=安装器版本号=（V11）"));
  SlowStart slow;
  g_slow = &slow;
  ui::FormHandlers handlers;
  handlers.onMainWindowCreated = startupChecksWithASecondCopy;
  ASSERT_TRUE(ui::loadMainWindow(handlers));
  setServerRule("", "");
  ASSERT_TRUE(slow.second != nullptr) << "the window was not shown while the server was asked";
  EXPECT_EQ(slow.secondExit, 0) << slow.second->output();
  EXPECT_EQ(slow.second->output().find(kMessageLine), 0u) << slow.second->output();
  EXPECT_TRUE(slow.stillWaiting);
  EXPECT_TRUE(slow.broughtForward);
  if (slow.otherWindow) DestroyWindow(slow.otherWindow);
  g_slow = nullptr;
}

// Two copies started at the same moment: the second creates the event after
// the first has found none. It must still see that a copy runs.
TEST(SingleInstance, EventCreatedBetweenTheOpenAndTheCreateIsDetected) {
  const std::string name = unique("race");
  const std::string tag = unique("late");
  Probe late(name, tag, "race");
  bool between = false;
  for (int i = 0; i < 300 && !between; ++i, Sleep(20))
    between = late.output().find("between") != std::string::npos;
  ASSERT_TRUE(between) << late.output();
  // This process is the copy that got there first.
  HANDLE mine = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(late.waitExit(), 0);
  const std::string said = late.output();
  EXPECT_NE(said.find(kMessageLine), std::string::npos) << said;
  EXPECT_EQ(said.find("running"), std::string::npos) << said;
  EXPECT_EQ(serverLog().find("copy=" + tag), std::string::npos);
  CloseHandle(mine);
}

TEST(SingleInstance, DifferentNamesRunSideBySide) {
  Probe a(unique("one"), unique("a")), b(unique("two"), unique("b"));
  EXPECT_TRUE(a.waitReady()) << a.output();
  EXPECT_TRUE(b.waitReady()) << b.output();
}

TEST(SingleInstance, CopyStartedAfterTheFirstEndedRuns) {
  const std::string name = unique("again");
  {
    Probe a(name, unique("a"));
    ASSERT_TRUE(a.waitReady());
  }  // ended here
  Probe c(name, unique("c"));
  EXPECT_TRUE(c.waitReady()) << c.output();
}

TEST(SingleInstance, EmptyNameUsesTheDigestOfTheFixedText) {
  // MD5 of the 26 GBK bytes of the fixed text, computed outside the program.
  const Text expected = "917b41c1b5ace220c8b4dcacd5857727";
  EXPECT_EQ(runtime::gbk("你懒得输入，我就写死，略略").size(), 26u);
  EXPECT_EQ(defaultInstanceName(), expected);

  Probe a("-", unique("a"));
  ASSERT_TRUE(a.waitReady()) << a.output();
  HANDLE e = OpenEventA(0x1F0003, FALSE, expected.c_str());
  EXPECT_NE(e, nullptr) << "the first copy's event carries the digest as its name";
  if (e) CloseHandle(e);
  Probe b("-", unique("b"));
  EXPECT_EQ(b.waitExit(), 0);
  EXPECT_EQ(b.output().find(kMessageLine), 0u) << b.output();
}

TEST(Md5Hex, KnownDigests) {
  const struct {
    std::string data;
    Text hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
  };
  for (const auto& c : cases) EXPECT_EQ(md5Hex(Bytes(c.data.begin(), c.data.end())), c.hex);
}

// The search that tells whether the installed product runs: by the program's
// path, letter case aside, on any code page, never this process itself.
TEST(ProcessSearch, FindsARunningProgramByItsPathButNeverItself) {
  RenamedProbeProgram chinese(L"岚鲸助手.exe");
  Probe a(unique("search"), unique("a"));
  Probe b(unique("chinese"), unique("b"), "", chinese.path());
  ASSERT_TRUE(a.waitReady()) << a.output();
  ASSERT_TRUE(b.waitReady()) << b.output();
  auto running = [](const std::wstring& path) {
    return runtime::isProgramFileRunning(std::u16string(path.begin(), path.end()));
  };
  const std::wstring probe = besideThisProgram(L"guard_probe.exe");
  EXPECT_TRUE(running(probe));
  EXPECT_TRUE(running(besideThisProgram(L"GUARD_PROBE.EXE")));
  EXPECT_FALSE(running(besideThisProgram(L"guard_probe")));
  EXPECT_TRUE(running(chinese.path()));
  EXPECT_TRUE(running(chinese.path().substr(0, chinese.path().size() - 4) + L".EXE"));
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  EXPECT_FALSE(running(std::wstring(self, length)));  // this test program itself
}
