// Text elements in a headless window: plain strings and styled texts laid out in the window's text
// style, their runs (checked, from highlights, with family overrides on whole runs), the snapped
// line height, painting with alignment and background runs, the hit-testing queries of the kept
// layout, and the fatal texts of phases run out of order.
#include "zoda/elements/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "zoda/app/app.h"
#include "zoda/base/color.h"
#include "zoda/scene/scene.h"
#include "zoda/style/style.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"
#include "zoda_test/element_conformance.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_element_text_test {

using namespace zoda;
using Space = layout_engine::AvailableSpace;
using element::NoState;
using element::PlainText;
using element::TextLayout;
using zoda_test::ElementWindow;

// The test text system draws ASCII half an em wide: 8 px at the default 16 px font, whose line
// height (1.618 em, 25.9 px) snaps to 26 px.
constexpr float kAdvance = 8;
constexpr float kLineHeight = 26;
// Glyph sprites reach one device pixel beyond the glyph's own box.
constexpr float kLeft = 10 - 1;

const AvailableSize kUnbounded{Space::max_content(), Space::max_content()};

AvailableSize width_of(float width) { return {Space::definite(px(width)), Space::max_content()}; }

Hsla red() { return color::rgb(0xff0000).to_hsla(); }

TextRun run_of(size_t len, const char* family = ".VavSans") {
  TextRun run;
  run.len = len;
  run.font = text_system::font(SharedString(family));
  run.color = color::black();
  return run;
}

// Draws one element as the frame's root at `origin` inside the text style `style`, into an empty
// scene.
template <class MakeElement>
void draw(ElementWindow& w, MakeElement make, const style::TextStyleRefinement& style = {},
          Point<Pixels> origin = {px(10), px(20)}, AvailableSize available = kUnbounded) {
  w.frame([&](Window& window, App& app) {
    window.next_frame_scene().clear();
    window.with_text_style(&style, [&](Window& styled) {
      AnyElement element = make();
      (void)element.prepaint_as_root(origin, available, styled, app);
      element.paint(styled, app);
    });
  });
}

// Draws a styled text as above and answers its kept layout.
TextLayout draw_styled(ElementWindow& w, StyledText text, const style::TextStyleRefinement& style = {},
                       Point<Pixels> origin = {px(10), px(20)}, AvailableSize available = kUnbounded) {
  TextLayout kept = text.layout();
  draw(w, [&] { return element::into_any_element(std::move(text)); }, style, origin, available);
  return kept;
}

// The scene's glyph sprites as their left edges, in paint order.
std::vector<float> glyph_lefts(ElementWindow& w) {
  std::vector<float> lefts;
  (void)w.test_app().update([&](App& app) {
    return app.update_window(w.handle(), [&](AnyView, Window& window, App&) {
      for (const MonochromeSprite& sprite : window.next_frame_scene().monochrome_sprites())
        lefts.push_back(sprite.bounds.origin.x.value);
    });
  });
  return lefts;
}

std::vector<Quad> quads(ElementWindow& w) {
  std::vector<Quad> out;
  (void)w.test_app().update([&](App& app) {
    return app.update_window(w.handle(), [&](AnyView, Window& window, App&) {
      auto all = window.next_frame_scene().quads();
      out.assign(all.begin(), all.end());
    });
  });
  return out;
}

// The font of each glyph run of the first line, with the byte index it starts at.
std::vector<std::pair<size_t, FontId>> glyph_runs(const TextLayout& layout) {
  std::vector<std::pair<size_t, FontId>> out;
  for (const auto& run : layout.line_layouts().at(0)->unwrapped_layout->runs)
    out.emplace_back(run.glyphs.empty() ? 0 : run.glyphs.front().index, run.font_id);
  return out;
}

FontId font_id_of(ElementWindow& w, const char* family, FontWeight weight = FontWeight::normal()) {
  FontId id;
  (void)w.test_app().update([&](App& app) {
    Font font = text_system::font(SharedString(family));
    font.weight = weight;
    id = *app.text_system()->font_id(font);
  });
  return id;
}

