// zoda-demo's "kit-dock" page in a real window under a private Xvfb, driven with XTest and read
// back from the screen: the left dock is 200 px wide, each dock's edge strip lies beside its
// tabs (the right dock's first tab is 90 px wide like every other), a tab dragged onto the right
// fifth of the other centre group splits the centre into three columns and prints one
// LayoutChanged, the bottom dock's edge dragged near the window's bottom leaves a 29 px strip and released lower
// than 64.5 px closes it, released at 70 px opens it at 100 px, and the worked example loaded
// with --state shows its 640 px group and 240 px dock and is printed back by the key D.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/x11/page_fixture.h"
#include "tools/zoda_demo/kit_dock_page.h"
#include "tools/zoda_demo/kit_panels_page.h"

namespace kit_dock_page_test {

namespace page = zoda_demo::kit_dock_page;
using kit_x11_test::hex;
using kit_x11_test::PageTest;
using kit_x11_test::Spot;
using kit_x11_test::TempFolder;
using zoda_demo::kit_panels_page::panel_colour;

constexpr int kTop = int(page::kToolbarHeight);
constexpr uint32_t kEdge = 0x0f172a;      // the demo skin's dock edge, 6 px deep
constexpr uint32_t kTabStrip = 0x1f2937;  // a tab strip away from its active tab
constexpr uint32_t kActiveTab = 0x475569;
constexpr int kTabs = int(page::kTabHeight);

class KitDockPage : public PageTest {
 protected:
  KitDockPage() : PageTest("kit-dock") {}
  bool start(const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"--print-events"};
    all.insert(all.end(), args.begin(), args.end());
    return PageTest::start(all);
  }
  // The first printed line that starts with `prefix`, once the page printed it.
  std::optional<std::string> printed_starting(const std::string& prefix) {
    std::optional<std::string> found;
    kit_x11_test::within_seconds(60, [&] {
      for (const std::string& line : demo.lines(0))
        if (line.rfind(prefix, 0) == 0) found = line;
      return found.has_value();
    });
    return found;
  }
  size_t count(const std::string& line) {
    size_t n = 0;
    for (const std::string& l : demo.lines(0)) n += l == line;
    return n;
  }
  void drag(Spot from, Spot to) {
    x11.input.move_to(from.x, from.y);
    x11.input.button(1, true);
    for (int i = 1; i <= 10; ++i)
      x11.input.move_to(from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10);
    x11.input.button(1, false);
  }
};

TEST_F(KitDockPage, TheDocksKeepTheirEdgesOutsideTheirTabsAndTheLayoutIsPrintedOnceLaidOut) {
  ASSERT_TRUE(start({"--dump"}));
  const int y = 300;
  EXPECT_TRUE(shows({100, y}, panel_colour("files"))) << hex(at({100, y}));
  EXPECT_TRUE(shows({190, y}, panel_colour("files"))) << hex(at({190, y}));
  EXPECT_TRUE(shows({210, y}, panel_colour("b"))) << hex(at({210, y}));
  // Each dock's edge strip lies beside its tabs, not over them: the left dock's first tab starts
  // at the window's edge, the right dock's (from 800) after its 6 px edge, both 90 px wide.
  const int tabs = kTop + 4;
  const int right = 800, first = right + int(page::kDockEdge), after = first + int(page::kTabWidth);
  const int left_after = int(page::kTabWidth);
  for (auto [x, colour] : {std::pair{0, kActiveTab}, {left_after - 1, kActiveTab}, {left_after, kTabStrip}, {right, kEdge},
                           {first - 1, kEdge}, {first, kActiveTab}, {after - 1, kActiveTab}, {after, kTabStrip}})
    EXPECT_TRUE(shows({x, tabs}, colour)) << x << ": " << hex(at({x, tabs}));
  std::optional<std::string> dumped = printed_starting(R"({"version":null,"center":)");
  ASSERT_TRUE(dumped);
  EXPECT_NE(dumped->find(R"("left_dock":{"panel":{"panel_name":"TabPanel","children":[{"panel_name":"files")"),
            std::string::npos)
      << *dumped;
  EXPECT_NE(dumped->find(R"("placement":"left","size":200.0,"open":true)"), std::string::npos) << *dumped;
}

