// The signed list of the product's files: its strict form, its check
// against the signature sweep's lists (signed by the build's generator,
// judged by openssl), and the list the vendor's tool signed for the test
// site, down to each file on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "manifest/digest_list.h"
#include "manifest/server_paths.h"
#include "runtime/text/codepage.h"
#include "runtime/crypto/file_check.h"
#include "runtime/fs/files.h"
#include "tests/support/signature_cases.h"
#include "tests/support/test_env.h"
#include "tests/support/test_signing_key.h"

using namespace manifest;
using runtime::crypto::P256PublicKey;

namespace {

// Sixty-four zeros form a well-formed digest, used by the padding lines of listOfSize.
const std::string kZeros(64, '0');
// Its first byte, 0x9f, and its last byte, 0x08, are checked in ReadsTheCanonicalForm.
const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Builds one entry line, LF included. By default the size is "4096" and the digest is kDigest.
std::string fileLine(const std::string& path, const std::string& size = "4096",
                     const std::string& digest = kDigest) {
  return path + " " + size + " " + digest + "\n";
}

const std::string kHead = std::string(kDigestListTag) + "\nproduct VIduva\n";
const std::string kFiles = fileLine("/vrk/shuju/yxtx.zip", "48465") + fileLine("/vrk/shuju/libcurl.dll") +
                           fileLine("/vrk/shuju/HPSocket4C.dll") + fileLine("/vrk/shuju/mhtp.zip", "66064") +
                           fileLine("/vrk/exe/zcx/PP_z.exe", "28");
const std::string kGood = kHead + kFiles;

// A good list of exactly size bytes (padded with extra files).
std::string listOfSize(size_t size) {
  std::string text = kGood;
  for (int i = 0; text.size() < size; ++i) {
    const size_t left = size - text.size();
    // The shortest padding line for i = 0 is "/p0 1 " plus 64 zeros plus LF, which is 71 bytes.
    const std::string shortest = fileLine("/p" + std::to_string(i), "1", kZeros);
    // The last line takes up the rest in its path.
    if (left < 2 * shortest.size()) {
      text += fileLine("/p" + std::to_string(i) + std::string(left - shortest.size(), 'x'), "1", kZeros);
    } else {
      text += shortest;
    }
  }
  return text;
}

// Wraps the string's bytes for parseDigestList without copying them.
DigestListCheck parse(const std::string& text) {
  return parseDigestList(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The paths the install requires, passed to verifyDigestList as requiredPaths.
std::vector<Text> productPaths(const Text& productCode) {
  return {kHeadArchivePath, kCurlLibraryPath, kSocketLibraryPath, kBeautyArchivePath,
          mainProgramPath(productCode)};
}


Bytes fileBytes(const std::filesystem::path& path) {
  Bytes bytes;
  // The path's UTF-8 form is converted to UTF-16 before the file is read.
  runtime::readWholeFile(runtime::utf8ToUtf16(path.u8string()), &bytes);
  return bytes;
}

// One malformed input, with the error and line number the parse must report.
struct FormRow {
  const char* name;
  std::string text;
  DigestListError error;
  int line;
};

}  // namespace

TEST(DigestList, ReadsTheCanonicalForm) {
  const DigestListCheck check = parse(kGood);
  ASSERT_TRUE(check.ok()) << digestListErrorName(check.error) << " on line " << check.line;
  EXPECT_EQ(check.list.product, "VIduva");
  ASSERT_EQ(check.list.entries.size(), 5u);
  const DigestEntry* program = check.list.find("/vrk/exe/zcx/PP_z.exe");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->size, 28u);
  EXPECT_EQ(program->digest[0], 0x9f);
  EXPECT_EQ(program->digest[31], 0x08);
  EXPECT_EQ(check.list.find("/vrk/shuju/yxtx.zip")->size, 48465u);
  EXPECT_EQ(check.list.find("/vrk/shuju/other.zip"), nullptr);
}

TEST(DigestList, RefusesEverythingElseWithTheReasonAndLine) {
  std::string crInLine = kGood;
  crInLine.insert(crInLine.find("/vrk/shuju/mhtp.zip") + 5, "\r");
  const FormRow rows[] = {
      {"CR LF line ends", kHead.substr(0, kHead.find('\n')) + "\r\n", DigestListError::BadLineEnd, 1},
      {"a CR inside a line", crInLine, DigestListError::BadLineEnd, 6},
      {"a last line without its LF", kGood.substr(0, kGood.size() - 1), DigestListError::BadLineEnd, 7},
      {"nothing at all", "", DigestListError::UnknownFormat, 1},
      {"a byte-order mark first", "\xEF\xBB\xBF" + kGood, DigestListError::UnknownFormat, 1},
      {"another version", "LanJing-SHA256-List/2\nproduct VIduva\n" + kFiles, DigestListError::UnknownFormat, 1},
      {"the tag alone", std::string(kDigestListTag) + "\n", DigestListError::MissingProduct, 2},
      {"a product without a name", std::string(kDigestListTag) + "\nproduct \n" + kFiles,
       DigestListError::MissingProduct, 2},
      {"files without a product", std::string(kDigestListTag) + "\n" + kFiles, DigestListError::MissingProduct, 2},
      {"a control byte in the product", std::string(kDigestListTag) + "\nproduct VI\tduva\n" + kFiles,
       DigestListError::MissingProduct, 2},
      {"the product named twice", kHead + "product VIduva\n" + kFiles, DigestListError::UnknownLine, 3},
      {"an empty line", kHead + "\n" + kFiles, DigestListError::UnknownLine, 3},
      {"a comment", kHead + "# files\n" + kFiles, DigestListError::UnknownLine, 3},
      {"a path without its slash", kHead + fileLine("vrk/shuju/yxtx.zip"), DigestListError::UnknownLine, 3},
      {"two spaces between fields", kHead + "/a  1 " + kDigest + "\n", DigestListError::UnknownLine, 3},
      {"a space at the end", kHead + "/a 1 " + kDigest + " \n", DigestListError::UnknownLine, 3},
      {"two fields", kHead + "/a " + kDigest + "\n", DigestListError::UnknownLine, 3},
      {"a path outside ASCII", kHead + fileLine("/vrk/\xE5\xA4\xB4.zip"), DigestListError::BadPath, 3},
      {"a path with a tab", kHead + fileLine("/vrk/a\tb"), DigestListError::BadPath, 3},
      {"a path of 256 bytes", kHead + fileLine("/" + std::string(255, 'a')), DigestListError::BadPath, 3},
      {"a size with a leading zero", kHead + fileLine("/a", "012"), DigestListError::BadSize, 3},
      {"a negative size", kHead + fileLine("/a", "-1"), DigestListError::BadSize, 3},
      {"a size with a sign", kHead + fileLine("/a", "+1"), DigestListError::BadSize, 3},
      {"a size in exponent form", kHead + fileLine("/a", "1e3"), DigestListError::BadSize, 3},
      {"a size of 19 digits", kHead + fileLine("/a", "1000000000000000000"), DigestListError::BadSize, 3},
      {"a digest in capitals", kHead + fileLine("/a", "1", "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08"),
       DigestListError::BadDigest, 3},
      {"a digest of 63 digits", kHead + fileLine("/a", "1", kDigest.substr(1)), DigestListError::BadDigest, 3},
      {"a digest of 65 digits", kHead + fileLine("/a", "1", kDigest + "0"), DigestListError::BadDigest, 3},
      {"a digest with a non-digit", kHead + fileLine("/a", "1", "g" + kDigest.substr(1)), DigestListError::BadDigest, 3},
      {"a file named twice", kGood + fileLine("/vrk/shuju/libcurl.dll", "1"), DigestListError::DuplicateFile, 8},
      {"no files", kHead, DigestListError::NoFiles, 0},
      {"one byte over 64 KiB", listOfSize(kMaxDigestListSize + 1), DigestListError::TooLarge, 0},
  };
  for (const FormRow& row : rows) {
    const DigestListCheck check = parse(row.text);
    // Error names are compared rather than enum values, so a failure prints readable text.
    EXPECT_EQ(digestListErrorName(check.error), std::string(digestListErrorName(row.error))) << row.name;
    EXPECT_EQ(check.line, row.line) << row.name;
    // A refused parse must give no entries, because refused builds a fresh check.
    EXPECT_TRUE(check.list.entries.empty()) << row.name << ": a refused list gives no entries";
  }
}

// Each limit itself is accepted: exactly 64 KiB, a 255-byte path, a size of 0, 18 digits, and a
// product with non-ASCII UTF-8 bytes and a space.
TEST(DigestList, TakesTheLimitsThemselves) {
  const std::string rows[] = {
      listOfSize(kMaxDigestListSize),                                     // exactly 64 KiB
      kHead + fileLine("/" + std::string(254, 'a'), "0"),                 // a path of 255 bytes, an empty file
      kHead + fileLine("/a", "999999999999999999"),                       // 18 digits
      std::string(kDigestListTag) + "\nproduct LOL\xE5\xB2\x9A\xE9\xB2\xB8 x\n" + kFiles,  // UTF-8, a space
  };
  for (const std::string& text : rows) {
    const DigestListCheck check = parse(text);
    EXPECT_TRUE(check.ok()) << digestListErrorName(check.error) << " on line " << check.line << " of a list of "
                            << text.size() << " bytes";
  }
}

// The sweep's lists were signed by its generator and judged by openssl:
// the good one is taken; a changed, cut or unsigned list, a signature by
// another key, a list for another product, CR LF line ends, a file named
// twice or missing and an oversized list are each refused for their reason.
TEST(DigestList, TheSweepsListsGetTheirOutcome) {
  int lists = 0;
  for (const SignatureCase& c : readSignatureCases()) {
    if (c.kind != "list") continue;
    ++lists;
    // Every list case is checked against the same product name and required paths that kGood
    // satisfies.
    const DigestListCheck check = verifyDigestList(c.message, c.signature, c.key, "VIduva", productPaths("PP"));
    EXPECT_EQ(digestListErrorName(check.error), c.outcome) << c.name;
    // A successful check always has entries, because NoFiles refuses an empty list, and a refused
    // check has none.
    EXPECT_EQ(check.ok(), !check.list.entries.empty()) << c.name;
  }
  // Without this count, a missing or empty sweep file would let the loop pass without checking
  // anything.
  EXPECT_GE(lists, 10) << "the signature sweep is written when the tests are built";
}

// The product is compared as the label stores it, in GBK, whatever the
// system's code page.
TEST(DigestList, AChineseProductNameMatchesItsList) {
  for (const SignatureCase& c : readSignatureCases()) {
    // Going by the assertions below, this case's list names a product whose name is not ASCII and
    // includes the "lj" main program.
    if (c.name != "list-other-product") continue;
    const Text name = runtime::gbk("LOL岚鲸助手");
    EXPECT_TRUE(verifyDigestList(c.message, c.signature, c.key, name, productPaths("lj")).ok());
    // With the "PP" program path required, the same list fails on the missing file, which shows
    // its product name was accepted.
    EXPECT_EQ(verifyDigestList(c.message, c.signature, c.key, name, productPaths("PP")).error,
              DigestListError::MissingFile);
    // A different GBK name with no required paths fails on the product alone.
    EXPECT_EQ(verifyDigestList(c.message, c.signature, c.key, runtime::gbk("LOL橙屿助手"), {}).error,
              DigestListError::OtherProduct);
    return;
  }
  // Reached only when the sweep has no case with this name.
  FAIL() << "no list-other-product case in the sweep";
}

// What the vendor's tool signed for the test site is taken with the build's
// key, and each listed file on disk is what its entry says.
TEST(DigestList, TheToolsSignedSiteChecksOut) {
  const std::filesystem::path site = std::filesystem::u8path(testSiteDir());
  const Bytes list = fileBytes(site / "vrk" / "sha256.txt");
  const Bytes signature = fileBytes(site / "vrk" / "sha256.txt.sig");
  ASSERT_FALSE(list.empty()) << "the test site is signed when it is built";
  ASSERT_NE(testSigningKey(), nullptr);
  const DigestListCheck check = verifyDigestList(list, signature, *testSigningKey(), "VIduva", productPaths("PP"));
  ASSERT_TRUE(check.ok()) << digestListErrorName(check.error);
  for (const DigestEntry& entry : check.list.entries) {
    // Dropping the leading '/' makes the path relative. With std::filesystem's operator/, an
    // absolute path would replace the site directory instead of joining it.
    const Bytes file = fileBytes(site / std::filesystem::u8path(entry.path.substr(1)));
    runtime::crypto::FileCheck fileCheck(entry.size, entry.digest);
    fileCheck.add(file.data(), file.size());
    // The whole file is fed to the check, which must match both the listed size and the listed
    // digest.
    EXPECT_EQ(fileCheck.finish(), runtime::crypto::FileCheckResult::Match) << entry.path;
  }
  // The key of the last list case in the sweep is used; the expectation below relies on it
  // differing from the build's key.
  P256PublicKey otherKey = *testSigningKey();
  for (const SignatureCase& c : readSignatureCases()) {
    if (c.kind == "list") otherKey = c.key;
  }
  EXPECT_EQ(verifyDigestList(list, signature, otherKey, "VIduva", {}).error, DigestListError::NotSigned);
}
