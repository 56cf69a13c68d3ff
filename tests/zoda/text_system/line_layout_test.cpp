/*
 * Checks that the line layout cache reuses shaped lines across frames and finds the right wrap
 * points and glyph cells. Reuse shows in two ways: the returned pointers are equal, and the
 * platform's layout count stands still. A layout belongs to the frame that asked for it, becomes
 * part of the previous frame at finish_frame, and is dropped at the next finish_frame unless a
 * lookup or reuse_layouts moved it forward. Marks record positions in the current frame's lists,
 * for replaying or rolling back a range.
 */
#include <gtest/gtest.h>

#include "fixture.h"
#include "zoda/text_system/font_generation.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_text_system_test {

using zoda::platform::text_system::FontMetrics;
using zoda::platform::text_system::GlyphRenderParams;
using zoda::platform::text_system::RasterizedGlyph;
using zoda::platform::text_system::TextRenderingMode;

// The order of the members matters: cache and mono are both built from f. The cache shares the
// text system's font generation object, which is how add_fonts reaches it.
struct Cache : ::testing::Test {
  Fonts f;
  LineLayoutCache cache{f.platform, f.text_system->font_generation()};
  FontId mono = f.text_system->resolve_font(font("Mono"));

  std::shared_ptr<const LineLayout> line(std::string_view text, std::optional<Pixels> force = std::nullopt) {
    FontRun r{text.size(), mono};
    return cache.layout_line(text, px(20), std::span(&r, 1), force);
  }
  std::shared_ptr<const WrappedLineLayout> wrapped(std::string_view text, std::optional<Pixels> width,
                                                   std::optional<size_t> limit = std::nullopt) {
    FontRun r{text.size(), mono};
    return cache.layout_wrapped_line(SharedString(text), px(20), std::span(&r, 1), width, limit);
  }
  int shapings() const { return f.platform->layout_line_calls; }
};

TEST_F(Cache, ShapesOncePerFrameAndMovesLinesForward) {
  int before = shapings();
  auto first = line("hello");
  EXPECT_EQ(line("hello"), first);
  EXPECT_EQ(shapings(), before + 1);
  EXPECT_EQ(cache.current_mark().lines, 1u);
  cache.finish_frame();
  EXPECT_EQ(line("hello"), first);  // moved, not reshaped
  EXPECT_EQ(shapings(), before + 1);
  cache.finish_frame();
  cache.finish_frame();  // a frame without it
  // Holding first keeps the old layout allocated, so a newly shaped one cannot land at the same
  // address and compare equal by chance.
  EXPECT_NE(line("hello"), first);
  EXPECT_EQ(shapings(), before + 2);
}

TEST_F(Cache, WidthsAndLimitsMakeDistinctEntries) {
  auto plain = line("abcdef");
  auto forced = line("abcdef", px(12));
  EXPECT_NE(plain, forced);
  // Letters are 10 wide here, so the second would start at 10, two pixels short of its cell start
  // at 12, and is moved.
  EXPECT_EQ(forced->runs[0].glyphs[1].position.x, px(12));
  auto narrow = wrapped("aaaa aaaa aaaa aaaa", px(50));
  auto wide = wrapped("aaaa aaaa aaaa aaaa", px(100));
  EXPECT_NE(narrow, wide);
  // A line first laid out with a limit is not handed to a caller that asked for none.
  auto limited = wrapped("aaaa aaaa aaaa aaaa", px(50), 2);
  EXPECT_EQ(limited->wrap_boundaries.size(), 1u);
  EXPECT_EQ(wrapped("aaaa aaaa aaaa aaaa", px(50))->wrap_boundaries.size(), 3u);
  EXPECT_EQ(wrapped("aaaa aaaa aaaa aaaa", px(50), 2), limited);
}

TEST_F(Cache, AWrappedMissFillsTheSingleLineListFirst) {
  LineLayoutMark before = cache.current_mark();
  auto layout = wrapped("fresh words", px(1000));
  LineLayoutMark after = cache.current_mark();
  EXPECT_EQ(after.lines, before.lines + 1);
  EXPECT_EQ(after.wrapped_lines, before.wrapped_lines + 1);
  int calls = shapings();
  EXPECT_EQ(line("fresh words"), layout->unwrapped_layout);
  EXPECT_EQ(shapings(), calls);
}

