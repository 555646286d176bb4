// The whole installation against the test server, on real folders, with the
// real window: what a complete install leaves on disk, and what a failed one
// does instead of showing the finished page.
#include "install/install_sequence.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "runtime/process/app_runtime.h"
#include "skin/window.h"
#include "tests/support/held_file_win.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <tuple>
#include <utility>

#include "state/install_state.h"
#include "download/download_retry.h"
#include "download/download_task.h"
#include "install/kept_download.h"
#include "install/progress_display.h"
#include "install/running_program.h"
#include "manifest/trust_key.h"
#include "runtime/text/codepage.h"
#include "runtime/shell/dialogs.h"
#include "runtime/fs/file_commands.h"
#include "runtime/net/http.h"
#include "runtime/fs/ini_file.h"
#include "runtime/shell/shell_folders.h"
#include "runtime/shell/shortcut.h"
#include "runtime/text/path_parts.h"
#include "tests/support/table_rows.h"
#include "tests/support/test_signing_key.h"
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"
#include "ui/main_window.h"

using namespace install;
using download::setRetryPauseForTesting;

using runtime::gbk;

namespace fs = std::filesystem;

namespace {

struct ShownBox {
  void* owner;
  Text text, caption;
  unsigned style;
};
std::vector<ShownBox> g_boxes;
int recordBox(void* owner, const Text& text, const Text& caption, unsigned style) {
  g_boxes.push_back({owner, text, caption, style});
  return runtime::kIdOk;
}

// The paths an archive holds, from the listing the site generator wrote.
std::vector<std::string> expectedEntries(const std::string& archive) {
  std::ifstream in(fs::u8path(testSiteDir()) / "expected" / (archive + ".txt"));
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

// The temporaries a download or a library fetch writes beside its target.
std::vector<std::string> leftoverTemporaries(const fs::path& dir) {
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
    if (it->path().filename().u8string().find(".part~") != std::string::npos)
      found.push_back(it->path().u8string());
  return found;
}

// What failed and why, as the tests expect it; the status only for an error
// status.
struct Failed {
  InstallStep step;
  FailureKind kind;
  int httpStatus = 0;
  bool operator==(const Failed& o) const {
    return step == o.step && kind == o.kind && httpStatus == o.httpStatus;
  }
};

void PrintTo(const Failed& f, std::ostream* os) {
  *os << "{step " << int(f.step) << ", kind " << int(f.kind) << ", status " << f.httpStatus << "}";
}

std::vector<Failed> failedKinds(const std::vector<StepFailure>& failures) {
  std::vector<Failed> kinds;
  for (const StepFailure& f : failures) kinds.push_back({f.step, f.kind, f.httpStatus});
  return kinds;
}

class InstallSequence : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifndef _WIN32
    // The native build has no Windows: a scratch home holds the desktop, and
    // the working folder a "C:" folder for the marker file C:\LanJing.ini.
    static ScratchDir system("install-system");
    fs::create_directories(fsPath(system.path()) / "Desktop");
    fs::create_directories(fsPath(system.path()) / "C:");
    setenv("HOME", runtime::textToUtf8(system.path()).c_str(), 1);
    fs::current_path(fsPath(system.path()));
#endif
    ui::FormHandlers h;
    h.onUnzipProgress = onUnzipProgress;
    ASSERT_TRUE(ui::loadMainWindow(h));
    ui::setLabelText(ui::Ctl::标签_软件名, "VIduva");
  }

  void SetUp() override {
    // Retries pause a few milliseconds here instead of seconds.
    setRetryPauseForTesting(5);
    runtime::setMessageBoxHookForTesting(recordBox);
    g_boxes.clear();
    setServerRule("", "");
    InstallState& s = installState();
    if (!s.downloadTask) download::createProgramTask();
    s.serverHost = testServerHost();
    s.mainProgramUrl = "http://" + s.serverHost + ":5001/vrk/exe/zcx/PP_z.exe";
    s.brandName = "PP";
    s.defaultDir = scratch_.path() + "\\LanJing";
    s.customDir = scratch_.path() + gbk("\\自定义\\LanJing");
    s.installedProgramPath.clear();
    fs::remove_all(fsPath(kMarkerIniPath));
    ui::setCurrentPage(ui::kPageQuickInstall);
    ui::setProgressPosition(0);
  }

  void TearDown() override {
    setServerRule("", "");
    setRetryPauseForTesting(0);
  }

  Text D() const { return installState().defaultDir; }
  fs::path desktopLink() const {
    return fsPath(runtime::specialFolderPath(runtime::kCsidlDesktopDirectory) + "VIduva.lnk");
  }
  fs::path site(const char* rel) const { return fs::u8path(testSiteDir()) / fs::u8path(rel); }

  void expectCompleteInstall(const Text& dir) {
    fs::path d = fsPath(dir);
    for (const char* sub : {"Data", "Config", "resource", "resource/Mountcache", "Data/image",
                            "Data/image/head", "Data/image/uncentered"})
      EXPECT_TRUE(fs::is_directory(d / sub)) << sub;
    EXPECT_EQ(readFileBytes(d / "libcurl.dll"), readFileBytes(site("vrk/shuju/libcurl.dll")));
    EXPECT_EQ(readFileBytes(d / "HPSocket4C.dll"), readFileBytes(site("vrk/shuju/HPSocket4C.dll")));
    EXPECT_EQ(readFileBytes(d / "VIduva.exe"), readFileBytes(site("vrk/exe/zcx/PP_z.exe")));
    for (const std::string& e : expectedEntries("yxtx"))
      EXPECT_TRUE(fs::exists(d / "Data/image/head" / fs::u8path(e))) << e;
    for (const std::string& e : expectedEntries("mhtp"))
      EXPECT_TRUE(fs::exists(d / "Data/image" / fs::u8path(e))) << e;
    EXPECT_FALSE(fs::exists(d / fs::u8path("Data/image/head/头像.zip")));
    EXPECT_FALSE(fs::exists(d / fs::u8path("Data/image/美化.zip")));

    Bytes ini;
    ASSERT_TRUE(runtime::readWholeFile(kMarkerIniPath, &ini));
    EXPECT_EQ(runtime::iniGetValue(ini, "prompt", "prompt"), gbk("这是PP助手生成的一个配置文件，请勿删除"));
    EXPECT_EQ(runtime::iniGetValue(ini, "BASE", "path"), dir);

    Text program = dir + "\\VIduva.exe";
    EXPECT_EQ(installState().installedProgramPath, program);
    EXPECT_EQ(
        runtime::shortcutTarget(runtime::specialFolderPath(runtime::kCsidlDesktopDirectory) + "VIduva.lnk"),
        program);
    const Text link = runtime::specialFolderPath(runtime::kCsidlDesktopDirectory) + "VIduva.lnk";
    EXPECT_EQ(runtime::shortcutWorkingDirectory(link), dir);
    EXPECT_EQ(ui::currentPage(), ui::kPageFinished);
    EXPECT_FALSE(ui::isDisabled(ui::Ctl::图片按钮_退出));
    EXPECT_TRUE(g_boxes.empty());
  }

