// zoda-demo's "kit-panels" page in a real window under a private Xvfb, driven with XTest and read
// back from the screen: the saved layout it shows by default puts its fixed group 640 px wide,
// the boundary's line turns from `border` to `ring` while pressed, dragging it moves the panels'
// boundary and prints the group's new sizes, the layout printed at start is the saved centre,
// a file given with --state is shown instead, and a file that does not read is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/x11/page_fixture.h"
#include "tools/zoda_demo/kit_panels_page.h"

namespace kit_panels_page_test {

namespace page = zoda_demo::kit_panels_page;
using kit_x11_test::hex;
using kit_x11_test::near;
using kit_x11_test::PageTest;
using kit_x11_test::refused_options;
using kit_x11_test::Spot;
using kit_x11_test::TempFolder;

constexpr uint32_t kBorder = 0xe5e5e5;  // the default theme's
constexpr uint32_t kRing = 0xa3a3a3;
constexpr uint32_t kEditor = page::panel_colour("editor");
constexpr uint32_t kPreview = page::panel_colour("preview");
static_assert(kEditor != kPreview);

// The default layout's centre as the writer writes it: what the page prints as it starts.
constexpr std::string_view kCentre =
    R"({"panel_name":"StackPanel","children":[{"panel_name":"TabPanel","children":[)"
    R"({"panel_name":"editor","children":[],"info":{"panel":{"page":1}}},)"
    R"({"panel_name":"editor","children":[],"info":{"panel":{"page":2}}}],"info":{"tabs":{"active_index":1}}},)"
    R"({"panel_name":"TabPanel","children":[{"panel_name":"preview","children":[],"info":{"panel":null}}],)"
    R"("info":{"tabs":{"active_index":0}}}],"info":{"stack":{"sizes":[640.0,0.0],"axis":0}}})";

// Probes halfway down, away from the panels' labels.
constexpr int kMiddle = int(page::kPageHeight) / 2;

class KitPanelsPage : public PageTest {
 protected:
  KitPanelsPage() : PageTest("kit-panels") {}
  bool start(const std::vector<std::string>& args = {}) {
    std::vector<std::string> all = {"--print-events"};
    all.insert(all.end(), args.begin(), args.end());
    return PageTest::start(all);
  }
};

TEST_F(KitPanelsPage, TheSavedLayoutShowsItsFixedGroup640WideAndPrintsItsCentreBack) {
  ASSERT_TRUE(start());
  EXPECT_TRUE(printed(std::string(kCentre)).has_value()) << "the saved centre was not printed";
  // The second editor is the active tab; the free group takes the rest.
  for (Spot s : {Spot{4, kMiddle}, Spot{630, kMiddle}}) EXPECT_TRUE(shows(s, kEditor)) << s.x << ": " << hex(at(s));
  for (Spot s : {Spot{650, kMiddle}, Spot{995, kMiddle}}) EXPECT_TRUE(shows(s, kPreview)) << s.x << ": " << hex(at(s));
  EXPECT_TRUE(shows({640, kMiddle}, kBorder)) << "no boundary line: " << hex(at({640, kMiddle}));
}

TEST_F(KitPanelsPage, DraggingTheBoundaryTo500MovesItThereAndPrintsTheSizes) {
  ASSERT_TRUE(start());
  const Spot line{640, kMiddle};
  ASSERT_TRUE(shows(line, kBorder)) << hex(at(line));
  x11.input.move_to(line.x, line.y);
  x11.input.button(1, true);
  EXPECT_TRUE(shows(line, kRing)) << "pressed: " << hex(at(line));
  for (int x = 620; x >= 500; x -= 20) x11.input.move_to(x, kMiddle);
  x11.input.button(1, false);

  EXPECT_TRUE(printed("[500.0,500.0]").has_value()) << "no sizes after the drag";
  EXPECT_TRUE(shows({490, kMiddle}, kEditor)) << hex(at({490, kMiddle}));
  EXPECT_TRUE(shows({510, kMiddle}, kPreview)) << hex(at({510, kMiddle}));
  // The line went with the boundary and is back to `border` once released.
  EXPECT_TRUE(shows({500, kMiddle}, kBorder)) << hex(at({500, kMiddle}));
  EXPECT_TRUE(shows({640, kMiddle}, kPreview)) << hex(at({640, kMiddle}));
}

TEST_F(KitPanelsPage, AStateFileIsShownInsteadWithItsAxisAndSizes) {
  // Stacked: "top" fixed 200 px high, "bottom" free; "top" saves its data back in its own key order.
  const std::string centre =
      R"({"panel_name":"StackPanel","children":[)"
      R"({"panel_name":"TabPanel","children":[{"panel_name":"top","children":[],"info":{"panel":{"b":1,"a":2}}}],)"
      R"("info":{"tabs":{"active_index":0}}},)"
      R"({"panel_name":"TabPanel","children":[{"panel_name":"bottom","children":[],"info":{"panel":null}}],)"
      R"("info":{"tabs":{"active_index":0}}}],"info":{"stack":{"sizes":[200.0,0.0],"axis":1}}})";
  TempFolder folder("kit-panels");
  ASSERT_TRUE(start({"--state", folder.write("layout.json", R"({"version":null,"center":)" + centre + "}")}));
  EXPECT_TRUE(printed(centre).has_value()) << "the file's centre was not printed back";
  EXPECT_TRUE(shows({500, 190}, page::panel_colour("top"))) << hex(at({500, 190}));
  EXPECT_TRUE(shows({500, 210}, page::panel_colour("bottom"))) << hex(at({500, 210}));
  EXPECT_TRUE(shows({500, 200}, kBorder)) << hex(at({500, 200}));
}

TEST(KitPanelsPageOptions, AStateFileThatDoesNotReadIsRefusedNamingWhatIsWrong) {
  TempFolder folder("kit-panels");
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // after "zoda-demo: <file>: "
  };
  const std::vector<Case> cases = {
      {"no centre", R"({"version":1})", "missing field `center` at line 1 column 13"},
      {"a centre dock", R"({"version":1,"center":{"panel_name":"StackPanel","children":[],)"
                        R"("info":{"stack":{"sizes":[],"axis":0}}},"left_dock":{"panel":{"panel_name":"TabPanel",)"
                        R"("children":[],"info":{"tabs":{"active_index":0}}},"placement":"center","size":1,"open":true}})",
       "invalid value: dock placement `center`, expected `left`, `bottom` or `right` at line 1 column 219"},
      {"a fractional axis", R"({"center":{"panel_name":"StackPanel","children":[],)"
                            R"("info":{"stack":{"sizes":[],"axis":1.0}}}})",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 89"},
      {"not JSON", "{", "EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.write("bad.json", c.text);
    EXPECT_EQ(refused_options({"--page", "kit-panels", "--state", file}), "zoda-demo: " + file + ": " + c.error);
  }
  const std::string missing = (folder.path / "missing.json").string();
  EXPECT_EQ(refused_options({"--page", "kit-panels", "--state", missing}),
            "zoda-demo: " + missing + ": No such file or directory");
  EXPECT_EQ(refused_options({"--page", "kit-scroll", "--state", missing}),
            "zoda-demo: --state is for the kit-panels and kit-dock pages");
}

}  // namespace kit_panels_page_test
