// Whole fields given what they should never choke on: a million empty lines, a line of a
// megabyte, no room at all, a wrap width narrower than one character, and a line whose glyphs
// cannot be drawn. Each frame is drawn to its end and committed.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/text/element/field_page.h"
#include "zoda_test/text_system.h"

namespace kit_text_element_test {
namespace {

using zoda::Pixels;

TEST(TextElementBadInput, AMillionEmptyLinesDrawAtTheTopAndTheEnd) {
  FieldPage<EditorMode> page(300, 200, [](auto& s, Window&, auto&) { s.soft_wrap = false; });
  page.set_value(std::string(1'000'000, '\n'));
  page.settle();
  LastLayout top = page.layout();
  ASSERT_FALSE(top.visible_lines.empty());
  EXPECT_EQ(top.visible_lines.front(), 0u);
  // 1,000,001 lines: seven digits of the 8 px test font, the 6 px margin and the fold column.
  EXPECT_EQ(top.gutter_width.value, 7 * kAdvance + 6.0f + 18.0f);

  page.with([](auto& s, Window&, auto& cx) {
    s.scroll_handle.set_offset({Pixels(0), Pixels(-1e9f)});
    cx.notify();
  });
  page.settle();
  const LastLayout end = page.layout();
  ASSERT_FALSE(end.visible_lines.empty());
  EXPECT_EQ(end.visible_lines.back(), 1'000'000u);
  EXPECT_EQ(end.lines->size(), end.visible_lines.size());
}

TEST(TextElementBadInput, AMegabyteLineDrawsWrappedAndUnwrapped) {
  const std::string line(1 << 20, 'a');
  {
    FieldPage<TextareaMode> page(300, 200);
    page.set_value(line + "\nnext");
    page.settle();
    const LastLayout layout = page.layout();
    ASSERT_FALSE(layout.lines->empty());
    EXPECT_EQ(layout.visible_lines.front(), 0u);
    // Rows of 36 characters: 290 px of wrap width at 8 px each.
    EXPECT_GT(layout.lines->front().rows.size(), 10u);
    EXPECT_FALSE(page.painted().empty());
  }
  {
    FieldPage<EditorMode> page(300, 200, [](auto& s, Window&, auto&) { s.soft_wrap = false; });
    page.set_value(line);
    page.settle();
    const LastLayout layout = page.layout();
    ASSERT_EQ(layout.visible_lines.size(), 1u);
    EXPECT_FALSE(layout.wrap_width.has_value());
    EXPECT_FALSE(page.painted().empty());
  }
}

template <class M>
void draws_in_no_room() {
  FieldPage<M> page(0, 0);
  page.set_value("some text\nand more");
  page.focus();
  page.settle();
  EXPECT_TRUE(page.read([](const auto& s) { return s.last_layout.has_value(); }));
  const Bounds<Pixels> bounds = page.field_bounds();
  EXPECT_EQ(bounds.size.width, Pixels(0));
}

TEST(TextElementBadInput, ZeroSizedBoundsDrawInEveryMode) {
  draws_in_no_room<InputMode>();
  draws_in_no_room<TextareaMode>();
  draws_in_no_room<EditorMode>();
}

TEST(TextElementBadInput, AWrapWidthNarrowerThanOneCharacterKeepsOneClusterARow) {
  // 12 px wide: a wrap width of 2 px, a quarter of one character.
  FieldPage<TextareaMode> page(12, 200);
  page.set_value("abcd\n\xC3\xA9\xCC\x81x");  // é and a combining acute: one cluster, then x
  page.settle();
  const LastLayout layout = page.layout();
  ASSERT_EQ(layout.lines->size(), 2u);
  EXPECT_EQ((*layout.lines)[0].rows.size(), 4u);
  EXPECT_EQ((*layout.lines)[1].rows.size(), 2u);
}

TEST(TextElementBadInput, ALineThatCannotBeDrawnLeavesTheRestOfTheFrame) {
  // The test font draws every glyph but U+E000.
  FieldPage<EditorMode> page(300, 200);
  page.set_value("first\n\xEE\x80\x80 broken\nthird\n");
  page.settle();
  EXPECT_TRUE(page.read([](const auto& s) { return s.last_layout.has_value(); }));
  const float gutter = page.layout().gutter_width.value;
  const Bounds<Pixels> field = page.field_bounds();
  // Glyphs of the text and of the line numbers by their centres: by row, left and right of the
  // gutter's edge.
  auto glyphs = [&](int row, bool in_gutter) {
    int count = 0;
    for (const Prim& p : page.painted()) {
      if (p.kind != Prim::Kind::Sprite) continue;
      const float y = p.bounds.origin.y.value + p.bounds.size.height.value / 2 - field.origin.y.value;
      const float x = p.bounds.origin.x.value + p.bounds.size.width.value / 2 - field.origin.x.value;
      if (y >= row * kLineHeight && y < (row + 1) * kLineHeight && (x < gutter) == in_gutter) ++count;
    }
    return count;
  };
  EXPECT_EQ(glyphs(0, false), 5);
  EXPECT_EQ(glyphs(2, false), 5);
  // The gutter is painted after the text: its numbers are there, the broken line's too.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(glyphs(row, true), 1) << "row " << row;
}

}  // namespace
}  // namespace kit_text_element_test