  // A failed install: what failed and why, the message (the network's
  // unless one is given, UTF-8), the start page again, the ring at 0.
  void expectFailedInstall(int startPage, const std::vector<StepFailure>& failures,
                           const std::vector<Text>& expectedFailed, const std::vector<Failed>& expectedKinds,
                           const char* message = nullptr) {
    EXPECT_EQ(failedNames(failures), expectedFailed);
    EXPECT_EQ(failedKinds(failures), expectedKinds);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].caption, gbk("提示"));
    EXPECT_EQ(g_boxes[0].owner, ui::mainWindowHandle());
    if (message) {
      EXPECT_EQ(g_boxes[0].text, gbk(message));
    } else {
      EXPECT_EQ(g_boxes[0].text.rfind(gbk("安装未完成，请检查网络连接后重试") + "\n", 0), 0u);
      for (const Text& name : expectedFailed) EXPECT_NE(g_boxes[0].text.find(name), Text::npos);
    }
    EXPECT_EQ(ui::currentPage(), startPage);
    EXPECT_FALSE(ui::isDisabled(ui::Ctl::图片按钮_退出));
    EXPECT_EQ(ui::progressPosition(), 0);
    EXPECT_EQ(ui::labelText(ui::Ctl::标签_进度), "0%");
  }

  ScratchDir scratch_{"install"};
};

}  // namespace

TEST_F(InstallSequence, QuickInstallLaysOutTheWholeProduct) {
  EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  expectCompleteInstall(D());
}

TEST_F(InstallSequence, CustomInstallGoesIntoTheChosenDirectory) {
  // The chosen folder exists; the install creates LanJing below it.
  fs::create_directories(fsPath(scratch_.path() + gbk("\\自定义")));
  ui::setCurrentPage(ui::kPageCustomInstall);
  EXPECT_TRUE(runInstallSequence(InstallEntry::Custom, &installState().customDir).empty());
  expectCompleteInstall(installState().customDir);
  EXPECT_FALSE(fs::exists(fsPath(D())));
}

namespace {

// A mark the user can set on a folder and that only the folder itself
// carries: hidden on Windows, its permissions natively. A folder removed and
// made again loses it.
void markFolder(const fs::path& folder) {
#ifdef _WIN32
  SetFileAttributesW(folder.wstring().c_str(), GetFileAttributesW(folder.wstring().c_str()) | FILE_ATTRIBUTE_HIDDEN);
#else
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif
}

bool isMarked(const fs::path& folder) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(folder.wstring().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
#else
  return fs::status(folder).permissions() == (fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif
}

}  // namespace

// The resources of an earlier install go before the second archive is
// unpacked; the folder is emptied where it stands, never removed and made
// again (which fails while a scanner still holds a deleted entry of it).
TEST_F(InstallSequence, ResourceFolderOfAnEarlierInstallIsEmptiedInPlace) {
  const fs::path resource = fsPath(D()) / "Data/image/resource";
  fs::create_directories(resource / "old/deeper");
  writeFile(resource / "stale.png", "old");
  writeFile(resource / "old/deeper/stale.png", "old");
  markFolder(resource);
  EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  EXPECT_FALSE(fs::exists(resource / "stale.png"));
  EXPECT_FALSE(fs::exists(resource / "old"));
  EXPECT_TRUE(fs::is_directory(resource));
  EXPECT_TRUE(isMarked(resource));
}

// A shortcut the Desktop refuses (controlled folder access, or a folder in
// its place) is a warning: the product is in place and the finished page
// comes after it.
TEST_F(InstallSequence, RefusedShortcutIsAWarningBeforeTheFinishedPage) {
  fs::remove(desktopLink());
  fs::create_directories(desktopLink());
  EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, gbk("无法在桌面创建快捷方式"));
  EXPECT_EQ(g_boxes[0].owner, ui::mainWindowHandle());
  EXPECT_EQ(ui::currentPage(), ui::kPageFinished);
  EXPECT_EQ(readFileBytes(fsPath(D() + "\\VIduva.exe")), readFileBytes(site("vrk/exe/zcx/PP_z.exe")));
  fs::remove_all(desktopLink());
}

// An install folder the program's paths cannot name (what a user name in
// Hangul gave as "C:\users\???\..."), or no full path: the user is told
// before anything is written or fetched.
TEST_F(InstallSequence, FolderThePathsCannotNameIsRefusedBeforeAnythingIsWritten) {
  for (const Text& dir : {scratch_.path() + "\\???\\LanJing", Text("LanJing")}) {
    g_boxes.clear();
    clearServerLog();
    installState().defaultDir = dir;
    const std::vector<StepFailure> failures = runInstallSequence(InstallEntry::Quick, &installState().defaultDir);
    EXPECT_EQ(failedKinds(failures), (std::vector<Failed>{{InstallStep::DirectoryCheck, FailureKind::UnnamablePath}}));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, gbk("安装路径包含无法识别的字符，请选择其他目录"));
    EXPECT_EQ(ui::currentPage(), ui::kPageQuickInstall);
    EXPECT_EQ(serverLog(), "");
    EXPECT_FALSE(fs::exists(fsPath(kMarkerIniPath)));
  }
  EXPECT_FALSE(fs::exists(fsPath(scratch_.path() + "\\???")));
  EXPECT_FALSE(fs::exists("LanJing"));
}

// A logoff or a crash in the middle of a write leaves temporaries beside
// the targets; the next install removes them, and only them.
TEST_F(InstallSequence, TemporariesACutInstallLeftAreRemoved) {
  const fs::path d = fsPath(D());
  fs::create_directories(d / "Data/image/head/sub");
  const std::vector<fs::path> leftovers = {d / "VIduva.exe.part~00", d / "libcurl.dll.part~07",
                                           d / "Data/image/head/sub/x.png.part~42"};
  const std::vector<fs::path> others = {d / "notes.part~1", d / "Data/image/head/sub/x.png.part~42.txt",
                                        d / "readme.txt"};
  for (const fs::path& f : leftovers) writeFile(f, "cut");
  for (const fs::path& f : others) writeFile(f, "kept");
  EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  for (const fs::path& f : leftovers) EXPECT_FALSE(fs::exists(f)) << f;
  for (const fs::path& f : others) EXPECT_EQ(readFile(f), "kept") << f;
}

namespace {

// A disk that loses the program's last write: its flush fails.
bool programNotOnTheDisk(const runtime::Path& file) {
  return runtime::lastComponent(file).rfind(u"VIduva.exe.part~", 0) == 0;
}

}  // namespace

// A downloaded program reaches the disk before it replaces the old one; one
// that cannot is not put in place, and the fault is this machine's.
TEST_F(InstallSequence, ProgramThatDoesNotReachTheDiskKeepsTheOldOne) {
  const fs::path program = fsPath(D() + "\\VIduva.exe");
  fs::create_directories(program.parent_path());
  writeFile(program, "earlier program");
  runtime::setDurabilityFaultForTesting(programNotOnTheDisk);
  const std::vector<StepFailure> failures = runInstallSequence(InstallEntry::Quick, &installState().defaultDir);
  runtime::setDurabilityFaultForTesting(nullptr);
  expectFailedInstall(ui::kPageQuickInstall, failures, {"VIduva.exe"},
                      {{InstallStep::MainProgram, FailureKind::LocalDisk}}, "无法写入文件：VIduva.exe");
  EXPECT_EQ(readFile(program), "earlier program");
  EXPECT_EQ(leftoverTemporaries(fsPath(D())), std::vector<std::string>());
}

