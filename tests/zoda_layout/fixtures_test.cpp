/*
 * Checks a layout engine against boxes recorded from a browser, then checks the fixture runner
 * itself. The parameterised test gives each path from the fixture folder to `check_file`, so every
 * fixture passes or fails under its own name. The remaining tests feed hand-written JSON through
 * `check_text` and `check_folder`, and style text through `parse_style`, to pin the exact error
 * texts and parsed values.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "zoda_layout/fixture.h"

namespace {

namespace fixture = zoda_layout::fixture;

class Fixture : public testing::TestWithParam<std::string> {};

TEST_P(Fixture, MatchesTheBrowser) {
  auto r = fixture::check_file(GetParam());
  EXPECT_TRUE(r.passed) << r.message;
  // A fixture that compared no boxes would pass without proving anything.
  EXPECT_GT(r.boxes, 0u);
}

// The file stem becomes the test's name, so stems must be unique and hold only letters, digits and
// underscores, or gtest rejects them.
INSTANTIATE_TEST_SUITE_P(Browser, Fixture, testing::ValuesIn(fixture::list(ZODA_LAYOUT_FIXTURES)),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return std::filesystem::path(info.param).stem().string();
                         });

// Without this floor, a folder that lost most of its fixtures would only run fewer tests and still
// pass.
TEST(FixtureFolder, HoldsFixtures) { EXPECT_GE(fixture::list(ZODA_LAYOUT_FIXTURES).size(), 100u); }

TEST(FixtureFiles, MalformedFilesAreNamedAndTheRunnerGoesOn) {
  struct Case {
    const char* name;
    const char* text;
    // Only the start of the expected message; the parser's wording may go on after it.
    const char* message;
  };
  const Case cases[] = {
      {"broken", "{\"viewport\": ", "broken.json: EOF while parsing a value at line 1 column 13"},
      {"no_root", "{\"viewport\": {\"width\": 10, \"height\": 10}}", "no_root.json: needs `viewport`"},
      {"bad_style",
       R"({"viewport": {"width": 10, "height": 10}, "root": {"style": "float: left", "x": 0, "y": 0, "width": 1, "height": 1, "children": []}})",
       "bad_style.json: root: unsupported declaration `float: left`"},
      {"bad_child",
       R"({"viewport": {"width": 10, "height": 10}, "root": {"style": "", "x": 0, "y": 0, "width": 1, "height": 1, "children": [{"style": ""}]}})",
       "bad_child.json: root/0: missing number `x`"},
  };
  // The pid keeps test processes running at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("zoda_layout_fixtures_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    auto r = fixture::check_text(c.name, c.text);
    EXPECT_FALSE(r.passed);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // `check_folder` reads it.
    std::ofstream(dir / (std::string(c.name) + ".json")) << c.text;
  }
  std::ofstream(dir / "z_good.json")
      << R"({"viewport": {"width": 100, "height": 100}, "root": {"style": "display: flex; height: 10px", "x": 0, "y": 0, "width": 100, "height": 10, "children": [{"style": "flex-grow: 1", "x": 0, "y": 0, "width": 100, "height": 10, "children": []}]}})";
  std::string report;
  // The result counts failures: four malformed files out of five.
  EXPECT_EQ(fixture::check_folder(dir.string(), report), 4u);
  EXPECT_NE(report.find("z_good pass\n"), std::string::npos) << report;
  EXPECT_NE(report.find("broken fail: broken.json: EOF while parsing"), std::string::npos) << report;
  EXPECT_NE(report.find("1 of 5 fixtures pass\n"), std::string::npos) << report;
  // Removing the folder first guarantees that `gone.json` is missing.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(fixture::check_file((dir / "gone.json").string()).message, (dir / "gone.json").string() + ": cannot be read");
}

TEST(FixtureFiles, AMismatchNamesTheBoxAndEdge) {
  auto r = fixture::check_text(
      "off", R"({"viewport": {"width": 100, "height": 100}, "root": {"style": "display: flex; height: 10px", "x": 0, "y": 0, "width": 100, "height": 10, "children": [{"style": "width: 20px", "x": 0, "y": 0, "width": 20.5, "height": 10, "children": []}]}})");
  EXPECT_FALSE(r.passed);
  // The recorded right edge is 0 + 20.5, while `width: 20px` gives 20; `root/0` is the root's
  // first child.
  EXPECT_EQ(r.message, "root/0 right: got 20, browser 20.5");
}

TEST(FixtureStyles, DeclarationsReachTheEngineStyle) {
  using namespace zoda_layout;
  Style s;
  ASSERT_EQ(fixture::parse_style("display: grid; grid-template-columns: repeat(3, minmax(min-content, 1fr)); "
                                 "grid-row: span 2 / -1; margin: 1px auto 5%; flex: 2 0 10px; gap: 4px 6px; "
                                 "align-self: baseline; justify-content: normal; aspect-ratio: 4 / 2; overflow: hidden scroll",
                                 s),
            "");
  EXPECT_EQ(s.display, Display::Grid);
  EXPECT_EQ(s.grid_template_columns.count, 3);
  EXPECT_EQ(s.grid_template_columns.track.min_kind, TrackSize::Kind::MinContent);
  EXPECT_EQ(s.grid_template_columns.track.max_kind, TrackSize::Kind::Fr);
  EXPECT_EQ(s.grid_row_start, GridLine::spanning(2));
  EXPECT_EQ(s.grid_row_end, GridLine::at(-1));
  // Three margin values mean top, both sides, bottom: 1px, auto, 5%.
  EXPECT_EQ(s.margin.top, Length::points(1));
  EXPECT_EQ(s.margin.right, Length::auto_());
  EXPECT_EQ(s.margin.bottom, Length::percent(0.05f));
  EXPECT_EQ(s.margin.left, Length::auto_());
  EXPECT_EQ(s.flex_grow, 2);
  EXPECT_EQ(s.flex_shrink, 0);
  EXPECT_EQ(s.flex_basis, Length::points(10));
  // The first `gap` value lies between rows, hence the height; the second lies between columns.
  EXPECT_EQ(s.gap.height, Length::points(4));
  EXPECT_EQ(s.gap.width, Length::points(6));
  EXPECT_EQ(s.align_self, AlignItems::Baseline);
  // `normal` leaves the alignment unset.
  EXPECT_FALSE(s.justify_content);
  EXPECT_EQ(s.aspect_ratio, 2.0f);
  EXPECT_EQ(s.overflow_x, Overflow::Hidden);
  EXPECT_EQ(s.overflow_y, Overflow::Scroll);
  EXPECT_EQ(fixture::parse_style("width 10px", s), "declaration without a colon: `width 10px`");
  EXPECT_EQ(fixture::parse_style("width: 10em", s), "unsupported declaration `width: 10em`");
}

}  // namespace
