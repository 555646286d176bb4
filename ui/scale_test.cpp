// The main window at display scales above 100 %: the frame is drawn at the
// scaled size from artwork made for that scale (crisp, not a stretched 1x
// bitmap), texts are rasterised at the scaled size, and the mouse still hits
// the control the user sees under it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "skin/window.h"
#include "ui/form.h"
#include "ui/main_window.h"
#include "ui/main_window_fixture_test.h"

namespace {

struct Scale {
  const char* name;
  int dpi;
  int width, height;  // the window in pixels
};

std::ostream& operator<<(std::ostream& os, const Scale& s) { return os << s.name; }

bool isBlue(uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return b > 200 && r < 150 && b - r > 80 && g < 200;
}

class ScaledWindow : public MainWindowFixture<::testing::TestWithParam<Scale>> {
 protected:
  const skin::Image& drawAt(int dpi) {
    win_->setDpi(dpi);
    return win_->paint();
  }
  int px(int units) const { return skin::unitsToPixels(units, win_->dpi()); }
  double factor() const { return GetParam().dpi / 96.0; }

  // Steps along the diagonal from the card's top-left corner to the first
  // opaque white pixel: grows with the corner's radius.
  int cornerInset(int dpi) {
    const skin::Image& img = drawAt(dpi);
    const int c = px(30);
    for (int t = 0; t < 40; ++t)
      if (img.at(c + t, c + t) == 0xFFFFFFFFu) return t;
    return -1;
  }

  // Rows of the control's pixel rectangle that hold ink darker than the card.
  int inkHeight(int dpi, ui::Ctl label) {
    const skin::Image& img = drawAt(dpi);
    const skin::Rect r = win_->pixelRect(int(label));
    int first = -1, last = -1;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x)
        if ((img.at(x, y) & 0xFF) < 200) {
          if (first < 0) first = y;
          last = y;
          break;
        }
    return first < 0 ? 0 : last - first + 1;
  }
};

TEST_P(ScaledWindow, FrameIsTheScaledSizeWithACrispCardAndAFaintShadow) {
  ui::setCurrentPage(ui::kPageInstalling);  // large empty areas of card
  const skin::Image& img = drawAt(GetParam().dpi);
  ASSERT_EQ(img.width, GetParam().width);
  ASSERT_EQ(img.height, GetParam().height);
  const int left = px(30), top = px(30), right = px(410), bottom = px(510);
  // Each edge of the card is one pixel sharp: opaque white inside, shadow
  // only outside. A 1x card stretched to this size would blend the two.
  const int midX = px(220), midY = px(270);
  struct Edge {
    const char* what;
    int insideX, insideY, outsideX, outsideY;
  } edges[] = {
      {"left", left, midY, left - 1, midY},
      {"right", right - 1, midY, right, midY},
      {"top", midX, top, midX, top - 1},
      {"bottom", midX, bottom - 1, midX, bottom},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(img.at(e.insideX, e.insideY), 0xFFFFFFFFu) << e.what;
    const uint32_t shadow = img.at(e.outsideX, e.outsideY);
    EXPECT_LE(shadow >> 24, 36u) << e.what;
    EXPECT_EQ(shadow & 0x00FFFFFFu, 0u) << e.what;
  }
  uint32_t strongest = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (x >= left && x < right && y >= top && y < bottom) continue;
      const uint32_t p = img.at(x, y);
      strongest = std::max(strongest, p >> 24);
      ASSERT_EQ(p & 0x00FFFFFFu, 0u) << x << "," << y;
    }
  EXPECT_LE(strongest, 36u);
  EXPECT_GT(strongest, 0u);
}

TEST_P(ScaledWindow, CornerRadiusAndGlyphHeightGrowWithTheScale) {
  ui::setCurrentPage(ui::kPageQuickInstall);
  const int corner1x = cornerInset(96);
  const int ink1x = inkHeight(96, ui::Ctl::标签_软件名);
  ASSERT_GT(corner1x, 0);
  ASSERT_GT(ink1x, 8);
  const int corner = cornerInset(GetParam().dpi);
  const int ink = inkHeight(GetParam().dpi, ui::Ctl::标签_软件名);
  EXPECT_NEAR(corner, corner1x * factor(), 1.5);
  EXPECT_NEAR(ink, ink1x * factor(), 2.0);
}