TEST(TextElement, StringsLayOutInTheWindowsTextStyleAndPaintTheirGlyphs) {
  ElementWindow w;
  style::TextStyleRefinement mono;
  mono.font_family = SharedString(".VavMono");
  draw(w, [] { return element::into_any_element(SharedString("ab")); }, mono);
  EXPECT_EQ(glyph_lefts(w), (std::vector<float>{kLeft, kLeft + kAdvance}));

  // An owned string and a slice are copied into the element; both draw the same.
  std::string owned = "abc";
  draw(w, [&] { return element::into_any_element(std::string(owned)); });
  EXPECT_EQ(glyph_lefts(w).size(), 3u);
  draw(w, [&] { return element::into_any_element(std::string_view(owned).substr(1)); });
  EXPECT_EQ(glyph_lefts(w), (std::vector<float>{kLeft, kLeft + kAdvance}));

  // The request-layout state is the measured layout, prepainted at the element's bounds.
  w.frame([&](Window& window, App& app) {
    auto drawable = element::Drawable<PlainText>(PlainText{{}, SharedString("hello")});
    (void)drawable.layout_as_root(kUnbounded, window, app);
    drawable.prepaint(window, app);
    auto [layout, prepaint] = drawable.paint_and_take(window, app);
    EXPECT_EQ(layout.len(), 5u);
    EXPECT_EQ(layout.bounds().size, (Size<Pixels>{px(5 * kAdvance), px(kLineHeight)}));
  });
}

TEST(TextElement, StyledRunsMustFitTheText) {
  const std::string text = "ab\xC3\xA9" "cd";  // é at 2..4
  EXPECT_FATAL((void)StyledText(text).with_runs({run_of(5)}), "invalid text run");
  EXPECT_FATAL((void)StyledText(text).with_runs({run_of(3), run_of(3)}), "invalid text run");
  StyledText fine = StyledText(text).with_runs({run_of(0), run_of(4), run_of(0), run_of(2), run_of(0)});
  EXPECT_EQ(fine.text(), SharedString(text));
}

TEST(TextElement, HighlightsBecomeRunsOverTheWindowsStyle) {
  ElementWindow w;
  style::TextStyleRefinement sans;
  sans.font_family = SharedString(".VavSans");
  HighlightStyle in_red;
  in_red.color = red();
  HighlightStyle in_bold;
  in_bold.font_weight = FontWeight::bold();
  TextLayout kept =
      draw_styled(w, StyledText("0123456789").with_highlights({{{0, 3}, in_red}, {{5, 7}, in_bold}}), sans);

  // Runs of 3 (red), 2 (default), 2 (bold), 3 (default): the colours split at 3, the fonts at 5
  // and 7.
  FontId regular = font_id_of(w, ".VavSans");
  FontId bold = font_id_of(w, ".VavSans", FontWeight::bold());
  EXPECT_EQ(glyph_runs(kept), (std::vector<std::pair<size_t, FontId>>{{0, regular}, {5, bold}, {7, regular}}));
  auto state = kept.cell().borrow();
  const auto& paint_runs = (*state)->lines[0].paint_runs;
  ASSERT_FALSE(paint_runs.empty());
  EXPECT_EQ(paint_runs[0].len, 3u);
  EXPECT_EQ(paint_runs[0].color, color::black().blend(red()));
  EXPECT_EQ(paint_runs.back().color, color::black());
}

TEST(TextElement, FamilyOverridesApplyToTheRunsTheyCoverWhole) {
  ElementWindow w;
  struct Case {
    const char* name;
    std::optional<std::vector<TextRun>> runs;
    std::vector<element::text::FontFamilyOverride> overrides;
    std::vector<std::pair<size_t, const char*>> fonts;  // glyph runs: start and family
  };
  const Case cases[] = {
      {"only the run inside the range", std::vector<TextRun>{run_of(4), run_of(3), run_of(3)},
       {{{2, 8}, SharedString(".VavMono")}},
       {{0, ".VavSans"}, {4, ".VavMono"}, {7, ".VavSans"}}},
      {"no runs: one run of the window's style over the text", std::nullopt,
       {{{0, 10}, SharedString(".VavMono")}},
       {{0, ".VavMono"}}},
      {"a range short of the single run leaves it", std::nullopt, {{{0, 9}, SharedString(".VavMono")}},
       {{0, ".VavSans"}}},
  };
  style::TextStyleRefinement sans;
  sans.font_family = SharedString(".VavSans");
  for (const Case& c : cases) {
    StyledText text("0123456789");
    TextLayout kept = draw_styled(
        w,
        c.runs ? std::move(text).with_runs(*c.runs).with_font_family_overrides(c.overrides)
               : std::move(text).with_font_family_overrides(c.overrides),
        sans);
    std::vector<std::pair<size_t, FontId>> expected;
    for (const auto& [start, family] : c.fonts) expected.emplace_back(start, font_id_of(w, family));
    EXPECT_EQ(glyph_runs(kept), expected) << c.name;
  }
}