TEST_F(KitDockPage, ATabDroppedOnTheRightFifthOfTheOtherGroupSplitsTheCentreInThree) {
  ASSERT_TRUE(start());
  const int y = 300;
  // Centre: 200 to 800, [a b] then [c]; the second group starts where "c" shows.
  ASSERT_TRUE(shows({790, y}, panel_colour("c"))) << hex(at({790, y}));
  const size_t before = count("LayoutChanged");
  drag({200 + int(page::kTabWidth) + 40, kTop + kTabs / 2}, {780, y});
  EXPECT_TRUE(kit_x11_test::within_seconds(60, [&] { return count("LayoutChanged") == before + 1; }));
  EXPECT_TRUE(shows({790, y}, panel_colour("b"))) << hex(at({790, y}));
  EXPECT_TRUE(shows({210, y}, panel_colour("a"))) << hex(at({210, y}));
  EXPECT_EQ(count("LayoutChanged"), before + 1);
}

TEST_F(KitDockPage, TheBottomDockPreviewsItsStripAndSnapsOpenAt100) {
  ASSERT_TRUE(start());
  const int bottom = int(page::kPageHeight);
  const int x = 350;  // inside the first centre group, away from the boundary at 500
  // The dock is 200 px high; its edge strip is its top 6 px.
  ASSERT_TRUE(shows({x, bottom - 150}, panel_colour("log"))) << hex(at({x, bottom - 150}));
  x11.input.move_to(x, bottom - 198);
  x11.input.button(1, true);
  for (int y = bottom - 190; y <= bottom - 20; y += 10) x11.input.move_to(x, y);
  // A 29 px strip: its top row is the skin's edge, the centre ends on the row above, and the
  // log's tab strip shows below the edge.
  EXPECT_TRUE(shows({x, bottom - 40}, panel_colour("b"))) << hex(at({x, bottom - 40}));
  EXPECT_TRUE(shows({x, bottom - 30}, panel_colour("b"))) << hex(at({x, bottom - 30}));
  EXPECT_TRUE(shows({x, bottom - 29}, kEdge)) << hex(at({x, bottom - 29}));
  EXPECT_TRUE(shows({x, bottom - 15}, kTabStrip)) << hex(at({x, bottom - 15}));
  x11.input.move_to(x, bottom - 70);
  x11.input.button(1, false);
  EXPECT_TRUE(shows({x, bottom - 50}, panel_colour("log"))) << hex(at({x, bottom - 50}));
  EXPECT_TRUE(shows({x, bottom - 110}, panel_colour("b"))) << "opened at 100: " << hex(at({x, bottom - 110}));
}

TEST_F(KitDockPage, TheWorkedExampleLoadsAndIsPrintedBackByD) {
  TempFolder folder("kit-dock");
  const std::string path = folder.write("layout.json", std::string(dock_example::kSpaced));
  ASSERT_TRUE(start({"--state", path}));
  const int y = 300;
  EXPECT_TRUE(shows({230, y}, panel_colour("files"))) << hex(at({230, y}));
  EXPECT_TRUE(shows({250, y}, panel_colour("editor"))) << hex(at({250, y}));
  EXPECT_TRUE(shows({240 + 630, y}, panel_colour("editor"))) << hex(at({870, y}));
  EXPECT_TRUE(shows({240 + 650, y}, panel_colour("preview"))) << hex(at({890, y}));
  key(40);  // "d" in the server's default keymap
  std::optional<std::string> dumped = printed_starting(R"({"version":3,)");
  ASSERT_TRUE(dumped);
  // The example as written, with the free group's measured width (1000 - 240 - 640, give or take
  // the layout's rounding) in place of its 0.0.
  std::string shown = *dumped;
  const size_t sizes = shown.find("[640.0,");
  ASSERT_NE(sizes, std::string::npos) << shown;
  const size_t end = shown.find(']', sizes);
  const float measured = std::stof(shown.substr(sizes + 7, end - sizes - 7));
  EXPECT_NEAR(measured, 120.0f, 0.01f);
  shown.replace(sizes, end - sizes + 1, "[640.0,0.0]");
  EXPECT_EQ(shown, std::string(dock_example::kCompact));
}

}  // namespace kit_dock_page_test
