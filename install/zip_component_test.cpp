// The ZIP component bound to the main window: an unpack raises the
// component's progress event, which reaches the form's handler.
#include "install/zip_component.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/test_files.h"
#include "ui/main_window.h"

using namespace install;

namespace {

// Every value the form's unzip handler received, in order; SetUp clears it so each test sees only
// its own unpack.
std::vector<int32_t> g_unzip;

class ZipComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_unzip.clear();
    ui::FormHandlers h;
    // The window is loaded with this handler so the component's raised event lands here.
    h.onUnzipProgress = [](int32_t v) { g_unzip.push_back(v); };
    ASSERT_TRUE(ui::loadMainWindow(h));
  }
  void TearDown() override { ui::closeMainWindowForTesting(); }
};

// A ZIP archive with stored (uncompressed) entries.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& files) {
  // Builds the local entries in out and the central directory in central side by side; offset
  // remembers where each local header starts so its central record can point at it. Method 0
  // (stored) makes both sizes the data's length.
  std::string out, central;
  // Little-endian writers, as the ZIP layout requires.
  auto u16 = [](std::string& s, unsigned v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& s, unsigned long v) { u16(s, unsigned(v & 0xFFFF)); u16(s, unsigned(v >> 16)); };
  for (const auto& [name, data] : files) {
    const unsigned long crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
    const unsigned long offset = out.size();
    u32(out, 0x04034b50); u16(out, 20); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0);
    u32(out, crc); u32(out, data.size()); u32(out, data.size()); u16(out, unsigned(name.size())); u16(out, 0);
    out += name + data;
    u32(central, 0x02014b50); u16(central, 20); u16(central, 20); u16(central, 0); u16(central, 0);
    u16(central, 0); u16(central, 0); u32(central, crc); u32(central, data.size()); u32(central, data.size());
    u16(central, unsigned(name.size())); u16(central, 0); u16(central, 0); u16(central, 0); u16(central, 0);
    u32(central, 0); u32(central, offset);
    central += name;
  }
  // The central directory follows the last local entry; the end record gives its entry counts, its
  // size and this offset.
  const unsigned long cdOffset = out.size();
  out += central;
  u32(out, 0x06054b50); u16(out, 0); u16(out, 0); u16(out, unsigned(files.size())); u16(out, unsigned(files.size()));
  u32(out, central.size()); u32(out, cdOffset); u16(out, 0);
  return out;
}

TEST_F(ZipComponentTest, UnpackRaisesTheProgressEventUpTo100) {
  namespace fs = std::filesystem;
  // The process id keeps parallel runs apart; removing first clears what an earlier run left.
  const fs::path dir = fs::temp_directory_path() / ("ui_unpack_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  {
    std::ofstream zip(dir / "a.zip", std::ios::binary);
    zip << storedZip({{"one.txt", "first"}, {"sub/two.txt", "second"}});
  }
  EXPECT_TRUE(unpackWithZipComponent((dir / "a.zip").string(), (dir / "out").string()));
  // The nested entry shows that the unpack made sub itself.
  EXPECT_EQ(readFile(dir / "out" / "sub" / "two.txt"), "second");
  ASSERT_FALSE(g_unzip.empty());
  // Only the final value is pinned; how many events come before it is left to the unpack.
  EXPECT_EQ(g_unzip.back(), 100);
  for (int32_t v : g_unzip) EXPECT_TRUE(v >= 0 && v <= 100) << v;
  fs::remove_all(dir);
}

}  // namespace