namespace {

struct FailureRow {
  const char* label;
  const char* path;  // server path given a fault rule, or null: server gone
  const char* rule;
  std::vector<const char*> failed;  // UTF-8
  std::vector<Failed> kinds;
};

const FailureRow kFailureRows[] = {
    {"server stops after start-up", nullptr, nullptr,
     {"头像.zip", "libcurl.dll", "HPSocket4C.dll", "美化.zip", "VIduva.exe"},
     {{InstallStep::HeadArchive, FailureKind::Network},
      {InstallStep::CurlLibrary, FailureKind::Network},
      {InstallStep::SocketLibrary, FailureKind::Network},
      {InstallStep::BeautyArchive, FailureKind::Network},
      {InstallStep::MainProgram, FailureKind::Network}}},
    {"one archive answers 404", "/vrk/shuju/mhtp.zip", "status=404", {"美化.zip"},
     {{InstallStep::BeautyArchive, FailureKind::HttpStatus, 404}}},
    {"a body cut short", "/vrk/shuju/yxtx.zip", "cut=100", {"头像.zip"},
     {{InstallStep::HeadArchive, FailureKind::CutBody}}},
    {"a library answers 500", "/vrk/shuju/libcurl.dll", "status=500", {"libcurl.dll"},
     {{InstallStep::CurlLibrary, FailureKind::HttpStatus, 500}}},
    {"a library answers with nothing", "/vrk/shuju/HPSocket4C.dll", "nolength=1,cut=0", {"HPSocket4C.dll"},
     {{InstallStep::SocketLibrary, FailureKind::EmptyBody}}},
    // The download is whole; the unpack refuses what it brought.
    {"an archive that is no ZIP", "/vrk/shuju/yxtx.zip", "body=not an archive", {"头像.zip"},
     {{InstallStep::UnpackHead, FailureKind::RefusedArchive}}},
};

void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.label; }

class FailedInstall : public InstallSequence, public ::testing::WithParamInterface<FailureRow> {};

}  // namespace

TEST_P(FailedInstall, NeverShowsTheFinishedPage) {
  const FailureRow& row = GetParam();
  std::vector<Text> failed;
  for (const char* name : row.failed) failed.push_back(gbk(name));
  // Libraries of an earlier install that must survive a failed fetch.
  fs::create_directories(fsPath(D()));
  for (const char* lib : {"libcurl.dll", "HPSocket4C.dll"})
    std::ofstream(fsPath(D()) / lib, std::ios::binary) << "working library";
  if (row.path) {
    ASSERT_TRUE(setServerRule(row.path, row.rule));
  } else {
    installState().serverHost = "127.0.0.9";  // nothing listens there
    installState().mainProgramUrl = "http://127.0.0.9:5001/vrk/exe/zcx/PP_z.exe";
  }
  expectFailedInstall(ui::kPageQuickInstall, runInstallSequence(InstallEntry::Quick, &installState().defaultDir),
                      failed, row.kinds);
  for (const char* lib : {"libcurl.dll", "HPSocket4C.dll"}) {
    bool fetched = std::find(failed.begin(), failed.end(), Text(lib)) == failed.end();
    if (!fetched) {
      EXPECT_EQ(readFile(fsPath(D()) / lib), "working library") << lib;
    }
  }
  // Nothing is undone: the markers are written even when files are missing.
  Bytes ini;
  EXPECT_TRUE(runtime::readWholeFile(kMarkerIniPath, &ini));
  EXPECT_EQ(runtime::iniGetValue(ini, "BASE", "path"), D());
  // Without the second archive nothing creates the resource folder.
  if (row.path == nullptr || std::string(row.path) == "/vrk/shuju/mhtp.zip") {
    EXPECT_FALSE(fs::exists(fsPath(D()) / "Data/image/resource"));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedInstall, ::testing::ValuesIn(kFailureRows), rowName<FailureRow>);

TEST_F(InstallSequence, FailedCustomInstallReturnsToTheCustomPage) {
  fs::create_directories(fsPath(scratch_.path() + gbk("\\自定义")));
  ui::setCurrentPage(ui::kPageCustomInstall);
  ASSERT_TRUE(setServerRule("/vrk/exe/zcx/PP_z.exe", "status=404"));
  expectFailedInstall(ui::kPageCustomInstall,
                      runInstallSequence(InstallEntry::Custom, &installState().customDir),
                      {"VIduva.exe"}, {{InstallStep::MainProgram, FailureKind::HttpStatus, 404}});
}

namespace {

// One fetch of the install: where the server has it, where it lands below
// D, and how a failed install names it.
struct Fetch {
  const char* label;
  InstallStep step;
  const char* serverPath;
  const char* target;  // UTF-8
  const char* failedName;  // UTF-8
};

const Fetch kFetches[] = {
    {"first archive", InstallStep::HeadArchive, "/vrk/shuju/yxtx.zip", "\\Data\\image\\head\\头像.zip", "头像.zip"},
    {"libcurl.dll", InstallStep::CurlLibrary, "/vrk/shuju/libcurl.dll", "\\libcurl.dll", "libcurl.dll"},
    {"HPSocket4C.dll", InstallStep::SocketLibrary, "/vrk/shuju/HPSocket4C.dll", "\\HPSocket4C.dll",
     "HPSocket4C.dll"},
    {"second archive", InstallStep::BeautyArchive, "/vrk/shuju/mhtp.zip", "\\Data\\image\\美化.zip", "美化.zip"},
    {"main program", InstallStep::MainProgram, "/vrk/exe/zcx/PP_z.exe", "\\VIduva.exe", "VIduva.exe"},
};

// One way a server fails a fetch, as demo-server switches for a file of the
// given size.
struct Fault {
  const char* label;
  std::string (*rule)(uintmax_t size);
  FailureKind kind = FailureKind::CutBody;  // of a fault that holds
  int httpStatus = 0;
};

// Faults that hold for every try, the retries included: an error status is
// never tried again, and a body that breaks after its first byte every time
// brings one byte per try.
const Fault kFaults[] = {
    {"404 with an HTML body", [](uintmax_t) { return std::string("status=404"); }, FailureKind::HttpStatus, 404},
    {"500", [](uintmax_t) { return std::string("status=500"); }, FailureKind::HttpStatus, 500},
    {"cut then close", [](uintmax_t) { return std::string("cut=1"); }, FailureKind::CutBody},
    // The stall lets the headers arrive before the reset overtakes them.
    {"reset mid-body", [](uintmax_t) { return std::string("stall=300,reset=1"); }, FailureKind::CutBody},
    {"chunked then cut", [](uintmax_t) { return std::string("chunked=1,cut=1"); }, FailureKind::CutBody},
    // Answers that are no file at all, however they end.
    {"empty 200", [](uintmax_t) { return std::string("body="); }, FailureKind::EmptyBody},
    {"204", [](uintmax_t) { return std::string("status=204"); }, FailureKind::HttpStatus, 204},
    {"clean close at half a body without a length",
     [](uintmax_t size) { return "nolength=1,cut=" + std::to_string(size / 2); }, FailureKind::HttpStatus, 200},
    {"206 without a range asked", [](uintmax_t) { return std::string("status=206"); }, FailureKind::HttpStatus,
     206},
};

// Faults that the retries get past: each try goes on where the last one broke.
const Fault kPassingFaults[] = {
    {"reset mid-body on the first request only",
     [](uintmax_t size) { return "first=1,stall=300,reset=" + std::to_string(size / 2); }},
    {"cut in the middle on every request",
     [](uintmax_t size) { return "cut=" + std::to_string(size / 2 + 1); }},
    {"reset before the body on the first request",
     [](uintmax_t) { return std::string("first=1,reset=0"); }},
};

void PrintTo(const Fetch& fetch, std::ostream* os) { *os << fetch.label; }
void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.label; }

using FetchFault = std::tuple<Fetch, Fault>;

std::string fetchFaultName(const ::testing::TestParamInfo<FetchFault>& info) {
  return testNameOf(std::string(std::get<0>(info.param).label) + " " + std::get<1>(info.param).label);
}

class FailedFetch : public InstallSequence, public ::testing::WithParamInterface<FetchFault> {};
class BrokenFetch : public InstallSequence, public ::testing::WithParamInterface<FetchFault> {};

}  // namespace

