// Starts copies of the sample product under the names the installer gives
// it and checks that each shows a visible window titled with its name and
// records its start.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/built_program_win.h"

namespace {

std::wstring builtProgram() { return builtProgramPath(SAMPLE_PRODUCT_EXE); }

// One folder per test process under the temp path, so concurrent runs do not share copies.
// `CreateDirectoryW` is not checked: the second and third cases find the folder already there and
// reuse it.
std::wstring scratchFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + L"sample_product_test_" +
                        std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// The first call, with length -1, returns the size including the terminating null; the resize
// drops it. For example, L"ab" gives size 3 and the result "ab".
std::string utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

// Stops the enumeration at the first visible top-level window of the process; hidden windows of
// that process are passed over.
BOOL CALLBACK findProcessWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Polls up to 400 times at 50 ms, about 20 s, before giving up.
template <typename Condition>
bool waitFor(Condition condition) {
  for (int i = 0; i < 400; ++i) {
    if (condition()) return true;
    Sleep(50);
  }
  return false;
}

// Shares writing so the file can be read even if the product still has it open. It reads at most
// 4096 bytes in one call. A missing file yields an empty string, which fails the comparison.
std::string readAll(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  char buffer[4096];
  DWORD count = 0;
  ReadFile(file, buffer, sizeof buffer, &count, nullptr);
  CloseHandle(file);
  return std::string(buffer, count);
}

class SampleProductTest : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(SampleProductTest, ShowsItsNameAndRecordsItsStart) {
  std::wstring name = GetParam();
  std::wstring program = scratchFolder() + L"\\" + name + L".exe";
  ASSERT_TRUE(CopyFileW(builtProgram().c_str(), program.c_str(), FALSE));
  std::wstring marker = program + L".started";
  // Removes a marker left by an earlier run, so only this start can satisfy the check below.
  DeleteFileW(marker.c_str());

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::wstring commandLine = L"\"" + program + L"\"";
  // Started elsewhere than its own folder: it records where.
  wchar_t windows[MAX_PATH] = {};
  GetWindowsDirectoryW(windows, MAX_PATH);
  // The quoted command line survives spaces in the temp path. The current directory is the Windows
  // folder, which the expected marker line must name.
  ASSERT_TRUE(CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                             windows, &startup, &process));

  WindowSearch search = {process.dwProcessId, nullptr};
  EXPECT_TRUE(waitFor([&] {
    // Cleared before each enumeration, so each round reports only what that round found.
    search.found = nullptr;
    EnumWindows(findProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  }));
  if (search.found) {
    wchar_t title[256] = {};
    GetWindowTextW(search.found, title, 256);
    EXPECT_EQ(std::wstring(title), name);
    EXPECT_FALSE(IsIconic(search.found));
    // Posted rather than sent, so the test never waits on the product's thread.
    PostMessageW(search.found, WM_CLOSE, 0, 0);
  }
  // It runs until its window is closed, then ends normally.
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  // A process still running after the wait is killed, so the copied program can be deleted below.
  if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  // For example, process id 4242 started in C:\Windows must leave exactly "started pid=4242
  // cwd=C:\Windows\r\n". The id is a number, so it stays usable after the handles are closed.
  EXPECT_EQ(readAll(marker),
            "started pid=" + std::to_string(process.dwProcessId) + " cwd=" + utf8(windows) + "\r\n");
  DeleteFileW(marker.c_str());
  DeleteFileW(program.c_str());
}

// Indices follow the order of the values below. Test names must be plain ASCII, which the wide
// names are not.
std::string caseName(const ::testing::TestParamInfo<const wchar_t*>& info) {
  const char* const names[] = {"Latin", "Chinese", "InnerDotExe"};
  return names[info.index];
}

// Only the last ".exe" goes from the title.
INSTANTIATE_TEST_SUITE_P(Names, SampleProductTest,
                         ::testing::Values(L"VIduva", L"LOL岚鲸助手", L"Setup.exe.copy"), caseName);

}  // namespace
