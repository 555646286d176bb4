// Pixel arithmetic of the renderer: premultiplied decoding, blending with
// opacity, clipping, and area-averaged scaling.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "skin/image.h"

namespace {

skin::Image solid(int w, int h, uint32_t p) {
  skin::Image img;
  img.resize(w, h, p);
  return img;
}

int channel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

TEST(ImageTest, PngRoundTripKeepsStraightColourAndPremultipliesInMemory) {
  skin::Image img = solid(2, 1, 0);
  img.at(0, 0) = 0x80800000u;  // red at 50 %, premultiplied
  img.at(1, 0) = 0xFF00FF00u;  // opaque green
  const std::string path = ::testing::TempDir() + "/roundtrip.png";
  ASSERT_TRUE(skin::savePng(img, path));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  skin::Image back;
  ASSERT_TRUE(skin::decodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back));
  ASSERT_EQ(back.width, 2);
  EXPECT_EQ(back.at(1, 0), 0xFF00FF00u);
  EXPECT_EQ(channel(back.at(0, 0), 24), 0x80);
  EXPECT_NEAR(channel(back.at(0, 0), 16), 0x80, 1);
  EXPECT_EQ(back.at(0, 0) & 0xFFFFu, 0u);
  std::remove(path.c_str());
}

TEST(ImageTest, BadPngDataIsRefused) {
  const uint8_t junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
  skin::Image out;
  EXPECT_FALSE(skin::decodePng(junk, sizeof junk, &out));
  EXPECT_FALSE(skin::decodePng(nullptr, 0, &out));
}

TEST(ImageTest, BlendingFollowsAlphaAndOpacity) {
  struct Case {
    uint32_t src;
    int opacity;
    int expectGrey;  // on opaque black
  } cases[] = {
      {0xFFFFFFFFu, 255, 255}, {0xFFFFFFFFu, 128, 128}, {0x80808080u, 255, 128},
      {0x80808080u, 128, 64},  {0xFFFFFFFFu, 0, 0},     {0x00000000u, 255, 0},
  };
  for (const Case& c : cases) {
    skin::Image dst = solid(1, 1, 0xFF000000u);
    skin::blendImage(dst, solid(1, 1, c.src), 0, 0, c.opacity);
    EXPECT_EQ(dst.at(0, 0) >> 24, 0xFFu);
    EXPECT_NEAR(channel(dst.at(0, 0), 0), c.expectGrey, 1) << std::hex << c.src << " @" << std::dec << c.opacity;
  }
}

TEST(ImageTest, WholeRowsBlendExactlyAsSinglePixels) {
  // Rows of every alpha over translucent and opaque backgrounds, with runs
  // of clear and of opaque pixels and a width that leaves a ragged end: the
  // fast row blend must give what overPixel gives for each pixel alone.
  const int w = 1031;
  skin::Image src = solid(w, 2, 0), dst = solid(w, 2, 0);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t a = (x >= 100 && x < 140) ? 0u : (x >= 200 && x < 240) ? 255u : uint32_t(x % 256);
      auto premul = [](uint32_t alpha, uint32_t r) {
        const uint32_t c = alpha ? r % (alpha + 1) : 0;
        return (alpha << 24) | (c << 16) | ((c / 2) << 8) | (alpha - c / 3);
      };
      src.at(x, y) = a ? premul(a, next()) : 0;
      dst.at(x, y) = premul(y == 0 ? 255u : (next() >> 8) % 256, next());
    }
  skin::Image expected = dst;
  for (size_t i = 0; i < expected.pixels.size(); ++i)
    expected.pixels[i] = skin::overPixel(dst.pixels[i], src.pixels[i]);
  skin::blendImage(dst, src, 0, 0, 255);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(dst.at(x, y), expected.at(x, y)) << x << "," << y;
}

TEST(ImageTest, BlendsAreClippedToTheTarget) {
  skin::Image dst = solid(4, 4, 0);
  const skin::Image src = solid(3, 3, 0xFFFFFFFFu);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-2, -2}, {3, 3}, {-10, 0}, {2, -1}}) {
    skin::blendImage(dst, src, x, y, 255);
    const uint8_t mask[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
    skin::blendCoverage(dst, mask, 3, 3, x, y, 0xFF000000u, 255);
  }
  // Coverage clipped by an explicit rectangle touches nothing outside it.
  skin::Image clip = solid(4, 4, 0);
  const uint8_t full[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  skin::blendCoverage(clip, full, 4, 4, 0, 0, 0xFFFFFFFFu, 255, 1, 1, 3, 3);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(clip.at(x, y) != 0, x >= 1 && x < 3 && y >= 1 && y < 3) << x << y;
}

TEST(ImageTest, ShrinkingAveragesTheCoveredArea) {
  skin::Image checker = solid(4, 4, 0xFF000000u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      if ((x + y) % 2) checker.at(x, y) = 0xFFFFFFFFu;
  const skin::Image one = skin::scaleImage(checker, 1, 1);
  EXPECT_NEAR(channel(one.at(0, 0), 8), 128, 1);
  // A half-transparent edge stays half transparent, not dark.
  skin::Image edge = solid(2, 1, 0);
  edge.at(0, 0) = 0xFFFFFFFFu;
  const skin::Image half = skin::scaleImage(edge, 1, 1);
  EXPECT_NEAR(channel(half.at(0, 0), 24), 128, 1);
  EXPECT_NEAR(channel(half.at(0, 0), 0), 128, 1);
}

// The part of a frame a host hands to the screen: every changed pixel in
// it, at the corners and edges too, and nothing when nothing changed.
TEST(ImageTest, ChangedBoundsHoldEveryChangedPixel) {
  const struct {
    const char* label;
    std::vector<std::pair<int, int>> changed;  // pixels of a 7 x 5 frame
    bool any;
    skin::PixelBounds bounds;
  } rows[] = {
      {"nothing", {}, false, {}},
      {"top-left corner", {{0, 0}}, true, {0, 0, 1, 1}},
      {"bottom-right corner", {{6, 4}}, true, {6, 4, 7, 5}},
      {"two rows apart", {{5, 1}, {2, 3}}, true, {2, 1, 6, 4}},
      {"a whole row", {{0, 2}, {6, 2}}, true, {0, 2, 7, 3}},
      {"every corner", {{0, 0}, {6, 0}, {0, 4}, {6, 4}}, true, {0, 0, 7, 5}},
  };
  const skin::Image before = solid(7, 5, 0xFF102030u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    skin::Image frame = before;
    for (const auto& [x, y] : row.changed) frame.at(x, y) = 0xFF405060u;
    skin::PixelBounds bounds{-1, -1, -1, -1};
    ASSERT_EQ(skin::changedBounds(frame, before.pixels.data(), &bounds), row.any);
    if (!row.any) continue;
    EXPECT_EQ(bounds.x0, row.bounds.x0);
    EXPECT_EQ(bounds.y0, row.bounds.y0);
    EXPECT_EQ(bounds.x1, row.bounds.x1);
    EXPECT_EQ(bounds.y1, row.bounds.y1);
  }
}

}  // namespace
