/*
 * Checks runtime::zip unpacking against ZIP archives built in memory byte by byte, so each
 * fixture, valid or hostile, has exactly the layout a test needs. buildZip turns FixtureEntry
 * records into local headers, an optional data descriptor, a central directory, optional zip64
 * records and the end record; its override fields plant wrong CRCs, sizes or offsets. The ZipTest
 * fixture gives each test a fresh scratch root with a sentinel file and a target three folders
 * down, so any escape by ".." shows in listing(). unpack() runs unzipFromMemory and gathers the
 * report and every progress value into an Outcome for the checks.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/fs/files.h"
#include "runtime/text/codepage.h"
#include "runtime/zip/zip_unpack.h"

using namespace runtime;
using namespace runtime::zip;

namespace fs = std::filesystem;

namespace {

// ---- A small ZIP writer, so every fixture (good or hostile) is exact ----

struct FixtureEntry {
  std::string name;  // raw bytes as stored
  std::string data;  // the uncompressed content
  // Method 8 makes buildZip deflate data; any other value writes data unchanged, unless
  // useCompressed supplies the body.
  uint16_t method = 8;
  uint16_t flags = 0;
  // Any value other than None sets flag bit 3, zeroes CRC and sizes in the local header, and
  // writes them after the body instead, with or without the 0x08074b50 signature.
  enum class Descriptor { None, WithSignature, WithoutSignature };
  Descriptor descriptor = Descriptor::None;
  // The CRC and uncompressed size still come from data, so a body that does not match data gives a
  // damaged entry.
  bool useCompressed = false;
  std::string compressed;  // with useCompressed: the entry's bytes as given
  // Overrides for the central directory (-1: the true value).
  int64_t crc = -1, compressedSize = -1, uncompressedSize = -1, localOffset = -1;
  // Must name an earlier entry's index, since offsets holds only entries already placed; no local
  // header is written for this entry.
  int shareLocalWith = -1;  // no local header of its own: points at that entry's
  // Goes into the central record only; with zip64 the 24-byte zip64 field is appended after it.
  std::string centralExtra;
};

// Little-endian, as ZIP stores every integer: 0x0800 becomes the bytes 0x00, 0x08.
void put16(std::string& s, uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
void put64(std::string& s, uint64_t v) {
  put32(s, uint32_t(v));
  put32(s, uint32_t(v >> 32));
}

// Window bits of -MAX_WBITS give a raw deflate stream with no zlib header or trailer, the form ZIP
// stores.
std::string deflateRaw(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
  z_stream z = {};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = uInt(out.size());
  // One Z_FINISH call finishes the stream because out was sized by deflateBound; total_out then
  // trims the unused tail.
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

uint32_t crcOf(const std::string& s) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(s.data()), uInt(s.size())));
}

// Writes every local record first, collecting the central records alongside, then appends the
// central directory, the zip64 end record and locator when asked, and the end record last. With an
// empty comment the end record is the final 22 bytes, so tests patch its fields at fixed distances
// from the end.
std::string buildZip(const std::vector<FixtureEntry>& entries, const std::string& comment = "",
                     bool zip64 = false) {
  std::string out, central;
  std::vector<uint64_t> offsets;
  for (const FixtureEntry& e : entries) {
    // useCompressed wins over method; otherwise only method 8 is deflated.
    std::string body = e.useCompressed ? e.compressed : e.method == 8 ? deflateRaw(e.data) : e.data;
    // Always the CRC of data, so replaced compressed bytes are checked against the intended
    // content.
    uint32_t crc = crcOf(e.data);
    // The local header starts where the output currently ends; the central record points here
    // unless overridden.
    uint64_t offset = out.size();
    if (e.shareLocalWith >= 0) {
      offset = offsets[size_t(e.shareLocalWith)];
    } else {
      bool dd = e.descriptor != FixtureEntry::Descriptor::None;
      put32(out, 0x04034b50);
      put16(out, 20);
      put16(out, e.flags | (dd ? 8 : 0));
      put16(out, e.method);
      put32(out, 0);  // time, date
      // With a descriptor the local CRC and sizes are zero and the reader must take them from the
      // central directory.
      put32(out, dd ? 0 : crc);
      put32(out, dd ? 0 : uint32_t(body.size()));
      put32(out, dd ? 0 : uint32_t(e.data.size()));
      put16(out, uint32_t(e.name.size()));
      put16(out, 0);
      out += e.name;
      out += body;
      if (dd) {
        if (e.descriptor == FixtureEntry::Descriptor::WithSignature) put32(out, 0x08074b50);
        put32(out, crc);
        put32(out, uint32_t(body.size()));
        put32(out, uint32_t(e.data.size()));
      }
    }
    offsets.push_back(offset);

    // An override of -1 keeps the true value; any other value goes into the central record only,
    // leaving the local header as written.
    uint64_t csize = e.compressedSize >= 0 ? uint64_t(e.compressedSize) : body.size();
    uint64_t usize = e.uncompressedSize >= 0 ? uint64_t(e.uncompressedSize) : e.data.size();
    uint64_t loff = e.localOffset >= 0 ? uint64_t(e.localOffset) : offset;
    std::string extra = e.centralExtra;
    // Zip64 extended information: uncompressed size, compressed size, then local offset, the order
    // the format defines for these fields.
    if (zip64) {
      put16(extra, 0x0001);
      put16(extra, 24);
      put64(extra, usize);
      put64(extra, csize);
      put64(extra, loff);
    }
    put32(central, 0x02014b50);
    put16(central, 20);
    put16(central, 20);
    put16(central, e.flags | (e.descriptor != FixtureEntry::Descriptor::None ? 8 : 0));
    put16(central, e.method);
    put32(central, 0);
    put32(central, e.crc >= 0 ? uint32_t(e.crc) : crc);
    // 0xFFFFFFFF tells the reader the real value is in the zip64 extra field.
    put32(central, zip64 ? 0xFFFFFFFFu : uint32_t(csize));
    put32(central, zip64 ? 0xFFFFFFFFu : uint32_t(usize));
    put16(central, uint32_t(e.name.size()));
    put16(central, uint32_t(extra.size()));
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, 0);  // external attributes
    put32(central, zip64 ? 0xFFFFFFFFu : uint32_t(loff));
    central += e.name;
    central += extra;
  }
  uint64_t centralOffset = out.size();
  out += central;
  if (zip64) {
    uint64_t end64 = out.size();
    put32(out, 0x06064b50);
    // 44 is the length of this record after its signature and this 8-byte size field.
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, entries.size());
    put64(out, entries.size());
    put64(out, central.size());
    put64(out, centralOffset);
    // Locator: disk 0, the offset of the zip64 end record just written, and one disk in total.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, end64);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // 0xFFFF counts and 0xFFFFFFFF size and offset send the reader to the zip64 record through the
  // locator.
  put16(out, zip64 ? 0xFFFF : uint32_t(entries.size()));
  put16(out, zip64 ? 0xFFFF : uint32_t(entries.size()));
  put32(out, zip64 ? 0xFFFFFFFFu : uint32_t(central.size()));
  put32(out, zip64 ? 0xFFFFFFFFu : uint32_t(centralOffset));
  put16(out, uint32_t(comment.size()));
  out += comment;
  return out;
}

FixtureEntry file(const std::string& name, const std::string& data, uint16_t method = 8) {
  FixtureEntry e;
  e.name = name;
  e.data = data;
  e.method = method;
  return e;
}

// A directory entry is stored, empty, and named with a trailing '/'.
FixtureEntry directory(const std::string& name) { return file(name, "", 0); }

// Flag 0x800 marks the stored name as UTF-8.
FixtureEntry utf8Name(const std::string& name, const std::string& data) {
  FixtureEntry e = file(name, data);
  e.flags = 0x800;
  return e;
}

// Alternates repetitive text lines with 40-byte runs of random bytes, so deflate output has both
// compressible and incompressible stretches; the same seed always gives the same bytes, and resize
// cuts the result to exactly size.
std::string mixedContent(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) {
    if (rng() % 2) {
      s += "line of fairly repetitive text " + std::to_string(rng() % 50) + "\n";
    } else {
      for (int i = 0; i < 40; ++i) s += char(rng() & 0xFF);
    }
  }
  s.resize(size);
  return s;
}

// Progress callback: context must point at a std::vector<int32_t>, which receives every percent in
// call order.
void recordProgress(void* context, int32_t percent) {
  static_cast<std::vector<int32_t>*>(context)->push_back(percent);
}

// Converts the path's UTF-8 form with utf8ToText, for the API's Text paths.
Text gbkPath(const fs::path& p) { return utf8ToText(p.u8string()); }

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeFile(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// What one unpack call produced: its return value, the report it filled, and every progress value
// reported.
struct Outcome {
  bool ok = false;
  UnzipReport report;
  std::vector<int32_t> progress;
};

// ---- The fixture: a target three levels below a scratch root that holds a
// sentinel, so an escape by ".." lands where the listing sees it ----

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random number plus the test's name keeps roots of separate runs and tests apart.
    std::random_device rd;
    root_ = fs::temp_directory_path() /
            ("zip_test_" + std::to_string(rd()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The target itself is not created here; several tests check that a failed open never creates
    // it.
    target_ = root_ / "a" / "b" / "target";
    fs::create_directories(root_ / "a" / "b");
    // A sentinel one level above "a" that an escape by ".." could overwrite; expectSentinelIntact
    // checks its content.
    writeFile(root_ / "sentinel.txt", "sentinel");
  }
  void TearDown() override {
    std::error_code ec;
    // Gives write permission back to keep.txt, which one test takes away, so remove_all can delete
    // it; the error_code keeps a missing file from throwing.
    fs::permissions(target_ / "keep.txt", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  Outcome unpack(const std::string& zip, const UnzipOptions& options = UnzipOptions()) {
    Outcome o;
    // recordProgress appends to o.progress, so the Outcome holds the whole progress sequence.
    o.ok = unzipFromMemory(reinterpret_cast<const uint8_t*>(zip.data()), zip.size(),
                           gbkPath(target_), recordProgress, &o.progress, &o.report, options);
    return o;
  }

  // Every path under the root, relative, '/' between components.
  std::set<std::string> listing() {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root_);
         it != fs::recursive_directory_iterator(); ++it)
      names.insert(fs::relative(it->path(), root_).generic_u8string());
    return names;
  }

  // The listing expected when the target holds exactly these names.
  std::set<std::string> expectedWith(std::initializer_list<std::string> targetNames) {
    // The root's own entries, which stay when nothing escapes the target.
    std::set<std::string> names = {"sentinel.txt", "a", "a/b", "a/b/target"};
    for (const std::string& n : targetNames) names.insert("a/b/target/" + n);
    return names;
  }

  void expectSentinelIntact() { EXPECT_EQ(readFile(root_ / "sentinel.txt"), "sentinel"); }

  fs::path root_;
  fs::path target_;
};

// ---- Main paths ----

TEST_F(ZipTest, UnpacksStoredDeflatedAndDirectoryEntries) {
  // 300000 bytes, more than one output buffer, so the inflate loop runs several rounds.
  std::string big = mixedContent(300000, 1);  // more than one output buffer
  std::string zip = buildZip({directory("docs/"), file("docs/a.txt", "hello, world"),
                              file("b.bin", std::string("\0\1\2\3", 4), 0),
                              file("deep/x/y/big.dat", big), directory("empty/")});
  Outcome o = unpack(zip);
  EXPECT_TRUE(o.ok);
  // written counts directory entries as well: two folders and three files give 5.
  EXPECT_EQ(o.report.entries, 5);
  EXPECT_EQ(o.report.written, 5);
  EXPECT_TRUE(o.report.failed.empty());
  EXPECT_EQ(readFile(target_ / "docs" / "a.txt"), "hello, world");
  EXPECT_EQ(readFile(target_ / "b.bin"), std::string("\0\1\2\3", 4));
  EXPECT_EQ(readFile(target_ / "deep" / "x" / "y" / "big.dat"), big);
  EXPECT_EQ(listing(), expectedWith({"docs", "docs/a.txt", "b.bin", "deep", "deep/x", "deep/x/y",
                                     "deep/x/y/big.dat", "empty"}));
}

TEST_F(ZipTest, ProgressAfterEachEntryThenHundred) {
  struct Case {
    std::vector<FixtureEntry> entries;
    std::vector<int32_t> progress;
  };
  // Progress is reported before each entry as index*100/count, rounded down, then 100 at the end:
  // 7 entries give 100*3/7 = 42 and 100*4/7 = 57; an empty archive reports only 100.
  const Case cases[] = {
      {{}, {100}},
      {{file("one.txt", "1")}, {0, 100}},
      {{directory("d/"), file("d/x.txt", "x"), file("y.txt", "y", 0)}, {0, 33, 66, 100}},
      {{directory("d/"), file("d/1", "1"), file("d/2", "2"), directory("e/"), file("e/3", "3"),
        file("4", "4", 0), file("5", "5")},
       {0, 14, 28, 42, 57, 71, 85, 100}},
  };
  for (const Case& c : cases) {
    // Each case starts without a target folder.
    fs::remove_all(target_);
    Outcome o = unpack(buildZip(c.entries));
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.progress, c.progress) << c.entries.size() << " entries";
    EXPECT_EQ(o.report.written, int(c.entries.size()));
  }
}

TEST_F(ZipTest, ArchiveThatCannotBeOpenedGivesASingleZero) {
  std::string good = buildZip({file("x.txt", "x")});
  std::string farDirectory = good;
  // With no comment, size-3 is the high byte of the end record's central directory offset, so the
  // offset points far past the data.
  farDirectory[farDirectory.size() - 3] = '\x7F';  // central directory offset far past the end
  std::string split = good;
  // size-18 is the end record's disk-number field; a nonzero value marks a split archive.
  split[split.size() - 18] = 1;  // a second disk
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"garbage", "this is not a zip archive, only some text that goes on for a while"},
      {"no end record", good.substr(0, good.size() - 22)},
      {"does not start with a header", "MZ" + good},
      {"directory outside the file", farDirectory},
      {"split archive", split},
  };
  for (const auto& c : cases) {
    Outcome o = unpack(c.second);
    EXPECT_FALSE(o.ok) << c.first;
    EXPECT_EQ(o.progress, std::vector<int32_t>{0}) << c.first;
    EXPECT_EQ(o.report.entries, 0) << c.first;
    // For bytes that do not parse, archiveUnopened stays false; only the missing file below sets
    // it.
    EXPECT_FALSE(o.report.archiveUnopened) << c.first;
    EXPECT_FALSE(fs::exists(target_)) << c.first;
  }
  std::vector<int32_t> progress;
  UnzipReport report;
  EXPECT_FALSE(unzipArchive(gbkPath(root_ / "missing.zip"), gbkPath(target_), recordProgress,
                            &progress, &report));
  EXPECT_EQ(progress, std::vector<int32_t>{0});
  EXPECT_TRUE(report.archiveUnopened);
  // The failed open creates no target folder.
  EXPECT_EQ(listing(), (std::set<std::string>{"sentinel.txt", "a", "a/b"}));
}

TEST_F(ZipTest, DirectoryEndingEarlyStopsWithHundred) {
  std::string zip = buildZip({file("1", "1"), file("2", "2"), file("3", "3")});
  // size-12 and size-14 are the end record's two entry counts, total and on this disk; both become
  // 4 while the directory holds 3.
  zip[zip.size() - 12] = 4;  // the end record announces 4 entries, the directory holds 3
  zip[zip.size() - 14] = 4;
  Outcome o = unpack(zip);
  EXPECT_FALSE(o.ok);
  // Progress for 4 announced entries: 0, 25 and 50 for the three found, then 100 when the
  // directory runs out early.
  EXPECT_EQ(o.progress, (std::vector<int32_t>{0, 25, 50, 100}));
  EXPECT_EQ(o.report.entries, 4);
  EXPECT_EQ(o.report.written, 3);
}

TEST_F(ZipTest, ArchiveOnDiskWithChineseNamesAndTrailingSeparator) {
  fs::path dir = root_ / fs::path(u"安装") / "head";
  fs::create_directories(dir);
  fs::path archive = dir / fs::path(u"头像.zip");
  writeFile(archive, buildZip({file(gbk("头像/默认.png"), "png bytes")}));
  std::vector<int32_t> progress;
  // A target ending in a separator must still join cleanly with entry names.
  Text target = gbkPath(dir) + char(fs::path::preferred_separator);
  EXPECT_TRUE(unzipArchive(gbkPath(archive), target, recordProgress, &progress));
  EXPECT_EQ(readFile(dir / fs::path(u"头像/默认.png")), "png bytes");
  EXPECT_EQ(progress, (std::vector<int32_t>{0, 100}));
}

// Many small entries span several read-ahead windows of the file reader;
// a large one is read past them.
TEST_F(ZipTest, ArchiveFileWithManyEntries) {
  std::vector<FixtureEntry> entries;
  // 300 entries spread over folders f0 to f6, every third one stored (i%3 == 0) and the rest
  // deflated, sizes 500 + 7i.
  for (int i = 0; i < 300; ++i)
    entries.push_back(file("f" + std::to_string(i % 7) + "/" + std::to_string(i),
                           mixedContent(500 + i * 7, i), i % 3 ? 8 : 0));
  entries.push_back(file("large.bin", mixedContent(700000, 999)));
  fs::path archive = root_ / "many.zip";
  writeFile(archive, buildZip(entries));
  UnzipReport report;
  // Null progress callback and context are accepted.
  EXPECT_TRUE(unzipArchive(gbkPath(archive), gbkPath(target_), nullptr, nullptr, &report));
  EXPECT_EQ(report.written, 301);
  for (const FixtureEntry& e : entries) EXPECT_EQ(readFile(target_ / e.name), e.data) << e.name;
}

TEST_F(ZipTest, NamesInGbkOrUtf8) {
  // Unicode path extra field: header ID 0x7075, one version byte, the CRC-32 of the stored name,
  // then the UTF-8 name.
  std::string unicodePathExtra;  // names the entry in UTF-8 over a stored name in another code page
  std::string storedName = "\xD2\xEC.txt";
  put16(unicodePathExtra, 0x7075);
  // 5 = the version byte plus the 4-byte CRC.
  put16(unicodePathExtra, uint32_t(5 + std::string(u8"异体.txt").size()));
  unicodePathExtra += '\1';
  put32(unicodePathExtra, crcOf(storedName));
  unicodePathExtra += u8"异体.txt";
  FixtureEntry withExtra = file(storedName, "extra");
  withExtra.centralExtra = unicodePathExtra;

  FixtureEntry utf8 = file(u8"美化/图片.png", "utf8");
  utf8.flags = 0x800;
  std::string zip = buildZip({file(gbk("资源/头像.png"), "gbk"), utf8,
                              // 0x81 0x5C is one character; its second byte is not a separator
                              file("\x81\x5C.txt", "trail"), withExtra});
  Outcome o = unpack(zip);
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(readFile(target_ / fs::path(u"资源/头像.png")), "gbk");
  EXPECT_EQ(readFile(target_ / fs::path(u"美化/图片.png")), "utf8");
  // The two stored bytes are read as one character, giving one file rather than a folder split at
  // the second byte.
  EXPECT_EQ(readFile(target_ / fs::path(u"乗.txt")), "trail");
  // The name from the extra field replaces the stored one.
  EXPECT_EQ(readFile(target_ / fs::path(u"异体.txt")), "extra");
  EXPECT_EQ(listing(), expectedWith({u8"资源", u8"资源/头像.png", u8"美化", u8"美化/图片.png",
                                     u8"乗.txt", u8"异体.txt"}));
}

// Descriptor entries have zeros in their local headers, so sizes and CRC must come from the
// central directory, including for a stored entry.
TEST_F(ZipTest, DataDescriptorsTakeSizesFromTheCentralDirectory) {
  FixtureEntry signed_ = file("signed.txt", mixedContent(5000, 2));
  signed_.descriptor = FixtureEntry::Descriptor::WithSignature;
  FixtureEntry bare = file("bare.txt", mixedContent(7000, 3));
  bare.descriptor = FixtureEntry::Descriptor::WithoutSignature;
  FixtureEntry stored = file("stored.txt", "stored with a descriptor", 0);
  stored.descriptor = FixtureEntry::Descriptor::WithSignature;
  Outcome o = unpack(buildZip({signed_, bare, stored}));
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(readFile(target_ / "signed.txt"), signed_.data);
  EXPECT_EQ(readFile(target_ / "bare.txt"), bare.data);
  EXPECT_EQ(readFile(target_ / "stored.txt"), stored.data);
}

TEST_F(ZipTest, OverwritesExistingFilesAndKeepsOthers) {
  fs::create_directories(target_ / "sub");
  writeFile(target_ / "keep.txt", "old");
  writeFile(target_ / "sub" / "other.txt", "other");
  // A read-only file of an earlier install is overwritten too.
  fs::permissions(target_ / "keep.txt",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // keep.txt was made read-only just above, yet the expected result is "new"; sub/other.txt is not
  // in the archive and must survive.
  Outcome o =
      unpack(buildZip({file("keep.txt", "new"), directory("sub/"), file("sub/new.txt", "n")}));
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(readFile(target_ / "keep.txt"), "new");
  EXPECT_EQ(readFile(target_ / "sub" / "other.txt"), "other");
  EXPECT_EQ(listing(), expectedWith({"keep.txt", "sub", "sub/other.txt", "sub/new.txt"}));
}

// A file that already holds exactly an entry's bytes (a second install of
// the same version) is left as it is; one that differs anywhere, even in
// one byte at either end, is replaced.
TEST_F(ZipTest, FilesThatAlreadyHoldTheirEntryAreLeftAsTheyAre) {
  // held is the file's content before unpacking, entry what the archive holds, leftAsItIs whether
  // the file must keep its old modification time.
  struct Case {
    const char* name;
    std::string held;
    std::string entry;
    bool leftAsItIs;
  };
  const std::string body(70000, 'p');
  const Case cases[] = {
      {"same.bin", body, body, true},
      {"empty.bin", "", "", true},
      {"first_byte.bin", "q" + body.substr(1), body, false},
      {"last_byte.bin", body.substr(1) + "q", body, false},
      {"shorter.bin", body.substr(1), body, false},
      {"longer.bin", body + "p", body, false},
      {"emptied.bin", body, "", false},
  };
  fs::create_directories(target_);
  // Two days old, as the file system keeps it.
  std::vector<fs::file_time_type> old;
  std::vector<FixtureEntry> entries;
  for (const Case& c : cases) {
    writeFile(target_ / c.name, c.held);
    // Set 48 hours back and read back as the file system keeps it, so an unchanged time means the
    // file was not rewritten.
    fs::last_write_time(target_ / c.name, fs::file_time_type::clock::now() - std::chrono::hours(48));
    old.push_back(fs::last_write_time(target_ / c.name));
    entries.push_back(file(c.name, c.entry));
  }
  Outcome o = unpack(buildZip(entries));
  EXPECT_TRUE(o.ok);
  // Files left as they are still count as written.
  EXPECT_EQ(o.report.written, int(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(readFile(target_ / c.name) == c.entry);
    EXPECT_EQ(fs::last_write_time(target_ / c.name) == old[i], c.leftAsItIs);
  }
  // The count matches exactly, so no temporary file remains beside the seven.
  EXPECT_EQ(listing().size(), expectedWith({}).size() + std::size(cases));
}

// A new entry is written under its own name, an existing file through a
// temporary: a damaged entry (its check value wrong, its data cut short)
// leaves neither a cut file where none stood nor a changed one where one
// did, and no temporary.
TEST_F(ZipTest, DamagedEntryLeavesNoFileAndKeepsTheOldOne) {
  fs::create_directories(target_);
  writeFile(target_ / "old.txt", "old");
  std::vector<FixtureEntry> entries;
  for (const char* name : {"old.txt", "new.txt"}) {
    // Each name gets two damaged entries: one whose central CRC is wrong, one whose deflate stream
    // is cut to 50 bytes.
    FixtureEntry wrongCheck = file(name, std::string(100000, 'x'));
    wrongCheck.crc = 0x12345678;
    entries.push_back(wrongCheck);
    FixtureEntry cut = file(name, std::string(100000, 'y'));
    cut.useCompressed = true;
    cut.compressed = deflateRaw(cut.data, 9).substr(0, 50);
    entries.push_back(cut);
  }
  Outcome o = unpack(buildZip(entries));
  EXPECT_FALSE(o.ok);
  // Two damaged entries for each of the two names.
  EXPECT_EQ(o.report.failed.size(), 4u);
  // failedHere counts failures on this side; all four are faults of the archive.
  EXPECT_EQ(o.report.failedHere, 0);
  EXPECT_EQ(readFile(target_ / "old.txt"), "old");
  EXPECT_EQ(listing(), expectedWith({"old.txt"}));
}

TEST_F(ZipTest, HarmlessNameFormsLandInsideTheTarget) {
  // "./", doubled slashes, backslashes and a ".." that stays inside all resolve within the target.
  Outcome o = unpack(buildZip({file("./x.txt", "x"), file("a//b.txt", "b"), file("a\\c.txt", "c"),
                               file("a/../d.txt", "d")}));
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(listing(), expectedWith({"x.txt", "a", "a/b.txt", "a/c.txt", "d.txt"}));
  EXPECT_EQ(readFile(target_ / "d.txt"), "d");
}

TEST_F(ZipTest, CommentsAfterTheEndRecord) {
  // An end-record signature placed inside the second comment; a backward scan meets it before the
  // real record, with enough bytes after it to look like one, so the reader must reject it.
  std::string fakeEnd;
  put32(fakeEnd, 0x06054b50);
  for (const std::string& comment :
       {std::string("made by hand"), "x" + fakeEnd + "0123456789abcdefghijk"}) {
    fs::remove_all(target_);
    Outcome o = unpack(buildZip({file("c.txt", "c")}, comment));
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(readFile(target_ / "c.txt"), "c");
  }
}

TEST_F(ZipTest, Zip64Records) {
  // The last argument asks buildZip for zip64 records, so every size, count and offset must be
  // read from them.
  Outcome o = unpack(buildZip({file("z/one.txt", "one"), file("two.txt", "two", 0)}, "", true));
  EXPECT_TRUE(o.ok);
  EXPECT_EQ(readFile(target_ / "z" / "one.txt"), "one");
  EXPECT_EQ(readFile(target_ / "two.txt"), "two");
}

// ---- Hostile entries: each fails alone; the entry after it still unpacks,
// the file it names keeps its old content, and nothing appears elsewhere ----

TEST_F(ZipTest, HostileEntriesFailAndNothingLeavesTheTarget) {
  std::string payload = mixedContent(4000, 4);
  std::string deflated = deflateRaw(payload);
  // Entries named keep.txt with their bytes replaced; the CRC and sizes still describe payload.
  auto withCompressed = [&](const std::string& bytes) {
    FixtureEntry e = file("keep.txt", payload);
    e.useCompressed = true;
    e.compressed = bytes;
    return e;
  };
  auto tweak = [&](auto change) {
    FixtureEntry e = file("keep.txt", payload);
    change(e);
    return e;
  };
  FixtureEntry utf8Escape = file(u8"../逃.txt", "x");
  utf8Escape.flags = 0x800;
  // An absolute path into the scratch root, once with '/' and once with the native separator.
  std::string absolute = root_.generic_u8string() + "/evil.txt";
  std::string absoluteNative = root_.u8string() + char(fs::path::preferred_separator) + "evil.txt";

  const std::pair<const char*, FixtureEntry> cases[] = {
      {"parent", file("../evil.txt", "x")},
      {"parent, backslash", file("..\\evil.txt", "x")},
      {"parent after a folder", file("sub/../../evil.txt", "x")},
      {"up to the root", file("../../../evil.txt", "x")},
      {"only dots", file("..", "x")},
      {"only a slash", file("/", "x")},
      {"absolute", file(absolute, "x")},
      {"absolute, native", file(absoluteNative, "x")},
      {"rooted backslash", file("\\evil.txt", "x")},
      {"UNC", file("\\\\host\\share\\evil.txt", "x")},
      {"drive relative", file("C:evil.txt", "x")},
      {"drive absolute", file("C:\\evil.txt", "x")},
      {"alternate stream", file("keep.txt:stream", "x")},
      {"NUL in the name", file(std::string("keep.txt\0.png", 13), "x")},
      {"device name", file("sub/NUL.txt", "x")},
      {"port 0", file("COM0", "x")},
      {"printer port 0", file("lpt0.txt", "x")},
      {"superscript port", utf8Name(u8"COM\u00B9", "x")},
      {"superscript printer port", utf8Name(u8"sub/LPT\u00B3.log", "x")},
      {"trailing dot", file("keep.txt.", "x")},
      {"UTF-8 parent", utf8Escape},
      {"wrong CRC-32", tweak([](FixtureEntry& e) { e.crc = 12345; })},
      {"deflate stream cut short", withCompressed(deflated.substr(0, deflated.size() / 2))},
      {"corrupt deflate stream", withCompressed(std::string(64, '\xFF'))},
      {"stored data past the end", tweak([](FixtureEntry& e) {
         // A stored entry claiming 100000 bytes, far past the archive's end.
         e.method = 0;
         e.compressedSize = e.uncompressedSize = 100000;
       })},
      {"inflates past its size", tweak([](FixtureEntry& e) { e.uncompressedSize = 100; })},
      {"inflates short of its size", tweak([](FixtureEntry& e) { e.uncompressedSize = 4001; })},
      {"unknown method", tweak([](FixtureEntry& e) {
         e.method = 12;
         e.useCompressed = true;
         e.compressed = "BZh9";
       })},
      {"encrypted", tweak([](FixtureEntry& e) { e.flags = 1; })},
      {"no local header there", tweak([](FixtureEntry& e) { e.localOffset = 3; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    fs::remove_all(target_);
    fs::create_directories(target_);
    writeFile(target_ / "keep.txt", "old");
    // ok.txt after each hostile entry shows that one failure does not stop the rest.
    Outcome o = unpack(buildZip({c.second, file("ok.txt", "fine")}));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.report.entries, 2);
    EXPECT_EQ(o.report.written, 1);
    // A UTF-8 flagged name is reported converted with utf8ToText; other names are reported as
    // stored bytes.
    Text name = (c.second.flags & 0x800) ? utf8ToText(c.second.name) : c.second.name;
    EXPECT_EQ(o.report.failed, std::vector<Text>{name});
    EXPECT_EQ(o.report.failedHere, 0);
    // Two entries give 0 and 50 before each, then 100.
    EXPECT_EQ(o.progress, (std::vector<int32_t>{0, 50, 100}));
    EXPECT_EQ(readFile(target_ / "keep.txt"), "old");
    EXPECT_EQ(readFile(target_ / "ok.txt"), "fine");
    EXPECT_EQ(listing(), expectedWith({"keep.txt", "ok.txt"}));
    expectSentinelIntact();
  }
}

// Entries that inflate to far more than the reader's buffers from a few
// compressed bytes: zlib still holds output after the last input is handed
// over, which is no truncation.
TEST_F(ZipTest, HighlyCompressibleEntriesUnpackWhole) {
  // Sizes just past one, two and three multiples of 256 KiB, deflated at levels 1 and 9, so the
  // output runs across buffer boundaries after all input has been handed over.
  const size_t k256 = 256 * 1024;
  struct Case {
    const char* name;
    std::string data;
    int level;
  } cases[] = {
      {"zeros.bin", std::string(k256 + 21, '\0'), 9},
      {"zeros1.bin", std::string(k256 + 21, '\0'), 1},
      {"ff.bin", std::string(2 * k256 + 5, '\xFF'), 9},
      {"rgba.bmp", [&] {
         std::string pixels;
         while (pixels.size() < 3 * k256 + 40) pixels += "\x20\x60\xC0\xFF";
         return pixels.substr(0, 3 * k256 + 40);
       }(), 1},
  };
  std::vector<FixtureEntry> entries;
  for (const Case& c : cases) {
    FixtureEntry e = file(c.name, c.data);
    e.useCompressed = true;
    e.compressed = deflateRaw(c.data, c.level);
    entries.push_back(e);
  }
  Outcome o = unpack(buildZip(entries));
  EXPECT_TRUE(o.ok);
  EXPECT_TRUE(o.report.failed.empty());
  for (const Case& c : cases) EXPECT_TRUE(readFile(target_ / c.name) == c.data) << c.name;
}

// The same kind of stream cut short is still a truncated entry, however
// much zlib could make of the part that is there.
TEST_F(ZipTest, HighlyCompressibleStreamCutShortFails) {
  const std::string data(1024 * 1024 + 7, '\0');
  const std::string deflated = deflateRaw(data, 9);
  // Keeps all but the last byte, half, and a single byte of the stream.
  for (size_t keep : {deflated.size() - 1, deflated.size() / 2, size_t(1)}) {
    SCOPED_TRACE(keep);
    FixtureEntry e = file("zeros.bin", data);
    e.useCompressed = true;
    e.compressed = deflated.substr(0, keep);
    Outcome o = unpack(buildZip({e}));
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.report.failed, std::vector<Text>{"zeros.bin"});
    // A truncated new entry leaves no partial file.
    EXPECT_FALSE(fs::exists(target_ / "zeros.bin"));
  }
}

#ifdef _WIN32
// Windows turns some names into devices whatever folder they are in
// (C:\x\COM1.txt is \\.\COM1). The file calls of the unpack refuse
// every path that resolves to a device, beneath the name checks.
TEST_F(ZipTest, PathsThatResolveToADeviceAreRefused) {
  // Device names resolved beneath the target, plus a direct device path, are each tried through
  // ReplacementFile and makeDirectory.
  const runtime::Path target = gbkToUtf16(gbkPath(target_));
  fs::create_directories(target_);
  for (const runtime::Path& path : {target + u"\\COM1", target + u"\\com1.txt", target + u"\\LPT1.log",
                                    target + u"\\CONIN$", runtime::Path(u"\\\\.\\COM1")}) {
    SCOPED_TRACE(utf16ToUtf8(path));
    runtime::ReplacementFile file;
    EXPECT_FALSE(file.create(path));
    EXPECT_FALSE(file.createInPlace(path));
    EXPECT_FALSE(runtime::makeDirectory(path));
  }
  EXPECT_EQ(listing(), expectedWith({}));
}
#endif

TEST_F(ZipTest, OverlappingEntriesFail) {
  // The second and third records point at the first entry's bytes: the way
  // small archives expand to enormous output.
  FixtureEntry again = file("again.txt", "fine");
  // No local header of its own: the central record points at entry 0's header.
  again.shareLocalWith = 0;
  FixtureEntry inside = file("inside.txt", "fine");
  inside.shareLocalWith = 0;
  Outcome o = unpack(buildZip({file("ok.txt", "fine", 0), again, inside}));
  EXPECT_FALSE(o.ok);
  // Only the first record unpacks; both records reusing its bytes fail.
  EXPECT_EQ(o.report.written, 1);
  EXPECT_EQ(o.report.failed, (std::vector<Text>{"again.txt", "inside.txt"}));
  EXPECT_EQ(listing(), expectedWith({"ok.txt"}));
}

TEST_F(ZipTest, FilesAndFoldersThatCollideFail) {
  FixtureEntry folderWithData = directory("withdata/");
  // A directory entry carrying data still becomes a folder and is not counted as a failure.
  folderWithData.data = "ignored";
  Outcome o = unpack(buildZip({directory("d/"), file("d", "file over a folder"), file("f", "f"),
                               file("f/g.txt", "below a file"), folderWithData}));
  EXPECT_FALSE(o.ok);
  // "d" would replace an existing folder with a file, and "f/g.txt" needs a folder where the file
  // "f" stands.
  EXPECT_EQ(o.report.failed, (std::vector<Text>{"d", "f/g.txt"}));
  EXPECT_EQ(listing(), expectedWith({"d", "f", "withdata"}));
  EXPECT_TRUE(fs::is_directory(target_ / "d"));
  EXPECT_TRUE(fs::is_directory(target_ / "withdata"));
}

TEST_F(ZipTest, ByteLimitStopsABomb) {
  UnzipOptions limits;
  // A 1 MiB entry exceeds the 10000-byte limit and fails, while the small entries before and after
  // it are written.
  limits.maxTotalBytes = 10000;
  Outcome o =
      unpack(buildZip({file("small.txt", "small"), file("bomb.bin", std::string(1 << 20, '\0')),
                       file("after.txt", "after")}),
             limits);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.report.failed, std::vector<Text>{"bomb.bin"});
  EXPECT_EQ(o.report.failedHere, 0);
  EXPECT_EQ(listing(), expectedWith({"small.txt", "after.txt"}));
}

// What failed on this side (a file where an entry's folder belongs) is told
// apart from what the archive itself holds.
TEST_F(ZipTest, FailuresOnThisSideAreToldApart) {
  fs::create_directories(target_);
  // A plain file named sub stands where sub/x.txt needs a folder.
  writeFile(target_ / "sub", "a file in the way");
  Outcome o = unpack(buildZip({file("sub/x.txt", "x"), file("../evil.txt", "x"), file("ok.txt", "fine")}));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.report.failed, (std::vector<Text>{"sub/x.txt", "../evil.txt"}));
  // Only sub/x.txt counts here; ../evil.txt is a fault of the archive.
  EXPECT_EQ(o.report.failedHere, 1);
  EXPECT_EQ(readFile(target_ / "sub"), "a file in the way");
}

// Every truncation and every single-byte change of a small archive: no
// crash, a defined progress end, nothing outside the target.
TEST_F(ZipTest, DamagedArchivesNeverWriteOutside) {
  std::string zip =
      buildZip({directory("sub/"), file("sub/x.txt", "some text, some text, some text"),
                file("y.bin", "stored bytes", 0)});
  // Every proper prefix, from 0 bytes up to one short of the whole, fails before any entry, so
  // progress is exactly {0}.
  for (size_t n = 0; n < zip.size(); ++n) {
    Outcome o = unpack(zip.substr(0, n));
    ASSERT_FALSE(o.ok) << n;
    ASSERT_EQ(o.progress, std::vector<int32_t>{0}) << n;
  }
  for (size_t i = 0; i < zip.size(); ++i) {
    std::string damaged = zip;
    // XOR with 0x5A changes every bit pattern of each byte in turn, one position per run.
    damaged[i] = char(damaged[i] ^ 0x5A);
    Outcome o = unpack(damaged);
    ASSERT_FALSE(o.progress.empty()) << i;
    // Progress ends either at 0, when the archive does not open, or at 100, when the directory was
    // walked.
    ASSERT_TRUE(o.progress.back() == 0 || o.progress.back() == 100) << i;
    for (const std::string& name : listing()) {
      ASSERT_TRUE(name == "sentinel.txt" || name == "a" || name == "a/b" ||
                  name.rfind("a/b/target", 0) == 0)
          << "byte " << i << " wrote " << name;
    }
    expectSentinelIntact();
  }
}

}  // namespace