// Every fetch of the install against every way a server fails it: the user
// is told, the finished page stays away, and the file that was there before
// (and what an earlier unpack left) is unchanged. Both builds run the whole
// table: libcurl natively, WinInet under Wine.
TEST_P(FailedFetch, KeepsTheFileThatWasThere) {
  const Fetch& fetch = std::get<0>(GetParam());
  const Fault& fault = std::get<1>(GetParam());
  const fs::path d = fsPath(D());
  fs::create_directories(d / "Data/image/head");
  fs::create_directories(d / "Data/image/resource");
  const fs::path target = fsPath(D() + gbk(fetch.target));
  writeFile(target, std::string("before: ") + fetch.label);
  writeFile(d / "Data/image/resource/earlier.png", "earlier resources");
  fs::remove(desktopLink());

  const uintmax_t size = fs::file_size(site(fetch.serverPath + 1));
  ASSERT_TRUE(setServerRule(fetch.serverPath, fault.rule(size)));
  expectFailedInstall(ui::kPageQuickInstall, runInstallSequence(InstallEntry::Quick, &installState().defaultDir),
                      {gbk(fetch.failedName)}, {{fetch.step, fault.kind, fault.httpStatus}});
  EXPECT_EQ(readFile(target), std::string("before: ") + fetch.label);
  EXPECT_EQ(leftoverTemporaries(d), std::vector<std::string>());
  if (fetch.step == InstallStep::BeautyArchive) {
    // The earlier resources go only when the archive that replaces them came.
    EXPECT_EQ(readFile(d / "Data/image/resource/earlier.png"), "earlier resources");
  }
  if (fetch.step == InstallStep::MainProgram) {
    // No shortcut to a program that is not there.
    EXPECT_FALSE(fs::exists(desktopLink()));
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedFetch,
                         ::testing::Combine(::testing::ValuesIn(kFetches), ::testing::ValuesIn(kFaults)),
                         fetchFaultName);

// Every fetch against the faults the retries get past: the install is whole,
// and a retry that went on from a broken body asked only for the rest.
TEST_P(BrokenFetch, GetsPastABrokenConnection) {
  const Fetch& fetch = std::get<0>(GetParam());
  const Fault& fault = std::get<1>(GetParam());
  const uintmax_t size = fs::file_size(site(fetch.serverPath + 1));
  ASSERT_TRUE(setServerRule(fetch.serverPath, fault.rule(size)));
  clearServerLog();
  EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  expectCompleteInstall(D());
  EXPECT_EQ(leftoverTemporaries(fsPath(D())), std::vector<std::string>());
  if (std::string(fault.label).find("cut in the middle") == 0) {
    EXPECT_NE(serverLog().find(std::string("GET ") + fetch.serverPath + " range=bytes=" +
                               std::to_string(size / 2 + 1) + "-"),
              std::string::npos)
        << serverLog();
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, BrokenFetch,
                         ::testing::Combine(::testing::ValuesIn(kFetches), ::testing::ValuesIn(kPassingFaults)),
                         fetchFaultName);

TEST_F(InstallSequence, ReinstallWithACutProgramKeepsTheOldProgram) {
  ASSERT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  const fs::path program = fsPath(D() + "\\VIduva.exe");
  const Bytes installed = readFileBytes(program);
  ASSERT_EQ(installed, readFileBytes(site("vrk/exe/zcx/PP_z.exe")));

  g_boxes.clear();
  // Cut after a byte on every try, the retries included.
  ASSERT_TRUE(setServerRule("/vrk/exe/zcx/PP_z.exe", "cut=1"));
  expectFailedInstall(ui::kPageQuickInstall,
                      runInstallSequence(InstallEntry::Quick, &installState().defaultDir),
                      {"VIduva.exe"}, {{InstallStep::MainProgram, FailureKind::CutBody}});
  EXPECT_EQ(readFileBytes(program), installed);
  // The shortcut of the first install still points at a whole program.
  EXPECT_EQ(
      runtime::shortcutTarget(runtime::specialFolderPath(runtime::kCsidlDesktopDirectory) + "VIduva.lnk"),
      D() + "\\VIduva.exe");
}

// A main program that stalls on every try: after the retries, each ended
// by the receive time-out (shortened here), the user gets the failure
// message, and the program of an earlier install is untouched.
TEST_F(InstallSequence, StalledProgramEndsInTheFailureMessage) {
  runtime::http::setTimeoutsForTesting({2000, 1000});
  const fs::path program = fsPath(D() + "\\VIduva.exe");
  fs::create_directories(program.parent_path());
  writeFile(program, "earlier program");
  ASSERT_TRUE(setServerRule("/vrk/exe/zcx/PP_z.exe", "stall=20000"));
  expectFailedInstall(ui::kPageQuickInstall,
                      runInstallSequence(InstallEntry::Quick, &installState().defaultDir),
                      {"VIduva.exe"}, {{InstallStep::MainProgram, FailureKind::CutBody}});
  EXPECT_EQ(readFile(program), "earlier program");
  EXPECT_EQ(leftoverTemporaries(fsPath(D())), std::vector<std::string>());
  runtime::http::setTimeoutsForTesting({});
}

namespace {

// A server that is gone after start-up: its port closed, or a host that
// takes connections and never answers.
struct DeadServerRow {
  const char* label;
  const char* host;  // the server's host from now on, or null: the test server
  const char* rule;  // for every path of the test server
};

const DeadServerRow kDeadServers[] = {
    {"port closed", "127.0.0.9", nullptr},
    {"no answer", nullptr, "headerdelay=8000"},
};

void PrintTo(const DeadServerRow& row, std::ostream* os) { *os << row.label; }

class DeadServer : public InstallSequence, public ::testing::WithParamInterface<DeadServerRow> {
 protected:
  void TearDown() override {
    runtime::http::setTimeoutsForTesting({});
    download::setOutageLimitsForTesting({});
    InstallSequence::TearDown();
  }
};

}  // namespace

// However many fetches follow, the failure message comes within a bound of
// the first fault: once a fetch has given up for lack of an answer, each
// later fetch tries once. The time-outs and the bound are shortened here
// (an open is given up after 2 s, the bound is 3 s); with the real ones
// (46 s and 60 s) the same install ends after about two minutes.
TEST_P(DeadServer, FailsWithinTheBound) {
  const DeadServerRow& row = GetParam();
  runtime::http::setTimeoutsForTesting({500, 500});
  download::setOutageLimitsForTesting({3000, 500});
  if (row.host) {
    installState().serverHost = row.host;
    installState().mainProgramUrl = std::string("http://") + row.host + ":5001/vrk/exe/zcx/PP_z.exe";
  } else {
    ASSERT_TRUE(setServerRule("*", row.rule));
  }
  clearServerLog();
  const auto start = std::chrono::steady_clock::now();
  const std::vector<StepFailure> failures = runInstallSequence(InstallEntry::Quick, &installState().defaultDir);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("seconds", std::to_string(seconds));
  std::vector<Failed> kinds;
  for (const Fetch& fetch : kFetches) kinds.push_back({fetch.step, FailureKind::Network});
  EXPECT_EQ(failedKinds(failures), kinds);
  // Three tries of 2 s until the bound is spent, then one short try per
  // fetch; before, four tries of each fetch: 40 s.
  EXPECT_LT(seconds, 20.0);
  if (!row.host) {
    const std::string log = serverLog();
    for (size_t i = 1; i < std::size(kFetches); ++i) {
      size_t tries = 0;
      for (size_t at = log.find(std::string("GET ") + kFetches[i].serverPath + " "); at != std::string::npos;
           at = log.find(std::string("GET ") + kFetches[i].serverPath + " ", at + 1))
        ++tries;
      EXPECT_EQ(tries, 1u) << kFetches[i].label << "\n" << log;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Outages, DeadServer, ::testing::ValuesIn(kDeadServers), rowName<DeadServerRow>);

// A real-time measurement, run by hand (--gtest_also_run_disabled_tests):
// a host that never answers, with the real time-outs.
TEST_F(InstallSequence, DISABLED_NoAnswerWithTheRealTimeOuts) {
  ASSERT_TRUE(setServerRule("*", "headerdelay=600000"));
  const auto start = std::chrono::steady_clock::now();
  const std::vector<StepFailure> failures = runInstallSequence(InstallEntry::Quick, &installState().defaultDir);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("failure message after %.1f s\n", seconds);
  EXPECT_EQ(failures.size(), std::size(kFetches));
}

namespace {

// A fault of this machine, staged before the install.
struct LocalFaultRow {
  const char* label;
  const char* fileInTheWay;  // below D (UTF-8, '/'): a file where a folder belongs
  const char* failedName;    // UTF-8
  std::vector<Failed> kinds;
  const char* message;  // UTF-8
};

const LocalFaultRow kLocalFaults[] = {
    // The first archive's download has no folder to land in.
    {"a file where the first archive's folder belongs", "Data/image/head", "头像.zip",
     {{InstallStep::HeadArchive, FailureKind::LocalDisk}}, "无法写入文件：头像.zip"},
    // The first archive arrives, but a folder it holds cannot be made.
    {"a file where a folder of the first archive belongs", "Data/image/head/默认", "头像.zip",
     {{InstallStep::UnpackHead, FailureKind::LocalDisk}}, "无法写入文件：头像.zip"},
    // A folder where the marker file belongs: no write can make it a file.
    {"a folder where the marker file belongs", nullptr, "C:\\LanJing.ini",
     {{InstallStep::MarkerPrompt, FailureKind::LocalDisk}, {InstallStep::MarkerPath, FailureKind::LocalDisk}},
     "无法写入配置文件：C:\\LanJing.ini"},
};

void PrintTo(const LocalFaultRow& row, std::ostream* os) { *os << row.label; }

class LocalFault : public InstallSequence, public ::testing::WithParamInterface<LocalFaultRow> {};

}  // namespace

// A fault of this machine is told apart from the server's and the network's.
TEST_P(LocalFault, IsNotTakenForTheNetwork) {
  const LocalFaultRow& row = GetParam();
  const fs::path inTheWay = row.fileInTheWay ? fsPath(D()) / fs::u8path(row.fileInTheWay) : fsPath(kMarkerIniPath);
  if (row.fileInTheWay) {
    fs::create_directories(inTheWay.parent_path());
    writeFile(inTheWay, "a file");
  } else {
    fs::create_directories(inTheWay);
  }
  expectFailedInstall(ui::kPageQuickInstall, runInstallSequence(InstallEntry::Quick, &installState().defaultDir),
                      {gbk(row.failedName)}, row.kinds, row.message);
  if (row.fileInTheWay) {
    EXPECT_EQ(readFile(inTheWay), "a file");
  } else {
    EXPECT_TRUE(fs::is_directory(inTheWay));
    fs::remove_all(inTheWay);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, LocalFault, ::testing::ValuesIn(kLocalFaults), rowName<LocalFaultRow>);

#ifdef _WIN32

namespace {

std::wstring widePath(const Text& gbkPath) {
  const std::u16string w = runtime::gbkToUtf16(gbkPath);
  return std::wstring(w.begin(), w.end());
}

// A copy of the sample product running from path, ended by the destructor.
class RunningCopy {
 public:
  explicit RunningCopy(const Text& path) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring command = L"\"" + widePath(path) + L"\"";
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process_)) {
      WaitForInputIdle(process_.hProcess, 10000);
    }
  }
  ~RunningCopy() {
    if (!process_.hProcess) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 10000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  bool started() const { return process_.hProcess != nullptr; }

 private:
  PROCESS_INFORMATION process_ = {};
};

}  // namespace

TEST_F(InstallSequence, RunningProductBlocksTheInstallBeforeAnyDownload) {
  const Text program = D() + "\\VIduva.exe";
  fs::create_directories(fsPath(D()));
  fs::copy_file(site("vrk/exe/zcx/PP_z.exe"), fsPath(program));
  const Text elsewhere = scratch_.path() + "\\other\\VIduva.exe";
  fs::create_directories(fsPath(scratch_.path() + "\\other"));
  fs::copy_file(site("vrk/exe/zcx/PP_z.exe"), fsPath(elsewhere));
  {
    RunningCopy running(program);
    ASSERT_TRUE(running.started());
    EXPECT_TRUE(isProgramRunning(program));
    // The same name in another folder is another program.
    EXPECT_FALSE(isProgramRunning(elsewhere));

    clearServerLog();
    const std::vector<StepFailure> failures = runInstallSequence(InstallEntry::Quick, &installState().defaultDir);
    EXPECT_EQ(failedNames(failures), std::vector<Text>{"VIduva.exe"});
    EXPECT_EQ(failedKinds(failures),
              (std::vector<Failed>{{InstallStep::RunningProgramCheck, FailureKind::ProgramRunning}}));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, gbk("请先关闭正在运行的VIduva，然后重试"));
    EXPECT_EQ(g_boxes[0].caption, gbk("提示"));
    EXPECT_EQ(g_boxes[0].style & 0xF, runtime::kMbOk);
    EXPECT_EQ(g_boxes[0].owner, ui::mainWindowHandle());
    EXPECT_EQ(serverLog(), "");  // nothing was downloaded
    EXPECT_EQ(ui::currentPage(), ui::kPageQuickInstall);
    EXPECT_FALSE(ui::isDisabled(ui::Ctl::图片按钮_退出));
    EXPECT_FALSE(fs::exists(fsPath(D()) / "Data"));
  }
  EXPECT_FALSE(isProgramRunning(program));
}

// Another program holds a library open, sharing it with no one, for the
// whole install: the user learns which file is in use, not that the network
// failed, and the held file is untouched.
TEST_F(InstallSequence, FileHeldByAnotherProgramIsNamed) {
  fs::create_directories(fsPath(D()));
  const Text library = D() + "\\libcurl.dll";
  writeFile(fsPath(library), "working library");
  HeldFile holder(widePath(library));
  ASSERT_TRUE(holder.held());
  const std::vector<StepFailure> failures = runInstallSequence(InstallEntry::Quick, &installState().defaultDir);
  EXPECT_EQ(failedNames(failures), std::vector<Text>{"libcurl.dll"});
  EXPECT_EQ(failedKinds(failures), (std::vector<Failed>{{InstallStep::CurlLibrary, FailureKind::HeldFile}}));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, gbk("文件被占用：libcurl.dll"));
  EXPECT_NE(ui::currentPage(), ui::kPageFinished);
  holder.release();
  EXPECT_EQ(readFile(fsPath(library)), "working library");
  EXPECT_EQ(leftoverTemporaries(fsPath(D())), std::vector<std::string>());
}

#endif

namespace {

// A program built with a key: the build's throwaway key, which signed the
// test site and its faults (tests/signed_site/write_faults.py).
class KeyedInstall : public InstallSequence {
 protected:
  void SetUp() override {
    InstallSequence::SetUp();
    manifest::setTrustKeyForTesting(manifest::testSigningKey());
  }
  void TearDown() override {
    manifest::resetTrustKeyForTesting();
    InstallSequence::TearDown();
  }
};

// The server paths the install asked for, in order, each once.
std::vector<std::string> requestedPaths() {
  std::istringstream log(serverLog());
  std::vector<std::string> paths;
  for (std::string line; std::getline(log, line);) {
    std::istringstream words(line);
    std::string method, path;
    words >> method >> path;
    if (paths.empty() || paths.back() != path) paths.push_back(path);
  }
  return paths;
}

bool isProductFile(const std::string& path) {
  return path.rfind("/vrk/shuju/", 0) == 0 || path.rfind("/vrk/exe/", 0) == 0;
}

}  // namespace

TEST_F(InstallSequence, ProgramWithoutAKeyAsksForNoList) {
  manifest::setTrustKeyForTesting(nullptr);
  clearServerLog();
  EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  manifest::resetTrustKeyForTesting();
  expectCompleteInstall(D());
  EXPECT_EQ(serverLog().find("sha256"), std::string::npos) << serverLog();
}

// The signed list and its signature come before any product file.
TEST_F(KeyedInstall, SignedProductInstalls) {
  clearServerLog();
  EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  expectCompleteInstall(D());
  const std::vector<std::string> paths = requestedPaths();
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[0], "/vrk/sha256.txt");
  EXPECT_EQ(paths[1], "/vrk/sha256.txt.sig");
}

