// The vendor's signed list as a keyed install fetches it, against the test
// site's faults: why each is refused, so a fault never passes for another
// (a list for another product is refused as that, not as unsigned).
#include "install/signed_list.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "download/download_retry.h"
#include "manifest/server_paths.h"
#include "runtime/crypto/crypto.h"
#include "tests/support/table_rows.h"
#include "tests/support/test_env.h"
#include "tests/support/test_signing_key.h"

using namespace install;
using download::TryEnd;

namespace {

const std::vector<Text> kProductPaths = {"/vrk/shuju/yxtx.zip", "/vrk/shuju/libcurl.dll",
                                         "/vrk/shuju/HPSocket4C.dll", "/vrk/shuju/mhtp.zip",
                                         "/vrk/exe/zcx/PP_z.exe"};

struct Row {
  const char* label;
  const char* listSwitches;       // for /vrk/sha256.txt ("" none)
  const char* signatureSwitches;  // for /vrk/sha256.txt.sig
  const char* outcome;            // "ok", a refusal's name, or "fetch PATH" for a file that did not come
};

#define FAULT(name) "from=/faults/lists/" name "/sha256.txt", "from=/faults/lists/" name "/sha256.txt.sig"

const Row kRows[] = {
    {"the signed list", "", "", "ok"},
    {"a changed list", FAULT("changed"), "not-signed"},
    {"a signature by another key", FAULT("other-key"), "not-signed"},
    {"a signature cut short", FAULT("short-signature"), "bad-signature"},
    {"a list for another product", FAULT("other-product"), "other-product"},
    {"a file named twice", FAULT("named-twice"), "file-named-twice"},
    {"the program not listed", FAULT("program-not-listed"), "file-not-listed"},
    // Wrong sizes are the files' business: the list itself holds.
    {"a wrong size in the list", FAULT("mhtp-size-short"), "ok"},
    {"an oversized list", FAULT("oversized"), "fetch /vrk/sha256.txt"},
    {"a missing list", "status=404", "", "fetch /vrk/sha256.txt"},
    {"a missing signature", "", "status=404", "fetch /vrk/sha256.txt.sig"},
    {"an empty signature", "", "body=", "fetch /vrk/sha256.txt.sig"},
    {"a signature cut on every try", "", "cut=1", "fetch /vrk/sha256.txt.sig"},
};

#undef FAULT

void PrintTo(const Row& row, std::ostream* os) { *os << row.label; }

class SignedList : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    download::setRetryPauseForTesting(5);
    setServerRule("", "");
    if (*GetParam().listSwitches) {
      ASSERT_TRUE(setServerRule(manifest::kDigestListPath, GetParam().listSwitches));
    }
    if (*GetParam().signatureSwitches) {
      ASSERT_TRUE(setServerRule(manifest::kDigestSignaturePath, GetParam().signatureSwitches));
    }
  }
  void TearDown() override {
    setServerRule("", "");
    download::setRetryPauseForTesting(0);
  }
};

std::string outcomeOf(const SignedListFetch& fetch) {
  if (!fetch.fetched) return std::string("fetch ") + fetch.failedPath;
  return manifest::digestListErrorName(fetch.check.error);
}

}  // namespace

TEST_P(SignedList, IsTakenOnlyWhole) {
  const SignedListFetch fetch =
      fetchSignedList(testServerHost(), *manifest::testSigningKey(), "VIduva", kProductPaths);
  EXPECT_EQ(outcomeOf(fetch), GetParam().outcome);
  EXPECT_EQ(fetch.ok(), std::string(GetParam().outcome) == "ok");
}

INSTANTIATE_TEST_SUITE_P(Faults, SignedList, ::testing::ValuesIn(kRows), rowName<Row>);

// Each file's check is its entry's; a path the list does not name gets a
// check no body passes, the empty one included.
TEST(FileCheckFor, FollowsTheEntry) {
  manifest::DigestList list;
  manifest::DigestEntry entry;
  entry.path = "/vrk/shuju/libcurl.dll";
  entry.size = 3;
  ASSERT_TRUE(runtime::crypto::sha256("abc", 3, &entry.digest));
  list.entries.push_back(entry);

  runtime::crypto::FileCheck listed = fileCheckFor(list, "/vrk/shuju/libcurl.dll");
  listed.add("abc", 3);
  EXPECT_EQ(listed.finish(), runtime::crypto::FileCheckResult::Match);
  for (const char* body : {"", "abc"}) {
    runtime::crypto::FileCheck unlisted = fileCheckFor(list, "/vrk/shuju/other.dll");
    unlisted.add(body, std::string(body).size());
    EXPECT_NE(unlisted.finish(), runtime::crypto::FileCheckResult::Match) << body;
  }
}