TEST_F(Cache, WrapPoints) {
  struct Case {
    std::string text;
    std::optional<Pixels> width;
    std::optional<size_t> limit;
    std::vector<size_t> glyphs;  // glyph index of each wrap point (one run)
  };
  // At 20 px a letter is 10 wide. In the first case "abc d" takes 50 of 55 and e would reach 60,
  // so the row breaks back after the space, at glyph 4. Without a space the break falls at the
  // glyph that overflows: 3, then 6. The limit counts rows, so 2 allows one wrap, and 0 acts like
  // 1.
  const Case cases[] = {
      {"abc def", px(55), std::nullopt, {4}},  // the space stays on the first row
      {"aaaaaaa", px(30), std::nullopt, {3, 6}},
      {"aaaa aaaa aaaa", px(50), std::nullopt, {5, 10}},
      {"aaaa aaaa aaaa", px(50), 0, {}},
      {"aaaa aaaa aaaa", px(50), 1, {}},
      {"aaaa aaaa aaaa", px(50), 2, {5}},
      {"aaaa aaaa aaaa", std::nullopt, std::nullopt, {}},
      {"ab cd\nef", px(45), std::nullopt, {3}},
      {"a", px(1), std::nullopt, {}},  // the first glyph of a row is never a wrap point
  };
  for (const Case& c : cases) {
    auto layout = wrapped(c.text, c.width, c.limit);
    std::vector<size_t> glyphs;
    for (WrapPoint p : layout->wrap_boundaries) {
      EXPECT_EQ(p.run_ix, 0u);
      glyphs.push_back(p.glyph_ix);
    }
    EXPECT_EQ(glyphs, c.glyphs) << c.text;
  }
}

// A platform that shapes every line into glyphs at given positions, one per byte.
class PositionedPlatform final : public PlatformTextSystem {
 public:
  explicit PositionedPlatform(std::vector<float> xs) : xs_(std::move(xs)) {}
  Result<void> add_fonts(std::vector<FontData>) override { return {}; }
  std::vector<std::string> all_font_names() override { return {}; }
  Result<FontId> font_id(const Font&) override { return FontId{0}; }
  FontMetrics font_metrics(FontId) override { return {}; }
  std::optional<GlyphId> glyph_for_char(FontId, char32_t c) override { return GlyphId{uint32_t(c)}; }
  Result<Bounds<float>> typographic_bounds(FontId, GlyphId) override { return Bounds<float>{}; }
  Result<Size<float>> advance(FontId, GlyphId) override { return Size<float>{}; }
  Result<Bounds<DevicePixels>> glyph_raster_bounds(const GlyphRenderParams&) override { return Bounds<DevicePixels>{}; }
  Result<RasterizedGlyph> rasterize_glyph(const GlyphRenderParams&, Bounds<DevicePixels>) override {
    return RasterizedGlyph{};
  }
  TextRenderingMode recommended_rendering_mode() override { return TextRenderingMode::Grayscale; }
  uint32_t glyph_dilation_for_color(zoda::Hsla) override { return 0; }
  // Glyph i stands for byte i, so the text needs as many bytes as xs_ has positions, and xs_ must
  // not be empty because its last element is read.
  LineLayout layout_line(std::string_view text, Pixels size, std::span<const FontRun>) override {
    LineLayout layout{size, px(xs_.back() + 10), px(16), px(4), {{FontId{0}, {}}}, text.size()};
    for (size_t i = 0; i < xs_.size(); ++i) layout.runs[0].glyphs.push_back({GlyphId{'a'}, {px(xs_[i]), px(0)}, i});
    return layout;
  }

 private:
  std::vector<float> xs_;
};

TEST(CacheGrid, SnapsCellStartsThatAreMoreThanAPixelOff) {
  struct Case {
    std::vector<float> shaped;
    std::vector<float> snapped;
  };
  // Cells are 10 wide. In the first case 9.5 is within a pixel of 10 and stays, 21.5 is 1.5 past
  // 20 and moves there, and 21.7 moves by the same 1.5 to 20.2, keeping its distance from the
  // glyph before it.
  const Case cases[] = {
      {{0, 9.5f, 21.5f, 21.7f}, {0, 9.5f, 20, 20.2f}},
      {{0, 11}, {0, 11}},  // exactly one pixel off: kept
      {{0, 11.5f}, {0, 10}},
  };
  for (const Case& c : cases) {
    // Each case needs a new cache: the last two ask for the same text, size and width, so a shared
    // one would return the earlier positions.
    LineLayoutCache cache(std::make_shared<PositionedPlatform>(c.shaped), std::make_shared<FontGeneration>());
    FontRun run{c.shaped.size(), FontId{0}};
    auto layout = cache.layout_line(std::string(c.shaped.size(), 'a'), px(16), std::span(&run, 1), px(10));
    for (size_t i = 0; i < c.snapped.size(); ++i)
      EXPECT_NEAR(layout->runs[0].glyphs[i].position.x.value, c.snapped[i], 1e-5) << i;
  }
}

