// Where the 440 x 540 window opens on monitors of every kind: centred in the
// work area, never larger than it (unless even 100 % is), at the monitor's
// scale when it fits.
#include "skin/placement.h"

#include <gtest/gtest.h>

namespace {

TEST(Placement, CentredInTheWorkAreaAtTheLargestScaleThatFits) {
  const struct Row {
    const char* what;
    skin::ScreenRect work;
    int monitorDpi;
    skin::Placement expected;  // dpi, x, y, width, height
  } rows[] = {
      {"1080 lines, taskbar below, 100 %", {0, 0, 1920, 1040}, 96, {96, 740, 250, 440, 540}},
      {"taskbar above", {0, 40, 1920, 1080}, 96, {96, 740, 290, 440, 540}},
      {"taskbar on the left", {80, 0, 1920, 1080}, 96, {96, 780, 270, 440, 540}},
      {"taskbar on the right", {0, 0, 1840, 1080}, 96, {96, 700, 270, 440, 540}},
      {"a second monitor right of the primary", {1920, 0, 3840, 1040}, 96, {96, 2660, 250, 440, 540}},
      {"a monitor left of the primary", {-1280, 0, 0, 984}, 96, {96, -860, 222, 440, 540}},
      {"a monitor above the primary", {0, -1080, 1920, -40}, 96, {96, 740, -830, 440, 540}},
      {"150 % with room", {0, 0, 1920, 1160}, 144, {144, 630, 175, 660, 810}},
      {"125 % on a laptop", {0, 0, 1366, 728}, 120, {120, 408, 26, 550, 675}},
      // 200 % on a 1080-line screen: 1080 lines do not fit above an
      // 80-pixel taskbar; 175 % do.
      {"200 %, 1080 lines, taskbar below", {0, 0, 1920, 1000}, 192, {168, 575, 27, 770, 945}},
      {"200 %, 1080 lines, taskbar on the left", {80, 0, 1920, 1080}, 192, {192, 560, 0, 880, 1080}},
      {"200 % with room to spare", {0, 0, 2560, 1400}, 192, {192, 840, 160, 880, 1080}},
      {"150 % on a 768-line laptop", {0, 0, 1366, 728}, 144, {120, 408, 26, 550, 675}},
      {"an odd scale that does not fit steps down to 125 %", {0, 0, 1366, 700}, 132, {120, 408, 12, 550, 675}},
      {"500 % on a 4K screen", {0, 0, 3840, 2100}, 480, {360, 1095, 37, 1650, 2025}},
      {"just the height of the window", {0, 0, 800, 540}, 96, {96, 180, 0, 440, 540}},
      {"a work area smaller than the window at 100 %", {100, 50, 740, 490}, 144, {96, 200, 50, 440, 540}},
      {"a scale below 100 % is drawn at 100 %", {0, 0, 1920, 1040}, 72, {96, 740, 250, 440, 540}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const skin::Placement p = skin::placeInWorkArea(440, 540, r.monitorDpi, r.work);
    EXPECT_EQ(p.dpi, r.expected.dpi);
    EXPECT_EQ(p.x, r.expected.x);
    EXPECT_EQ(p.y, r.expected.y);
    EXPECT_EQ(p.width, r.expected.width);
    EXPECT_EQ(p.height, r.expected.height);
  }
}

}  // namespace