TEST_F(KeyedInstall, SignedProductInstallsIntoTheChosenDirectory) {
  fs::create_directories(fsPath(scratch_.path() + gbk("\\自定义")));
  ui::setCurrentPage(ui::kPageCustomInstall);
  EXPECT_TRUE(runInstallSequence(InstallEntry::Custom, &installState().customDir).empty());
  expectCompleteInstall(installState().customDir);
}

// A file that arrives changed on its first try only is fetched again, from
// its start, and the install is whole.
TEST_F(KeyedInstall, FileChangedOnceIsFetchedAgain) {
  ASSERT_TRUE(setServerRule("/vrk/shuju/mhtp.zip", "first=2,from=/faults/files/mhtp.zip"));
  clearServerLog();
  EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  expectCompleteInstall(D());
  // Two transfers (the length probe counts as a request of the rule), the
  // second from the start.
  const std::string log = serverLog();
  const size_t first = log.find("GET /vrk/shuju/mhtp.zip range=- ");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("GET /vrk/shuju/mhtp.zip range=- ", first + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("GET /vrk/shuju/mhtp.zip range=bytes"), std::string::npos) << log;
}

namespace {

// One way the vendor's list or a product file is not what the key signed.
struct SignedFaultRow {
  const char* label;
  std::vector<std::pair<const char*, const char*>> rules;  // server path, switches
  const Fetch* badFile;  // the file that fails its check; null: the list is refused
};

const Fetch& fetchOf(InstallStep step) {
  for (const Fetch& f : kFetches)
    if (f.step == step) return f;
  return kFetches[0];
}

// The faults of the list, both files served from one fault's folder.
std::vector<std::pair<const char*, const char*>> listFault(const char* listSwitches, const char* signatureSwitches) {
  return {{"/vrk/sha256.txt", listSwitches}, {"/vrk/sha256.txt.sig", signatureSwitches}};
}

#define FAULT_LIST(name) \
  listFault("from=/faults/lists/" name "/sha256.txt", "from=/faults/lists/" name "/sha256.txt.sig")

const SignedFaultRow kSignedFaults[] = {
    {"a byte changed in the first archive", {{"/vrk/shuju/yxtx.zip", "from=/faults/files/yxtx.zip"}},
     &fetchOf(InstallStep::HeadArchive)},
    {"a byte changed in libcurl", {{"/vrk/shuju/libcurl.dll", "from=/faults/files/libcurl.dll"}},
     &fetchOf(InstallStep::CurlLibrary)},
    {"a byte changed in HPSocket4C", {{"/vrk/shuju/HPSocket4C.dll", "from=/faults/files/HPSocket4C.dll"}},
     &fetchOf(InstallStep::SocketLibrary)},
    {"a byte changed in the second archive", {{"/vrk/shuju/mhtp.zip", "from=/faults/files/mhtp.zip"}},
     &fetchOf(InstallStep::BeautyArchive)},
    {"a byte changed in the program", {{"/vrk/exe/zcx/PP_z.exe", "from=/faults/files/PP_z.exe"}},
     &fetchOf(InstallStep::MainProgram)},
    {"a changed list", FAULT_LIST("changed"), nullptr},
    {"a missing list", listFault("status=404", ""), nullptr},
    {"a missing signature", listFault("", "status=404"), nullptr},
    {"a signature cut on every try", listFault("", "cut=1"), nullptr},
    {"a signature cut short", FAULT_LIST("short-signature"), nullptr},
    {"a signature by another key", FAULT_LIST("other-key"), nullptr},
    {"a list for another product", FAULT_LIST("other-product"), nullptr},
    {"a file named twice", FAULT_LIST("named-twice"), nullptr},
    {"the program not listed", FAULT_LIST("program-not-listed"), nullptr},
    {"an oversized list", FAULT_LIST("oversized"), nullptr},
    // The list holds; the file is not the size it names. A longer body is
    // not read to its end.
    {"a size in the list too short", FAULT_LIST("mhtp-size-short"), &fetchOf(InstallStep::BeautyArchive)},
    {"a size in the list too long", FAULT_LIST("libcurl-size-long"), &fetchOf(InstallStep::CurlLibrary)},
};

#undef FAULT_LIST

void PrintTo(const SignedFaultRow& row, std::ostream* os) { *os << row.label; }

class SignedFault : public KeyedInstall, public ::testing::WithParamInterface<SignedFaultRow> {};

}  // namespace

