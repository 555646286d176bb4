#include "install/launcher.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "state/install_state.h"
#include "runtime/text/codepage.h"
#include "runtime/shell/dialogs.h"
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

using namespace install;

using runtime::gbk;

namespace fs = std::filesystem;

namespace {

struct ShellCall {
  std::u16string verb, parameters, directory;
  bool fileIsNull = false;
  std::u16string file;
  int show = -1;
};
ShellCall g_call;
uint32_t g_answer = 0;

uint32_t recordShell(const runtime::ShellRequest& r) {
  g_call = ShellCall();
  g_call.verb = r.verb ? r.verb : u"";
  g_call.fileIsNull = r.file == nullptr;
  if (r.file) g_call.file = r.file;
  g_call.parameters = r.parameters;
  g_call.directory = r.directory;
  g_call.show = r.showCommand;
  return g_answer;
}

class RunProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime::setShellRequestHookForTesting(recordShell);
    g_answer = 0;
  }
  void TearDown() override { runtime::setShellRequestHookForTesting(nullptr); }
};

// A copy of the sample product at dir + relative (GBK); it records each start
// in "<program>.started".
fs::path placeSampleProduct(const Text& program) {
  const fs::path sample = fs::u8path(testSiteDir()) / "vrk/exe/zcx/PP_z.exe";
  const fs::path target = fs::u8path(runtime::textToUtf8(program));
  fs::create_directories(target.parent_path());
  fs::copy_file(sample, target);
  return target;
}

std::string waitForStartRecord(const fs::path& program) {
  fs::path record = program;
  record += ".started";
  for (int i = 0; i < 100; ++i, Sleep(100)) {
    const std::string text = readFile(record);
    if (text.find("\r\n") != std::string::npos) return text;
  }
  return std::string();
}

// Ends the copy that wrote record ("started pid=N ..."): one left running
// would hold the test's output open.
void endStartedCopy(const std::string& record) {
  const DWORD pid = DWORD(std::strtoul(record.c_str() + record.find('=') + 1, nullptr, 10));
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
}

}  // namespace

TEST_F(RunProgram, ShowIndexPicksTheShowCommand) {
  const struct {
    int index, show;
  } table[] = {{0, SW_SHOWNORMAL}, {1, SW_HIDE}, {2, SW_SHOWMINNOACTIVE}, {3, SW_SHOWMAXIMIZED},
               {4, SW_SHOWNORMAL}, {5, SW_SHOWNORMAL}, {-1, SW_SHOWNORMAL}};
  for (const auto& row : table) {
    runProgram("C:\\p.exe", "", row.index);
    EXPECT_EQ(g_call.show, row.show) << "index " << row.index;
  }
}

TEST_F(RunProgram, PassesWideTextsAndTheProgramsFolderToTheShell) {
  runProgram(gbk("D:\\游戏\\LanJing\\VIduva.exe"), "", 0);
  EXPECT_EQ(g_call.verb, u"Open");
  EXPECT_FALSE(g_call.fileIsNull);
  EXPECT_EQ(g_call.file, u"D:\\游戏\\LanJing\\VIduva.exe");
  EXPECT_EQ(g_call.parameters, u"");  // an empty string, not an absent one
  EXPECT_EQ(g_call.directory, u"D:\\游戏\\LanJing");

  runProgram("C:\\p.exe", gbk("-a 中"), 0);
  EXPECT_EQ(g_call.parameters, u"-a 中");
  EXPECT_EQ(g_call.directory, u"C:\\");  // a drive root, not the drive-relative "C:"

  runProgram("", "", 0);
  EXPECT_TRUE(g_call.fileIsNull);
}

TEST_F(RunProgram, EveryShellFailureIsAFailure) {
  EXPECT_TRUE(runProgram("C:\\p.exe", "", 0));
  for (uint32_t error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                         ERROR_BAD_EXE_FORMAT, ERROR_NO_ASSOCIATION}) {
    g_answer = error;
    EXPECT_FALSE(runProgram("C:\\p.exe", "", 0)) << error;
  }
}

// The real shell: a program under a Chinese path starts, in its own folder
// (the installer's current directory is elsewhere); a deleted one is a
// failure.
TEST(RunProgramForReal, StartsAProgramUnderAChinesePathInItsOwnFolder) {
  ScratchDir dir("launch");
  const Text folder = dir.path() + gbk("\\岚鲸 助手");
  const fs::path program = placeSampleProduct(folder + "\\VIduva.exe");
  EXPECT_TRUE(runProgram(folder + "\\VIduva.exe", "", 1));  // hidden: no window left on screen
  const std::string record = waitForStartRecord(program);
  EXPECT_NE(record.find(" cwd=" + runtime::textToUtf8(folder) + "\r\n"), std::string::npos) << record;
  if (!record.empty()) endStartedCopy(record);

  EXPECT_FALSE(runProgram(dir.path() + "\\gone.exe", "", 0));
}

namespace {

Text g_expectedBox;

// Runs in the death-test child: says in plain ASCII whether the box was the
// expected one.
int reportBox(void*, const Text& text, const Text& caption, unsigned style) {
  const bool same = caption == gbk("提示") && text == g_expectedBox && style == runtime::kMbOk;
  std::fprintf(stderr, "%s\n",
               same ? "LAUNCH-FAILURE-SAID" : ("BOX-DIFFERS: " + runtime::textToUtf8(text)).c_str());
  std::fflush(stderr);
  return runtime::kIdOk;
}

}  // namespace

// The run button with a program that was deleted after the install: the
// user is told, then the installer ends with 0 as after a launch.
TEST(RunButton, ADeletedProgramIsSaidThenTheInstallerEndsWithZero) {
  ScratchDir dir("launch_gone");
  const Text program = dir.path() + gbk("\\岚鲸\\VIduva.exe");
  fs::remove(placeSampleProduct(program));
  installState().installedProgramPath = program;
  g_expectedBox = gbk("无法启动已安装的程序：") + "\n" + program;
  runtime::setMessageBoxHookForTesting(reportBox);
  EXPECT_EXIT(onRunClicked(), ::testing::ExitedWithCode(0), "LAUNCH-FAILURE-SAID");
  runtime::setMessageBoxHookForTesting(nullptr);
}
