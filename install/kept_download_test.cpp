// A download kept when its target stayed held is used by the next install
// only while the server still has that very file; otherwise it goes.
#include "install/kept_download.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>

#include "runtime/fs/file_commands.h"
#include "runtime/net/http.h"
#include "tests/support/table_rows.h"
#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

using namespace install;

namespace fs = std::filesystem;

namespace {

const char kServerPath[] = "/vrk/exe/zcx/PP_z.exe";

// What becomes of the kept download.
enum class Kept { Used, Removed, StaysForALaterTry };

// One way the kept download and the server's file can stand.
struct KeptRow {
  const char* label;
  // Changes the kept download, its record or the server before the look.
  std::function<void(const Text& target, Text& url)> change;
  int64_t fetchBeganAgo;  // seconds before now
  Kept kept;
};

std::string secondsFromNow(int64_t seconds) { return std::to_string(int64_t(std::time(nullptr)) + seconds); }

// The server's file last changed a day ago, unless a row says otherwise
// (the site's own files may be younger than the fetch the rows stage).
const KeptRow kRows[] = {
    {"whole and unchanged", [](const Text&, Text&) {}, 60, Kept::Used},
    {"changed on the server since the fetch",
     [](const Text&, Text&) { setServerRule(kServerPath, "modified=" + secondsFromNow(-30)); }, 60,
     Kept::Removed},
    {"another length on the server", [](const Text&, Text&) { setServerRule(kServerPath, "body=short"); }, 60,
     Kept::Removed},
    {"the server refuses the look", [](const Text&, Text&) { setServerRule(kServerPath, "status=404"); }, 60,
     Kept::Removed},
    {"no answer from the server",
     [](const Text&, Text&) {
       runtime::http::setTimeoutsForTesting({1000, 500});
       setServerRule(kServerPath, "headerdelay=3000");
     },
     60, Kept::StaysForALaterTry},
    {"kept from another address",
     [](const Text&, Text& url) { url = testServerUrl("/vrk/exe/zcx/KK_z.exe"); }, 60, Kept::Removed},
    {"kept file cut short",
     [](const Text& target, Text&) { fs::resize_file(fsPath(keptDownloadPath(target)), 10); }, 60, Kept::Removed},
    {"kept file without its record",
     [](const Text& target, Text&) { fs::remove(fsPath(keptRecordPath(target))); }, 60, Kept::Removed},
    {"record without its file",
     [](const Text& target, Text&) { fs::remove(fsPath(keptDownloadPath(target))); }, 60, Kept::Removed},
    // A clock that was ahead then, or is behind now: the time proves nothing.
    {"fetch began after now", [](const Text&, Text&) {}, -3600, Kept::Removed},
};

void PrintTo(const KeptRow& row, std::ostream* os) { *os << row.label; }

class KeptDownload : public ::testing::TestWithParam<KeptRow> {
 protected:
  void SetUp() override {
    setServerRule("", "");
    setServerRule(kServerPath, "modified=" + secondsFromNow(-86400));
  }
  void TearDown() override {
    runtime::http::setTimeoutsForTesting({});
    setServerRule("", "");
  }
  ScratchDir scratch_{"kept"};
};

}  // namespace

TEST_P(KeptDownload, IsUsedOnlyForTheServersSameFile) {
  const KeptRow& row = GetParam();
  const Text target = scratch_.path() + "\\VIduva.exe";
  const Text temporary = target + ".part~00";
  const Bytes served = readFileBytes(fs::u8path(testSiteDir()) / "vrk/exe/zcx/PP_z.exe");
  writeFile(fsPath(temporary), std::string(served.begin(), served.end()));
  Text url = testServerUrl(kServerPath);
  const DownloadOrigin origin{url, int64_t(std::time(nullptr)) - row.fetchBeganAgo};
  ASSERT_TRUE(keepDownload(temporary, target, origin));
  EXPECT_FALSE(fs::exists(fsPath(temporary)));

  row.change(target, url);
  const Text kept = usableKeptDownload(target, url);
  EXPECT_EQ(kept, row.kept == Kept::Used ? keptDownloadPath(target) : Text());
  const bool stays = row.kept != Kept::Removed;
  EXPECT_EQ(fs::exists(fsPath(keptDownloadPath(target))), stays);
  EXPECT_EQ(fs::exists(fsPath(keptRecordPath(target))), stays);
  if (stays) {
    EXPECT_EQ(readFileBytes(fsPath(keptDownloadPath(target))), served);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, KeptDownload, ::testing::ValuesIn(kRows), rowName<KeptRow>);

TEST(HttpDate, IsTheFormHttpNames) {
  EXPECT_EQ(httpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  EXPECT_EQ(httpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
  EXPECT_EQ(httpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
  EXPECT_EQ(httpDate(4102444799), "Thu, 31 Dec 2099 23:59:59 GMT");
  EXPECT_EQ(httpDate(4107542400), "Mon, 01 Mar 2100 00:00:00 GMT");  // 2100 is no leap year
}
