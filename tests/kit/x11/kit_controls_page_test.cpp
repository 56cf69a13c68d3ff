// zoda-demo's "kit-controls" page in a real window under a private Xvfb, driven with XTest and
// read back from the screen: a click on the check box reports true and fills its box with
// `primary`, Tab rings the focusable controls in their order and skips the disabled ones, Down on
// the focused select shows its list and Escape hides it, a press at a quarter of the slider's
// track reports 25 and one release once the button goes up, and the range's start dragged past
// its end stops there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/kit/x11/page_fixture.h"

namespace kit_controls_page_test {

using kit_x11_test::hex;
using kit_x11_test::near;
using kit_x11_test::PageTest;
using kit_x11_test::Spot;
using zoda_linux_test::within_seconds;

// Xvfb's keymap: the keycodes of Escape, Tab and Down.
constexpr unsigned kEscape = 9, kTab = 23, kDown = 116;

// The default theme's colours.
constexpr uint32_t kBackground = 0xffffff;
constexpr uint32_t kPrimary = 0x171717;
constexpr uint32_t kRing = 0xa3a3a3;
constexpr uint32_t kAccent = 0xf5f5f5;

constexpr Spot kSubscribeBox{33, 91};
constexpr Spot kSaveButton{72, 40};
constexpr Spot kHighlightedOption{180, 354};  // the first option, highlighted, right of its text
constexpr int kTrackLeft = 24, kTrackWidth = 200, kVolumeY = 390, kPriceY = 440;

// A focusable control and a point of its left ring edge, in Tab order.
struct Stop {
  const char* name;
  Spot ring;
};
constexpr Stop kStops[] = {
    {"save", {24, 40}},     {"bold", {240, 40}},     {"italic", {284, 40}},   {"underline", {320, 40}},
    {"docs", {372, 40}},    {"subscribe", {22, 91}}, {"wifi", {22, 132}},     {"small", {22, 170}},
    {"medium", {122, 170}}, {"fruit", {24, 316}},    {"details", {520, 394}}, {"page 1", {520, 476}},
    {"page 2", {556, 476}}, {"page 3", {592, 476}},  {"page 10", {656, 476}},
};
// The disabled controls' left edges: Tab never rings them.
constexpr Spot kDisabled[] = {{132, 40}, {158, 91}, {158, 132}, {222, 170}};

class KitControlsPage : public PageTest {
 protected:
  KitControlsPage() : PageTest("kit-controls") {}

  // Presses Tab until the stop at `index` is ringed.
  bool tab_to(size_t index) {
    for (size_t i = 0; i <= index; ++i) {
      key(kTab);
      if (!shows(kStops[i].ring, kRing)) return false;
    }
    return true;
  }
  // The lines printed so far that start with `prefix`.
  std::vector<std::string> lines_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : demo.lines(0))
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
};

TEST_F(KitControlsPage, AClickOnTheCheckBoxReportsTrueAndFillsItsBoxWithPrimary) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(shows(kSubscribeBox, kBackground)) << hex(at(kSubscribeBox));
  press(kSubscribeBox);
  EXPECT_TRUE(printed(R"({"checkbox":true})"));
  EXPECT_TRUE(shows(kSubscribeBox, kPrimary)) << hex(at(kSubscribeBox));
  press(kSubscribeBox);
  EXPECT_TRUE(printed(R"({"checkbox":false})"));
  EXPECT_TRUE(shows(kSubscribeBox, kBackground)) << hex(at(kSubscribeBox));
}

TEST_F(KitControlsPage, TabRingsTheFocusableControlsInOrderAndSkipsTheDisabledOnes) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(shows(kSaveButton, kPrimary));
  for (size_t i = 0; i < std::size(kStops); ++i) {
    key(kTab);
    ASSERT_TRUE(shows(kStops[i].ring, kRing)) << kStops[i].name << " shows " << hex(at(kStops[i].ring));
    if (i > 0) {
      const Spot before = kStops[i - 1].ring;
      EXPECT_FALSE(near(at(before).value_or(0), kRing)) << kStops[i - 1].name << " kept its ring";
    }
    for (Spot spot : kDisabled) EXPECT_FALSE(near(at(spot).value_or(0), kRing)) << "a disabled control is ringed";
  }
  // Round again to the first.
  key(kTab);
  EXPECT_TRUE(shows(kStops[0].ring, kRing)) << hex(at(kStops[0].ring));
}

TEST_F(KitControlsPage, DownOnTheFocusedSelectShowsItsListAndEscapeHidesIt) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(tab_to(9)) << "the select was not reached";
  ASSERT_TRUE(near(at(kHighlightedOption).value_or(0), kBackground)) << hex(at(kHighlightedOption));
  key(kDown);
  std::optional<size_t> opened = printed(R"({"select":{"open":true}})");
  ASSERT_TRUE(opened);
  EXPECT_TRUE(shows(kHighlightedOption, kAccent)) << hex(at(kHighlightedOption));
  key(kEscape);
  EXPECT_TRUE(printed(R"({"select":{"open":false}})", *opened));
  EXPECT_TRUE(shows(kHighlightedOption, kBackground)) << hex(at(kHighlightedOption));
  // The keyboard is back on the trigger.
  EXPECT_TRUE(shows(kStops[9].ring, kRing)) << hex(at(kStops[9].ring));
}

TEST_F(KitControlsPage, APressAtAQuarterOfTheTrackReports25AndOneReleaseOnceTheButtonGoesUp) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(shows(kSaveButton, kPrimary));
  x11.input.move_to(kTrackLeft + kTrackWidth / 4, kVolumeY);
  x11.input.button(1, true);
  ASSERT_TRUE(printed(R"({"slider":{"change":25}})"));
  EXPECT_TRUE(lines_starting(R"({"slider":{"release")").empty()) << "released while the button is down";
  x11.input.button(1, false);
  EXPECT_TRUE(printed(R"({"slider":{"release":25}})"));
  // Whatever comes later, the release came once: a click elsewhere is the next thing printed.
  press(kSaveButton);
  ASSERT_TRUE(printed(R"({"button":"save"})"));
  EXPECT_EQ(lines_starting(R"({"slider":{"release")").size(), 1u);
}

TEST_F(KitControlsPage, TheRangesStartDraggedPastItsEndStopsThere) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(shows(kSaveButton, kPrimary));
  // The start thumb shows at 20 %, the end at 80 %.
  const int start_x = kTrackLeft + kTrackWidth / 5;
  x11.input.move_to(start_x, kPriceY);
  x11.input.button(1, true);
  for (int x = start_x + 20; x <= kTrackLeft + kTrackWidth + 40; x += 20) x11.input.move_to(x, kPriceY);
  x11.input.button(1, false);
  EXPECT_TRUE(printed(R"({"range":{"release":[80,80]}})"));
  const std::vector<std::string> changes = lines_starting(R"({"range":{"change")");
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), R"({"range":{"change":[80,80]}})");
  for (const std::string& line : changes) {
    float from = 0, to = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), R"({"range":{"change":[%f,%f]}})", &from, &to), 2) << line;
    EXPECT_LE(from, to) << line;
  }
}

}  // namespace kit_controls_page_test