TEST(TextElement, TheLineHeightSnapsToDevicePixels) {
  struct Case {
    float scale;
    float line_height;
    float snapped;
  };
  const Case cases[] = {
      {2, 1.625f, 1.5f},   // 3.25 device px → 3
      {2, 20.25f, 20.0f},  // 40.5 → 40: halves toward zero
      {1, 20.5f, 20.0f},
      {1.5f, 21.0f, 20.666666f},  // 31.5 → 31
  };
  for (const Case& c : cases) {
    ElementWindow w(c.scale);
    style::TextStyleRefinement style;
    style.line_height = DefiniteLength(px(c.line_height));
    TextLayout kept = draw_styled(w, StyledText("a\nb"), style);
    EXPECT_FLOAT_EQ(kept.line_height().value, c.snapped) << c.line_height << " at " << c.scale;
    EXPECT_FLOAT_EQ(kept.bounds().size.height.value, 2 * c.snapped);
  }
}

TEST(TextElement, PaintsAlignedLinesWithTheirBackgroundsOneBelowTheOther) {
  ElementWindow w;
  struct Case {
    style::TextAlign align;
    float first_left;  // of "ab" in a 100 px box at x 10
  };
  const Case cases[] = {
      {style::TextAlign::Left, kLeft},
      {style::TextAlign::Center, kLeft + (100 - 2 * kAdvance) / 2},
      {style::TextAlign::Right, kLeft + 100 - 2 * kAdvance},
  };
  for (const Case& c : cases) {
    style::TextStyleRefinement style;
    style.text_align = c.align;
    draw(w, [] { return element::into_any_element(SharedString("ab")); }, style, {px(10), px(20)}, width_of(100));
    std::vector<float> lefts = glyph_lefts(w);
    ASSERT_EQ(lefts.size(), 2u);
    EXPECT_EQ(lefts[0], c.first_left) << int(c.align);
  }

  // Background runs paint under their glyphs; the second hard line starts one line height lower.
  TextRun marked = run_of(2);
  marked.background_color = red();
  draw_styled(w, StyledText("ab\ncd").with_runs({run_of(3), marked}));
  std::vector<Quad> backgrounds = quads(w);
  ASSERT_EQ(backgrounds.size(), 1u);
  EXPECT_EQ(backgrounds[0].bounds.origin.y.value, 20 + kLineHeight);
  EXPECT_EQ(backgrounds[0].bounds.size.width.value, 2 * kAdvance);
  EXPECT_EQ(glyph_lefts(w), (std::vector<float>{kLeft, kLeft + kAdvance, kLeft, kLeft + kAdvance}));
}

TEST(TextElement, TruncatesWhenItsStyleAsks) {
  ElementWindow w;
  struct Case {
    style::TextOverflow::Kind kind;
    std::string text;
    std::string shown;  // in a box 36 px wide: room for four characters
  };
  using Kind = style::TextOverflow::Kind;
  const Case cases[] = {
      {Kind::Truncate, "abcdefghij", "abc\u2026"},
      {Kind::TruncateStart, "abcdefghij", "\u2026hij"},
      {Kind::TruncateMiddle, "abcdefghij", "ab\u2026j"},
      {Kind::Truncate, "abcd", "abcd"},  // fits
  };
  for (const Case& c : cases) {
    style::TextStyleRefinement style;
    style.white_space = style::WhiteSpace::Nowrap;
    style.text_overflow = style::TextOverflow{c.kind, SharedString("\u2026")};
    TextLayout kept = draw_styled(w, StyledText(c.text), style, {px(0), px(0)}, width_of(36));
    auto state = kept.cell().borrow();
    EXPECT_EQ((*state)->lines[0].text, SharedString(c.shown)) << c.text << " " << int(c.kind);
    EXPECT_EQ(kept.len(), c.shown.size());
  }
}

TEST(TextElement, IndexForPositionAnswersHitsAndNearestMisses) {
  ElementWindow w;
  // "abc" and "defgh" at (10, 20): the first line spans y 20..46, the second 46..72.
  TextLayout kept = draw_styled(w, StyledText("abc\ndefgh"));
  using R = std::expected<size_t, size_t>;
  struct Case {
    float x, y;
    R answer;
    const char* what;
  };
  const Case cases[] = {
      {12, 19, std::unexpected(0u), "above the text"},
      {10 + 9, 25, R(1u), "on b"},
      {10 + 30, 25, std::unexpected(3u), "past the end of the first line"},
      {10 + 9, 20 + kLineHeight, std::unexpected(0u), "on the first line's bottom edge: still the first line"},
      {10 + 9, 20 + kLineHeight + 1, R(5u), "on e"},
      {10 + 17, 20 + 2 * kLineHeight - 1, R(6u), "on f"},
      {5, 50, std::unexpected(4u), "left of the second line"},
      {12, 20 + 2 * kLineHeight + 1, std::unexpected(9u), "below the text: the end of the last line"},
  };
  for (const Case& c : cases) EXPECT_EQ(kept.index_for_position({px(c.x), px(c.y)}), c.answer) << c.what;
}