// In every cell: the stated message and no finished page; the files of an
// earlier install unchanged, the refused archive not unpacked, no shortcut
// to a refused program. A refused list stops the install before any product
// file is asked for or any folder made.
TEST_P(SignedFault, IsNeverInstalled) {
  const SignedFaultRow& row = GetParam();
  const fs::path d = fsPath(D());
  fs::create_directories(d / "Data/image/head");
  fs::create_directories(d / "Data/image/resource");
  for (const Fetch& f : kFetches) writeFile(fsPath(D() + gbk(f.target)), std::string("before: ") + f.label);
  writeFile(d / "Data/image/resource/earlier.png", "earlier resources");
  fs::remove(desktopLink());
  // (Empty switches would clear every rule.)
  for (const auto& [path, switches] : row.rules) {
    if (*switches) {
      ASSERT_TRUE(setServerRule(path, switches));
    }
  }
  clearServerLog();

  const std::vector<StepFailure> failures = runInstallSequence(InstallEntry::Quick, &installState().defaultDir);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(ui::currentPage(), ui::kPageQuickInstall);
  EXPECT_FALSE(ui::isDisabled(ui::Ctl::图片按钮_退出));
  EXPECT_EQ(leftoverTemporaries(d), std::vector<std::string>());
  if (row.badFile) {
    EXPECT_EQ(failedKinds(failures), (std::vector<Failed>{{row.badFile->step, FailureKind::Unverified}}));
    EXPECT_EQ(g_boxes[0].text, gbk("文件校验失败：") + gbk(row.badFile->failedName));
    EXPECT_EQ(readFile(fsPath(D() + gbk(row.badFile->target))), std::string("before: ") + row.badFile->label);
    if (row.badFile->step == InstallStep::HeadArchive) {
      for (const std::string& e : expectedEntries("yxtx"))
        EXPECT_TRUE(e.back() == '/' || !fs::exists(d / "Data/image/head" / fs::u8path(e))) << e;
    }
    if (row.badFile->step == InstallStep::BeautyArchive) {
      EXPECT_EQ(readFile(d / "Data/image/resource/earlier.png"), "earlier resources");
      for (const std::string& e : expectedEntries("mhtp"))
        EXPECT_TRUE(e.back() == '/' || !fs::exists(d / "Data/image" / fs::u8path(e))) << e;
    }
    if (row.badFile->step == InstallStep::MainProgram) {
      EXPECT_FALSE(fs::exists(desktopLink()));
    }
    return;
  }
  EXPECT_EQ(failedKinds(failures), (std::vector<Failed>{{InstallStep::DigestList, FailureKind::Unverified}}));
  EXPECT_EQ(g_boxes[0].text, gbk("安装文件校验失败，请稍后重试"));
  for (const Fetch& f : kFetches)
    EXPECT_EQ(readFile(fsPath(D() + gbk(f.target))), std::string("before: ") + f.label) << f.label;
  EXPECT_EQ(readFile(d / "Data/image/resource/earlier.png"), "earlier resources");
  EXPECT_FALSE(fs::exists(d / "Config"));
  EXPECT_FALSE(fs::exists(desktopLink()));
  Bytes ini;
  EXPECT_FALSE(runtime::readWholeFile(kMarkerIniPath, &ini));
  for (const std::string& path : requestedPaths()) EXPECT_FALSE(isProductFile(path)) << path;
}