TEST_P(ScaledWindow, RingFillsAQuarterAtTheScaledSize) {
  ui::setCurrentPage(ui::kPageInstalling);
  ui::setLabelText(ui::Ctl::标签_进度, "");
  ui::setProgressPosition(75);
  const skin::Image& img = drawAt(GetParam().dpi);
  const skin::Rect r = win_->pixelRect(int(ui::Ctl::进度条EX1));
  const double k = factor();
  ASSERT_EQ(r.width, std::lround(150 * k));
  const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  const int d = int(std::lround(50 * k)), radius = int(std::lround(70 * k));
  EXPECT_TRUE(isBlue(img.at(cx + d, cy - d)));   // 1:30
  EXPECT_FALSE(isBlue(img.at(cx - d, cy - d)));  // 10:30
  EXPECT_FALSE(isBlue(img.at(cx, cy + radius)));  // 6 o'clock
  // The ring's band lies where the scaled ring lies, not where a 1x ring would.
  EXPECT_TRUE(isBlue(img.at(cx + radius, cy - 1)));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledWindow,
                         ::testing::Values(Scale{"1x", 96, 440, 540}, Scale{"1_5x", 144, 660, 810},
                                           Scale{"2x", 192, 880, 1080}),
                         [](const ::testing::TestParamInfo<Scale>& info) { return std::string(info.param.name); });

// What the handlers saw.
std::vector<std::string> g_clicks;

ui::FormHandlers recordingHandlers() {
  ui::FormHandlers h;
  h.onExitClicked = [] { g_clicks.push_back("exit"); };
  h.onQuickInstallClicked = [] { g_clicks.push_back("quick"); };
  h.onCustomLinkClicked = [] { g_clicks.push_back("customLink"); };
  h.onCustomInstallClicked = [] { g_clicks.push_back("customInstall"); };
  h.onChooseDirectoryClicked = [] { g_clicks.push_back("chooseDir"); };
  h.onBackLinkClicked = [] { g_clicks.push_back("backLink"); };
  h.onRunClicked = [] { g_clicks.push_back("run"); };
  return h;
}

// Every control that takes the mouse, on a page where it shows.
struct MouseControl {
  int page;
  ui::Ctl control;
  const char* handler;
} const kMouseControls[] = {
    {0, ui::Ctl::按钮_快速安装, "quick"},         {0, ui::Ctl::标签_自定义安装, "customLink"},
    {1, ui::Ctl::编辑框_自定义目录, nullptr},     {1, ui::Ctl::图片按钮_目录选择, "chooseDir"},
    {1, ui::Ctl::按钮_自定义安装, "customInstall"}, {1, ui::Ctl::标签_返回快速安装, "backLink"},
    {3, ui::Ctl::按钮_运行, "run"},               {0, ui::Ctl::图片按钮_退出, "exit"},
    {1, ui::Ctl::图片按钮_退出, "exit"},
};

TEST(ScaledMouse, EveryPixelOfAControlHitsItAndAClickThereReachesItsHandler) {
  g_clicks.clear();
  ASSERT_TRUE(ui::loadMainWindow(recordingHandlers()));
  skin::Window* win = ui::mainSkinWindowForTesting();
  for (int dpi : {96, 120, 144, 168, 192, 240}) {
    win->setDpi(dpi);
    for (const MouseControl& m : kMouseControls) {
      SCOPED_TRACE(std::string(ui::formControl(m.control).label) + " at " + std::to_string(dpi) + " dpi");
      ui::setCurrentPage(m.page);
      const skin::Rect r = win->pixelRect(int(m.control));
      int misses = 0;
      for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
          const skin::Point u = win->unitsAt(x, y);
          misses += win->hitTest(u.x, u.y) != int(m.control);
        }
      EXPECT_EQ(misses, 0);
      // The pixels just outside belong to something else.
      for (auto [x, y] : {std::pair{r.x - 1, r.y}, {r.x + r.width, r.y}, {r.x, r.y - 1}, {r.x, r.y + r.height}}) {
        const skin::Point u = win->unitsAt(x, y);
        EXPECT_NE(win->hitTest(u.x, u.y), int(m.control)) << x << "," << y;
      }
      // A press and release at the middle of what the user sees.
      const skin::Point u = win->unitsAt(r.x + r.width / 2, r.y + r.height / 2);
      g_clicks.clear();
      win->mouseMove(u.x, u.y);
      win->mouseDown(u.x, u.y);
      win->mouseUp(u.x, u.y);
      if (m.handler) {
        EXPECT_EQ(g_clicks, std::vector<std::string>{m.handler});
      } else {
        EXPECT_TRUE(g_clicks.empty());
      }
    }
  }
  ui::closeMainWindowForTesting();
}

}  // namespace