TEST_F(Cache, NewFontsEmptyBothFramesAndOldMarksDoNothing) {
  LineLayoutMark start = cache.current_mark();
  auto first = line("kept");
  LineLayoutMark end = cache.current_mark();
  cache.finish_frame();
  ASSERT_TRUE(f.text_system->add_fonts({}));
  int calls = shapings();
  EXPECT_NE(line("kept"), first);
  EXPECT_EQ(shapings(), calls + 1);
  LineLayoutMark now = cache.current_mark();
  cache.reuse_layouts(start, end);
  // Both marks carry the old font generation. Had this truncation been applied, the list would be
  // back to no lines instead of the one just added.
  cache.truncate_layouts(start);
  EXPECT_EQ(cache.current_mark(), now);
}

TEST_F(Cache, RollbackThenRelayoutAppendsNothing) {
  LineLayoutMark mark = cache.current_mark();
  (void)line("rolled back");
  EXPECT_EQ(cache.current_mark().lines, mark.lines + 1);
  // Truncating shortens the list but leaves the layout in the current frame, so the second request
  // is a hit: no shaping and no new entry.
  cache.truncate_layouts(mark);
  EXPECT_EQ(cache.current_mark(), mark);
  int calls = shapings();
  (void)line("rolled back");
  EXPECT_EQ(cache.current_mark(), mark);
  EXPECT_EQ(shapings(), calls);
}

TEST_F(Cache, ReuseAppendsEveryKeyOfTheRange) {
  LineLayoutMark start = cache.current_mark();
  auto a = line("a line");
  auto b = line("b line");
  auto w = wrapped("c line", px(30));
  LineLayoutMark end = cache.current_mark();
  cache.finish_frame();
  EXPECT_EQ(line("a line"), a);  // moved earlier in the frame
  cache.reuse_layouts(start, end);
  LineLayoutMark now = cache.current_mark();
  // The range holds three lines, since the wrapped one brought its unwrapped line along. All three
  // are appended although the first was already moved: 1 + 3 = 4.
  EXPECT_EQ(now.lines, 1u + end.lines);
  EXPECT_EQ(now.wrapped_lines, 1u);
  int calls = shapings();
  EXPECT_EQ(line("b line"), b);
  EXPECT_EQ(wrapped("c line", px(30)), w);
  EXPECT_EQ(shapings(), calls);
  cache.finish_frame();
  // The mark uses the live font generation because one from an older generation would be ignored
  // instead of being checked against the previous frame.
  EXPECT_FATAL(cache.reuse_layouts(start, LineLayoutMark{start.font_generation, 99, 0}),
               "line layout marks outside the previous frame");
}

TEST_F(Cache, CarriedLinesLiveOnAndLinesLeftOutAreDropped) {
  LineLayoutMark start = cache.current_mark();
  auto carried = line("carried");
  auto wrapped_line = wrapped("carried wrapped", px(30));
  LineLayoutMark end = cache.current_mark();
  auto left = line("left out");
  for (int frame = 0; frame < 3; ++frame) {  // replayed frame after frame, never asked for
    cache.finish_frame();
    // Marks index the previous frame's lists, so end is taken again after each replay. start stays
    // usable because it was taken on empty lists, as each frame begins.
    cache.reuse_layouts(start, end);
    end = cache.current_mark();
  }
  int calls = shapings();
  EXPECT_EQ(line("carried"), carried);
  EXPECT_EQ(wrapped("carried wrapped", px(30)), wrapped_line);
  EXPECT_EQ(shapings(), calls);
  EXPECT_NE(line("left out"), left);
  EXPECT_EQ(shapings(), calls + 1);
}

}  // namespace zoda_text_system_test
