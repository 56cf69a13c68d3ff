/*
 * Checks the frame time overlay from its text down to the quads it paints. record feeds a history
 * of the last 1,000 durations and a running frame count, set_mode picks which lines are built from
 * them, and paint turns those lines into one panel quad followed by quads for the lit pixels of
 * the glyphs. Recording works in every mode, including off, so a test may record first and choose
 * the mode later.
 */
#include "zoda/window/frame/debug_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zoda/scene/scene.h"

namespace {

using zoda::Bounds;
using zoda::Duration;
using zoda::Pixels;
using zoda::ScaledPixels;
using zoda::Size;
using zoda::window::DebugFrameOverlay;
using zoda::window::DebugOverlayMode;
using zoda::window::debug_overlay::frame_time_text;

// The cast drops any fraction of a nanosecond. Expected and recorded values both go through here,
// so they compare equal exactly.
Duration ms(double value) { return Duration::nanoseconds(static_cast<int64_t>(value * 1e6)); }

// Strips the unit types so that expected rectangles can be written as bare device pixel numbers.
Bounds<float> plain(const Bounds<ScaledPixels>& b) {
  return {{b.origin.x.value, b.origin.y.value}, {b.size.width.value, b.size.height.value}};
}

TEST(DebugOverlay, FrameTimesReadAsMillisecondsInAFieldOfFive) {
  struct Case {
    std::optional<Duration> duration;
    const char* text;
  };
  // The number is right-aligned in five characters with one decimal, so 16.66 reads as 16.7. A
  // longer number widens the text instead of being cut, as 2000.5 does with six characters.
  for (const Case& c : std::vector<Case>{{ms(3.24), "  3.2 MS"},
                                         {ms(16.66), " 16.7 MS"},
                                         {ms(0), "  0.0 MS"},
                                         {Duration::seconds(2) + ms(0.5), "2000.5 MS"},
                                         {std::nullopt, "   -- MS"}}) {
    EXPECT_EQ(frame_time_text(c.duration), c.text);
  }
}

TEST(DebugOverlay, LinesPerModeAndHistory) {
  DebugFrameOverlay overlay;
  EXPECT_TRUE(overlay.lines().empty()) << "off at creation";

  overlay.set_mode(DebugOverlayMode::Full);
  EXPECT_EQ(overlay.lines(),
            (std::vector<std::string>{"CUR    -- MS", "1%     -- MS", "10%    -- MS", "MAX    -- MS", "FRAMES 0"}));
  overlay.set_mode(DebugOverlayMode::Compact);
  EXPECT_EQ(overlay.lines(), std::vector<std::string>{"   -- MS"});

  // Recorded in compact mode, yet the full mode below shows it: switching modes keeps the history.
  // With a single sample, all four time lines give the same value.
  overlay.record(ms(4.5));
  EXPECT_EQ(overlay.lines(), std::vector<std::string>{"  4.5 MS"});
  overlay.set_mode(DebugOverlayMode::Full);
  EXPECT_EQ(overlay.lines(),
            (std::vector<std::string>{"CUR   4.5 MS", "1%    4.5 MS", "10%   4.5 MS", "MAX   4.5 MS", "FRAMES 1"}));
}

TEST(DebugOverlay, TheRingKeepsTheLastThousandAndPercentilesReadTheSortedCopy) {
  DebugFrameOverlay overlay;
  overlay.set_mode(DebugOverlayMode::Full);
  std::vector<int> values(1000);
  // The values 1 to 1000 make sorted index n hold n + 1 ms, which gives the percentile lines below
  // their numbers.
  for (int i = 0; i < 1000; ++i) values[static_cast<size_t>(i)] = i + 1;
  std::shuffle(values.begin(), values.end(), std::mt19937(7));
  overlay.record(ms(5000));  // the 1,001st draw pushes this one out
  for (int v : values) overlay.record(ms(v));

  std::vector<Duration> history = overlay.frame_time_history();
  ASSERT_EQ(history.size(), 1000u);
  // The history runs from oldest to newest in recording order; sorting for the percentiles must
  // not disturb it.
  EXPECT_EQ(history.front(), ms(values.front()));
  EXPECT_EQ(history.back(), ms(values.back()));
  // The count goes on past the capacity of the ring.
  EXPECT_EQ(overlay.frames_drawn(), 1001u);

  std::vector<std::string> lines = overlay.lines();
  EXPECT_EQ(lines[0], "CUR " + frame_time_text(ms(values.back())));
  EXPECT_EQ(lines[1], "1%  990.0 MS");  // sorted index 989
  EXPECT_EQ(lines[2], "10% 900.0 MS");  // sorted index 899
  EXPECT_EQ(lines[3], "MAX 1000.0 MS");
  EXPECT_EQ(lines[4], "FRAMES 1001");
}

TEST(DebugOverlay, FrameCountTurnsToLotsAtOneHundredThousand) {
  DebugFrameOverlay overlay;
  overlay.set_mode(DebugOverlayMode::Full);
  for (int i = 0; i < 99'999; ++i) overlay.record(ms(1));
  EXPECT_EQ(overlay.lines().back(), "FRAMES 99999");
  overlay.record(ms(1));
  EXPECT_EQ(overlay.lines().back(), "FRAMES LOTS");
  EXPECT_EQ(overlay.frame_time_history().size(), 1000u);
}

TEST(DebugOverlay, PaintsThePanelThenOneQuadPerGlyphRun) {
  DebugFrameOverlay overlay;
  zoda::scene::Scene off;
  // Recorded while the overlay is off; the compact paint below shows this sample.
  overlay.record(ms(8));
  overlay.paint(Size<Pixels>{Pixels{300}, Pixels{200}}, 1.0f, off);
  EXPECT_EQ(off.quads().size(), 0u) << "nothing while off";

  overlay.set_mode(DebugOverlayMode::Compact);  // "  8.0 MS"
  zoda::scene::Scene scene;
  overlay.paint(Size<Pixels>{Pixels{300}, Pixels{200}}, 1.0f, scene);
  std::span<const zoda::scene::Quad> quads = scene.quads();
  // Unit 2 at scale 1: 8 characters make a 104 x 26 panel 8 px from the right edge and the top.
  ASSERT_FALSE(quads.empty());
  // The width is (6 * 8 + 4) * 2 = 104 and the height (9 + 4) * 2 = 26, so the left edge is 300 -
  // 104 - 8 = 188.
  EXPECT_EQ(plain(quads[0].bounds), (Bounds<float>{{188, 8}, {104, 26}}));
  EXPECT_EQ(quads[0].background.solid, zoda::hsla(0, 0, 0, 0.6666667f));
  EXPECT_EQ(plain(quads[0].content_mask.bounds), (Bounds<float>{{0, 0}, {300, 200}}));

  // '8' is the third character: its corner is (188 + 2 * 14, 8 + 2 * 2); rows 0E 11 11 0E ...
  EXPECT_EQ(plain(quads[1].bounds), (Bounds<float>{{218, 12}, {6, 2}}));  // .###.
  EXPECT_EQ(plain(quads[2].bounds), (Bounds<float>{{216, 14}, {2, 2}}));  // #...#, left run
  EXPECT_EQ(plain(quads[3].bounds), (Bounds<float>{{224, 14}, {2, 2}}));  // right run
  EXPECT_EQ(quads[1].background.solid, zoda::hsla(0.33333334f, 1.0000001f, 0.6f, 1.0f));

  // Runs of "8.0MS" by row: 8 = 1+2+2+1+2+2+1, '.' = 1+1, 0 = 1+2+2+3+2+2+1, M = 2+2+3+3+2+2+2,
  // S = 1+1+1+1+1+1+1; blanks draw nothing.
  EXPECT_EQ(quads.size(), 1u + 11 + 2 + 13 + 16 + 7);
}

TEST(DebugOverlay, TheUnitIsTwiceTheScaleButAtLeastOneDevicePixel) {
  struct Case {
    float scale;
    // The panel in device pixels, with a margin of four units. At scale 2 the unit is 4: 76 * 4 =
    // 304 wide, starting at 800 - 304 - 16 = 480. At scale 0.25 the unit would be 0.5 and is
    // raised to 1, so the margin is 4 as well.
    Bounds<float> panel;
  };
  // Five lines, the longest ("CUR   1.0 MS") 12 characters: 6 * 12 + 4 units wide, 9 * 5 + 4 high.
  for (const Case& c : std::vector<Case>{{1.0f, {{400 - 152 - 8, 8}, {152, 98}}},
                                         {2.0f, {{800 - 304 - 16, 16}, {304, 196}}},
                                         {0.25f, {{100 - 76 - 4, 4}, {76, 49}}}}) {
    DebugFrameOverlay overlay;
    overlay.set_mode(DebugOverlayMode::Full);
    // Enough frames to turn the last line into "FRAMES LOTS" with 11 characters. A printed 100000
    // would make it 13 and widen the panel.
    for (int i = 0; i < 100'000; ++i) overlay.record(ms(1));
    zoda::scene::Scene scene;
    overlay.paint(Size<Pixels>{Pixels{400}, Pixels{300}}, c.scale, scene);
    ASSERT_FALSE(scene.quads().empty());
    EXPECT_EQ(plain(scene.quads()[0].bounds), c.panel) << "scale " << c.scale;
  }
}

}  // namespace