TEST(TextElement, PositionForIndexGivesTheRowTopAndTheGlyphBoundary) {
  ElementWindow w;
  TextLayout kept = draw_styled(w, StyledText("abc\ndefgh"));
  struct Case {
    size_t index;
    std::optional<Point<Pixels>> at;
  };
  const Case cases[] = {
      {0, Point<Pixels>{px(10), px(20)}},
      {3, Point<Pixels>{px(10 + 3 * kAdvance), px(20)}},  // the first line's end: still that line
      {4, Point<Pixels>{px(10), px(20 + kLineHeight)}},
      {9, Point<Pixels>{px(10 + 5 * kAdvance), px(20 + kLineHeight)}},
      {10, std::nullopt},  // past the last line
  };
  for (const Case& c : cases) EXPECT_EQ(kept.position_for_index(c.index), c.at) << c.index;
}

TEST(TextElement, AStyledTextKeepsItsLayoutForQueriesAfterTheFrame) {
  ElementWindow w;
  TextLayout kept = draw_styled(w, StyledText("hello"));
  EXPECT_EQ(kept.len(), 5u);
  EXPECT_EQ(kept.bounds().origin, (Point<Pixels>{px(10), px(20)}));
  EXPECT_EQ(kept.line_layouts().size(), 1u);
}

TEST(TextElement, BothKindsAnswerThePhaseMachine) {
  ElementWindow w;
  zoda_test::check_element_conformance(w, [] { return PlainText{{}, SharedString("plain")}; }, {},
                                       [](TextLayout& layout, NoState&) { EXPECT_EQ(layout.len(), 5u); });
  zoda_test::check_element_conformance(w, [] { return StyledText("styled"); }, {});
}

TEST(TextElement, PhasesOutOfOrderAreFatal) {
  ElementWindow w;
  TextLayout fresh;
  EXPECT_FATAL((void)fresh.index_for_position({}), "measurement has not been performed");
  EXPECT_FATAL((void)fresh.position_for_index(0), "measurement has not been performed");
  EXPECT_FATAL((void)fresh.len(), "measurement has not been performed");
  w.frame([&](Window& window, App& app) {
    PlainText plain{{}, SharedString("hello")};
    TextLayout layout;
    NoState none;
    Bounds<Pixels> bounds;
    EXPECT_FATAL((void)plain.prepaint(nullptr, nullptr, bounds, layout, window, app),
                 "measurement has not been performed on hello");
    EXPECT_FATAL(plain.paint(nullptr, nullptr, bounds, layout, none, window, app),
                 "failed to paint hello: measurement has not been performed");
  });
  // Measured but never prepainted: painting and position queries fail.
  TextLayout measured_only;
  w.frame([&](Window& window, App& app) {
    StyledText styled("hi");
    measured_only = styled.layout();
    auto [id, none] = styled.request_layout(nullptr, nullptr, window, app);
    window.compute_layout(id, kUnbounded, app);
    EXPECT_FATAL(styled.paint(nullptr, nullptr, {}, none, none, window, app),
                 "failed to paint hi: prepaint has not been performed");
  });
  EXPECT_FATAL((void)measured_only.index_for_position({}), "prepaint has not been performed");
  EXPECT_FATAL((void)measured_only.position_for_index(0), "prepaint has not been performed");
  EXPECT_FATAL((void)measured_only.bounds(), "prepaint has not been performed");
  EXPECT_EQ(measured_only.len(), 2u);
}

TEST(TextElement, ALineThatFailsToPaintIsLoggedAndTheOthersPaint) {
  ElementWindow w;
  zoda_element_test::LogCapture log;
  // The test text system cannot rasterise the private-use area.
  std::string text = "a\n\xEE\x80\x80\nb";  // U+E000 on the second line
  draw(w, [&] { return element::into_any_element(SharedString(text)); });
  EXPECT_EQ(glyph_lefts(w).size(), 2u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].rfind("zoda::element::text: failed to paint a text line", 0), 0u) << log.lines[0];
}

}  // namespace zoda_element_text_test