INSTANTIATE_TEST_SUITE_P(Faults, SignedFault, ::testing::ValuesIn(kSignedFaults), rowName<SignedFaultRow>);

// A download kept from an earlier try (its target was held) is put in place
// only when it is the file the signed list names: one changed on this disk
// since, of the same length and not changed on the server, is fetched anew.
TEST_F(KeyedInstall, KeptDownloadIsCheckedBeforeItTakesItsPlace) {
  const Text program = D() + "\\VIduva.exe";
  const Bytes served = readFileBytes(site("vrk/exe/zcx/PP_z.exe"));
  const std::string dayAgo = std::to_string(int64_t(std::time(nullptr)) - 86400);
  ASSERT_TRUE(setServerRule("/vrk/exe/zcx/PP_z.exe", "modified=" + dayAgo));
  fs::create_directories(fsPath(D()));
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed since" : "as fetched");
    Bytes kept = served;
    if (changed) kept[kept.size() / 2] ^= 0x55;
    const Text temporary = program + ".staged";
    ASSERT_TRUE(runtime::writeWholeFile(temporary, kept));
    ASSERT_TRUE(keepDownload(temporary, program, {installState().mainProgramUrl, int64_t(std::time(nullptr)) - 60}));
    clearServerLog();
    EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
    EXPECT_EQ(readFileBytes(fsPath(program)), served);
    const std::string log = serverLog();
    EXPECT_EQ(log.find("GET /vrk/exe/zcx/PP_z.exe ") != std::string::npos, changed) << log;
    EXPECT_FALSE(fs::exists(fsPath(keptDownloadPath(program))));
    EXPECT_FALSE(fs::exists(fsPath(keptRecordPath(program))));
  }
}

// A refused list leaves a custom install's chosen folder as it was: the
// install folder below it is not made.
TEST_F(KeyedInstall, RefusedListMakesNoFolder) {
  fs::create_directories(fsPath(scratch_.path() + gbk("\\自定义")));
  ui::setCurrentPage(ui::kPageCustomInstall);
  ASSERT_TRUE(setServerRule("/vrk/sha256.txt.sig", "from=/faults/lists/other-key/sha256.txt.sig"));
  const std::vector<StepFailure> failures = runInstallSequence(InstallEntry::Custom, &installState().customDir);
  EXPECT_EQ(failedKinds(failures), (std::vector<Failed>{{InstallStep::DigestList, FailureKind::Unverified}}));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, gbk("安装文件校验失败，请稍后重试"));
  EXPECT_EQ(ui::currentPage(), ui::kPageCustomInstall);
  EXPECT_FALSE(fs::exists(fsPath(installState().customDir)));
}

#ifdef _WIN32

namespace {

// The count of requests of one method for one path in the server's log.
int requestsOf(const std::string& log, const std::string& method, const char* path) {
  int count = 0;
  const std::string line = method + " " + path + " ";
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
    count += at == 0 || log[at - 1] == '\n';
  return count;
}

// A scanner that holds the old program without sharing it while the new one
// downloads, and lets go of it heldMs after the download is whole (its
// temporary beside the target has the served size); letGo() ends the hold
// at once.
class ScannerHold {
 public:
  ScannerHold(const fs::path& target, uintmax_t servedSize, unsigned heldMs)
      : file_(CreateFileW(target.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {
    thread_ = std::thread([=] { hold(target, servedSize, heldMs); });
  }
  ~ScannerHold() { letGo(); }
  bool held() const { return file_ != INVALID_HANDLE_VALUE; }
  // Returns once the file is let go.
  void letGo() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  static bool downloadIsWhole(const fs::path& target, uintmax_t servedSize) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
      const std::wstring name = entry.path().filename().wstring();
      if (name.rfind(target.filename().wstring() + L".part~", 0) == 0 && entry.file_size(ec) == servedSize)
        return true;
    }
    return false;
  }
  void hold(const fs::path& target, uintmax_t servedSize, unsigned heldMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_ && !downloadIsWhole(target, servedSize)) wake_.wait_for(lock, std::chrono::milliseconds(20));
    wake_.wait_for(lock, std::chrono::milliseconds(heldMs), [this] { return stop_; });
    CloseHandle(file_);
  }

