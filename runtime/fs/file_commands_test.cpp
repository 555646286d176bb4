#include "runtime/fs/file_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "runtime/fs/file_in_use.h"
#include "runtime/text/codepage.h"

#ifdef _WIN32
#include "tests/support/held_file_win.h"
#endif

using namespace runtime;

namespace fs = std::filesystem;

namespace {

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("filecmd-" + std::to_string(std::random_device()()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // GBK Text of a path below the test folder.
  Text path(const std::string& utf8Name) const {
    return utf8ToText(dir_.u8string() + std::string(1, char(fs::path::preferred_separator)) + utf8Name);
  }
  fs::path fsPath(const std::string& utf8Name) const { return dir_ / fs::u8path(utf8Name); }

  fs::path dir_;
};

}  // namespace

TEST_F(FileCommands, WholeFileRoundTripWithChineseName) {
  Bytes data = {'a', 0, 'b', 0xFF};
  ASSERT_TRUE(writeWholeFile(path("美化.zip"), data));
  EXPECT_TRUE(fs::exists(fsPath("美化.zip")));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
  Bytes back;
  ASSERT_TRUE(readWholeFile(path("美化.zip"), &back));
  EXPECT_EQ(back, data);
  EXPECT_TRUE(fileExists(path("美化.zip")));
}

TEST_F(FileCommands, FailedWriteLeavesNothingBehind) {
  EXPECT_FALSE(writeWholeFile(path("missing/dir/x.dll"), Bytes{1, 2, 3}));
  EXPECT_FALSE(fs::exists(fsPath("missing")));
}

TEST_F(FileCommands, DirectoriesAndDeletes) {
  EXPECT_TRUE(createOneDirectory(path("头像")));
  EXPECT_TRUE(createOneDirectory(path("头像")));  // already there: still a directory
  EXPECT_FALSE(createOneDirectory(path("a/b")));  // parent missing: one level only
  EXPECT_FALSE(fileExists(path("头像")));         // a directory is not a file
  ASSERT_TRUE(writeWholeFile(path("头像/x"), Bytes{1}));
  EXPECT_TRUE(deleteOneFile(path("头像/x")));
  EXPECT_TRUE(deleteOneFile(path("头像/x")));  // missing: silent
  EXPECT_FALSE(fs::exists(fsPath("头像/x")));
}

namespace {

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(FileCommands, TemporariesAreNewFilesBesideTheTarget) {
  const Text first = createTemporaryBeside(path("程序.exe"));
  const Text second = createTemporaryBeside(path("程序.exe"));
  EXPECT_EQ(first, path("程序.exe.part~00"));
  EXPECT_EQ(second, path("程序.exe.part~01"));  // the first is still there: never reused
  EXPECT_EQ(contents(fsPath("程序.exe.part~00")), "");
  EXPECT_TRUE(createTemporaryBeside(path("missing/x.exe")).empty());
}

// A path's text ends at its first NUL, as every C call ends it: the
// temporary's suffix goes after the name the file system sees, so the
// temporary is never the target itself.
TEST_F(FileCommands, APathEndsAtItsFirstNul) {
  const Text target = path("程序.exe") + Text("\0junk", 5);
  EXPECT_EQ(createTemporaryBeside(target), path("程序.exe.part~00"));
  EXPECT_FALSE(fs::exists(fsPath("程序.exe")));
  EXPECT_TRUE(writeWholeFile(target, Bytes{'x'}));
  EXPECT_EQ(contents(fsPath("程序.exe")), "x");
}

TEST_F(FileCommands, ReplaceMovesTheNewFileInOrLeavesTheOldOne) {
  ASSERT_TRUE(writeWholeFile(path("old.dll"), Bytes{'o', 'l', 'd'}));
  EXPECT_FALSE(replaceFile(path("no-such.tmp"), path("old.dll")));
  EXPECT_EQ(contents(fsPath("old.dll")), "old");

  // A read-only file of an earlier install is still ours to replace.
  fs::permissions(fsPath("old.dll"), fs::perms::owner_read | fs::perms::group_read |
                                         fs::perms::others_read);
  ASSERT_TRUE(writeWholeFile(path("new.tmp"), Bytes{'n', 'e', 'w'}));
  EXPECT_TRUE(replaceFile(path("new.tmp"), path("old.dll")));
  EXPECT_EQ(contents(fsPath("old.dll")), "new");
  EXPECT_FALSE(fs::exists(fsPath("new.tmp")));
}

// Each try answers in turn; the wait between tries is recorded, not slept.
std::vector<FileTry> g_answers;
int g_waits = 0;
void countWait(unsigned) { ++g_waits; }

TEST(RetryWhileHeld, TriesAgainOnlyWhileTheFileIsHeld) {
  const FileTry D = FileTry::Done, H = FileTry::Held, F = FileTry::Failed;
  const size_t brief = kHeldFileWaitMs / kHeldFileRetryMs + 1, scanner = kScannerHoldWaitMs / kHeldFileRetryMs + 1;
  std::vector<FileTry> heldThenDone(scanner - 1, H);
  heldThenDone.push_back(D);
  struct Case {
    std::vector<FileTry> answers;
    unsigned waitMs;
    bool result;
    size_t tries;
    bool named;  // reported as held to the watch
  } cases[] = {
      {{D}, kHeldFileWaitMs, true, 1, false},
      {{H, H, D}, kHeldFileWaitMs, true, 3, false},
      {{F}, kHeldFileWaitMs, false, 1, false},  // any other error: no waiting
      {{H, F}, kHeldFileWaitMs, false, 2, false},
      {std::vector<FileTry>(brief, H), kHeldFileWaitMs, false, brief, true},
      // A whole download waits out a scanner's check of a new program.
      {heldThenDone, kScannerHoldWaitMs, true, scanner, false},
      {std::vector<FileTry>(scanner, H), kScannerHoldWaitMs, false, scanner, true},
  };
  setHeldFileWaitForTesting(countWait);
  for (const Case& c : cases) {
    size_t tries = 0;
    g_waits = 0;
    HeldFileWatch watch;
    const bool result =
        retryWhileHeld(u"C:\\LanJing\\libcurl.dll.part~07", [&] { return c.answers[tries++]; }, c.waitMs);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(tries, c.tries);
    EXPECT_EQ(size_t(g_waits), c.tries - 1);
    // A temporary is named by the file it was made for.
    EXPECT_EQ(watch.heldNames(), c.named ? std::vector<Text>{"libcurl.dll"} : std::vector<Text>());
  }
  setHeldFileWaitForTesting(nullptr);
}

// Which Windows answers are worth a wait. Access denied is final unless
// the file is in use elsewhere (Windows' answer to a replace of a file
// another program holds) or only on its way out.
TEST(RetryWhileHeld, WaitsOnlyForWhatAWaitCanChange) {
  const struct {
    uint32_t error, ntStatus;
    bool inUseElsewhere;
    FileTry expected;
  } answers[] = {
      {kWinErrorSharingViolation, 0xC0000043, false, FileTry::Held},
      {kWinErrorLockViolation, 0xC0000054, false, FileTry::Held},
      {kWinErrorDirNotEmpty, 0xC0000101, false, FileTry::Held},
      {kWinErrorAccessDenied, kNtStatusDeletePending, false, FileTry::Held},
      {kWinErrorAccessDenied, 0xC0000022, true, FileTry::Held},
      {kWinErrorAccessDenied, 0xC0000022, false, FileTry::Failed},  // STATUS_ACCESS_DENIED: no rights
      {kWinErrorAccessDenied, 0xC0000121, false, FileTry::Failed},  // STATUS_CANNOT_DELETE: a running image
      {2, 0xC0000034, false, FileTry::Failed},                      // not found
      {112, 0xC000007F, false, FileTry::Failed},                    // disk full
  };
  for (const auto& a : answers) {
    EXPECT_EQ(fileTryOfWindowsAnswer(a.error, a.ntStatus, a.inUseElsewhere), a.expected)
        << a.error << " " << std::hex << a.ntStatus << " " << a.inUseElsewhere;
  }
}

#ifdef _WIN32

// A scanner that holds the file for a moment is waited for; a program that
// keeps it makes the write fail, names the file, and leaves it as it was.
TEST_F(FileCommands, WriteWaitsForAFileHeldByAnotherProgram) {
  ASSERT_TRUE(writeWholeFile(path("HPSocket4C.dll"), Bytes{'o', 'l', 'd'}));
  {
    HeldFile scanner(fsPath("HPSocket4C.dll").wstring());
    ASSERT_TRUE(scanner.held());
    scanner.releaseAfter(600);
    EXPECT_TRUE(writeWholeFile(path("HPSocket4C.dll"), Bytes{'n', 'e', 'w'}));
  }
  EXPECT_EQ(contents(fsPath("HPSocket4C.dll")), "new");

  HeldFile program(fsPath("HPSocket4C.dll").wstring());
  HeldFileWatch watch;
  EXPECT_FALSE(writeWholeFile(path("HPSocket4C.dll"), Bytes{'b', 'a', 'd'}));
  EXPECT_EQ(watch.heldNames(), std::vector<Text>{"HPSocket4C.dll"});
  program.release();
  EXPECT_EQ(contents(fsPath("HPSocket4C.dll")), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

#endif
