// The places the end-to-end runs click and look at (tests/e2e/points.sh)
// against the form the program is built from: a click point must land on
// its control, a probe must lie within it. A control that moves in the form
// fails here instead of in a run under Wine.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "skin/window.h"
#include "ui/form.h"

namespace {

struct Place {
  std::string line;
  std::string kind;     // centre, inside, box, blank
  std::string subject;  // a control's name, or the page of a blank
  std::vector<int> numbers;
};

std::vector<Place> readPlaces(std::vector<std::string>* unreadable) {
  const std::regex form(R"re(^(\w+)="([0-9 ]+)"\s+# (centre|inside|box|blank): (\S+)\s*$)re");
  std::ifstream in(INSTALLER_E2E_POINTS);
  std::vector<Place> places;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::smatch m;
    if (!std::regex_match(line, m, form)) {
      unreadable->push_back(line);
      continue;
    }
    Place p{line, m[3], m[4], {}};
    std::istringstream numbers(m[2].str());
    for (int n; numbers >> n;) p.numbers.push_back(n);
    places.push_back(p);
  }
  return places;
}

class ClickPoints : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ui::buildForm(&window_, ui::FormHandlers())); }

  int controlNamed(const std::string& name) const {
    for (int id = 0; id < window_.count(); ++id)
      if (window_.control(id).name == name) return id;
    return -1;
  }

  // The page where the control is seen (the window's own controls: any).
  int pageOf(int id) const {
    for (int guard = 0; id >= 0 && guard <= window_.count(); ++guard) {
      if (window_.control(id).page != skin::kNoPage) return window_.control(id).page;
      id = window_.control(id).parent;
    }
    return 0;
  }

  skin::Window window_{ui::kWindowWidth, ui::kWindowHeight};
};

}  // namespace

TEST_F(ClickPoints, MatchTheForm) {
  std::vector<std::string> unreadable;
  const std::vector<Place> places = readPlaces(&unreadable);
  EXPECT_EQ(unreadable, std::vector<std::string>());
  EXPECT_FALSE(places.empty()) << INSTALLER_E2E_POINTS;
  for (const Place& p : places) {
    SCOPED_TRACE(p.line);
    const std::vector<int>& n = p.numbers;
    if (p.kind == "blank") {
      ASSERT_EQ(n.size(), 2u);
      window_.setCurrentPage(std::stoi(p.subject));
      EXPECT_EQ(window_.hitTest(n[0], n[1]), -1);
      continue;
    }
    const int id = controlNamed(p.subject);
    ASSERT_GE(id, 0) << "no control " << p.subject;
    const skin::Rect r = window_.windowRect(id);
    if (p.kind == "centre") {
      ASSERT_EQ(n.size(), 2u);
      EXPECT_EQ(n[0], r.x + r.width / 2);
      EXPECT_EQ(n[1], r.y + r.height / 2);
      // The click reaches the control on its page.
      window_.setCurrentPage(pageOf(id));
      EXPECT_EQ(window_.hitTest(n[0], n[1]), id);
    } else if (p.kind == "box") {
      ASSERT_EQ(n.size(), 4u);
      EXPECT_EQ(n, (std::vector<int>{r.x, r.y, r.width, r.height}));
    } else {
      ASSERT_TRUE(n.size() == 2u || n.size() == 4u);
      const int width = n.size() == 4u ? n[2] : 1, height = n.size() == 4u ? n[3] : 1;
      EXPECT_TRUE(r.contains(n[0], n[1]) && r.contains(n[0] + width - 1, n[1] + height - 1))
          << "control at " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
  }
}