  HANDLE file_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

struct HeldTargetRow {
  const char* label;
  unsigned heldMs;  // after the download is whole
  bool completes;
};

const HeldTargetRow kHeldTargets[] = {
    {"held 5 s", 5000, true},
    {"held 20 s", 20000, true},
    {"held 60 s", 60000, false},
};

void PrintTo(const HeldTargetRow& row, std::ostream* os) { *os << row.label; }

class HeldTarget : public InstallSequence, public ::testing::WithParamInterface<HeldTargetRow> {};

}  // namespace

// A scanner holds the old program while the new one replaces it: the
// replace waits while the window answers. A hold longer than the wait names
// the program, and the next install puts the whole download in place
// without fetching it again.
TEST_P(HeldTarget, ReplaceWaitsAndKeepsTheDownload) {
  const HeldTargetRow& row = GetParam();
  const fs::path program = fsPath(D() + "\\VIduva.exe");
  fs::create_directories(program.parent_path());
  writeFile(program, "earlier program");
  const Bytes served = readFileBytes(site("vrk/exe/zcx/PP_z.exe"));
  ScannerHold scanner(program, served.size(), row.heldMs);
  ASSERT_TRUE(scanner.held());

  const auto start = std::chrono::steady_clock::now();
  const std::vector<StepFailure> failures = runInstallSequence(InstallEntry::Quick, &installState().defaultDir);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: the install took %.1f s\n", row.label, seconds);
  if (row.completes) {
    EXPECT_EQ(failedKinds(failures), std::vector<Failed>());
    EXPECT_EQ(readFileBytes(program), served);
    EXPECT_EQ(ui::currentPage(), ui::kPageFinished);
    return;
  }
  EXPECT_EQ(failedKinds(failures), (std::vector<Failed>{{InstallStep::MainProgram, FailureKind::HeldFile}}));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, gbk("文件被占用：VIduva.exe"));

  // The scanner lets go; the next install takes the download it kept.
  scanner.letGo();
  EXPECT_EQ(readFile(program), "earlier program");
  g_boxes.clear();
  clearServerLog();
  EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  EXPECT_EQ(readFileBytes(program), served);
  EXPECT_EQ(requestsOf(serverLog(), "GET", "/vrk/exe/zcx/PP_z.exe"), 0) << serverLog();
  EXPECT_EQ(leftoverTemporaries(fsPath(D())), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Scanner, HeldTarget, ::testing::ValuesIn(kHeldTargets), rowName<HeldTargetRow>);

namespace {

// The point of a control in the real window's client pixels.
POINT pixelsOf(ui::Ctl control) {
  const skin::Rect r = ui::mainSkinWindowForTesting()->windowRect(int(control));
  RECT client;
  GetClientRect(static_cast<HWND>(ui::mainWindowHandle()), &client);
  const double scale = double(client.right) / ui::mainSkinWindowForTesting()->width();
  return {LONG((r.x + r.width / 2) * scale), LONG((r.y + r.height / 2) * scale)};
}

void postClick(HWND window, POINT at) {
  const LPARAM where = MAKELPARAM(at.x, at.y);
  PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, where);
  PostMessageW(window, WM_LBUTTONUP, 0, where);
}

// The main window with the program's click handler of the quick install.
class InstallWindow : public InstallSequence {
 protected:
  void SetUp() override {
    InstallSequence::SetUp();
    ui::FormHandlers h;
    h.onUnzipProgress = onUnzipProgress;
    h.onQuickInstallClicked = onQuickInstallClicked;
    ASSERT_TRUE(ui::loadMainWindow(h));
    ui::setLabelText(ui::Ctl::标签_软件名, "VIduva");
  }
  void TearDown() override {
    ui::FormHandlers h;
    h.onUnzipProgress = onUnzipProgress;
    ui::loadMainWindow(h);
    ui::setLabelText(ui::Ctl::标签_软件名, "VIduva");
    InstallSequence::TearDown();
  }
  // Lets the queued messages through until the finished page shows.
  static bool pumpUntilFinished() {
    for (int i = 0; i < 6000 && ui::currentPage() != ui::kPageFinished; ++i) {
      runtime::processEvents();
      Sleep(10);
    }
    return ui::currentPage() == ui::kPageFinished;
  }
};

}  // namespace

// A double click on a slow machine: both clicks wait in the queue before the
// install lets the first event through. One install runs, fetching each
// file once.
TEST_F(InstallWindow, TwoQueuedClicksGiveOneInstall) {
  const HWND window = static_cast<HWND>(ui::mainWindowHandle());
  const POINT quick = pixelsOf(ui::Ctl::按钮_快速安装);
  clearServerLog();
  postClick(window, quick);
  postClick(window, quick);
  ASSERT_TRUE(pumpUntilFinished());
  const std::string log = serverLog();
  for (const char* path : {"/vrk/shuju/yxtx.zip", "/vrk/shuju/libcurl.dll", "/vrk/shuju/HPSocket4C.dll",
                           "/vrk/shuju/mhtp.zip", "/vrk/exe/zcx/PP_z.exe"})
    EXPECT_EQ(requestsOf(log, "GET", path), 1) << path;
  expectCompleteInstall(D());
}

// Windows asks whether the session may end (logoff, restart) while the
// program arrives: the window says no while files are written, yes after.
TEST_F(InstallWindow, RefusesToEndTheSessionWhileFilesAreWritten) {
  const HWND window = static_cast<HWND>(ui::mainWindowHandle());
  const fs::path program = fsPath(D() + "\\VIduva.exe");
  const uintmax_t size = fs::file_size(site("vrk/exe/zcx/PP_z.exe"));
  // The program arrives over about two seconds.
  ASSERT_TRUE(setServerRule("/vrk/exe/zcx/PP_z.exe", "rate=" + std::to_string(size / 2 + 1)));
  std::atomic<LRESULT> answer{-1};
  std::thread logoff([&] {
    // Once the program's temporary is there, the install is writing it.
    for (int i = 0; i < 3000; ++i, Sleep(10)) {
      std::error_code ec;
      bool writing = false;
      for (const auto& e : fs::directory_iterator(program.parent_path(), ec))
        writing = writing || e.path().filename().wstring().find(L"VIduva.exe.part~") == 0;
      if (!writing) continue;
      DWORD_PTR result = 1;
      if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &result))
        answer = LRESULT(result);
      return;
    }
  });
  EXPECT_TRUE(runInstallSequence(InstallEntry::Quick, &installState().defaultDir).empty());
  logoff.join();
  EXPECT_EQ(answer.load(), FALSE);
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
}

#endif
