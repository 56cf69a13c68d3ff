// The inline flow's frame state: when its layouts still serve a new request, the three layouts it
// keeps by wrap width, and the text piece states it keeps by position.
#include "kit/base/text/inline_flow_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zoda/window/window.h"
#include "zoda_test/element_conformance.h"
#include "zoda_test/expect_fatal.h"

namespace inline_flow_state_test {

using namespace dedo_rive::text;
using dedo_rive::text::inline_flow_state::flow_wrap_width;
using dedo_rive::text::inline_flow_state::measure_flow_layout;
using dedo_rive::text::inline_text::InlineHighlight;
using zoda::App;
using zoda::IndexRange;
using zoda::Pixels;
using zoda::px;
using zoda::Size;
using zoda::Window;
using Space = zoda::layout_engine::AvailableSpace;

// Plain text with no highlights and no links, so two of these differ only in their string.
MeasureItem text(std::string s) { return {MeasureItem::Text{{}, {}, zoda::SharedString(s)}}; }
// The source is fixed and the height is left at its default, so two images made here differ only
// in the width asked for.
MeasureItem image(zoda::Length width) {
  return {MeasureItem::Image{zoda::element::img::ImageSource("a.png"), width, zoda::Length()}};
}
MeasureItem object() { return {MeasureItem::Object{{}, zoda::SharedString("x"), nullptr, 1}}; }

// Builds the key a flow of `items` would be laid out under: 20 px text, so an ASCII character is
// 10 px wide, on 25 px lines. `image_sizes` runs parallel to the items: an image gets a measured
// 10 × 10 px, other items keep an absent entry.
FlowLayoutKey key(std::vector<MeasureItem> items) {
  FlowLayoutKey k;
  k.text_style.font_size = px(20);
  k.text_style.line_height = px(25);
  k.image_sizes.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i)
    if (std::holds_alternative<MeasureItem::Image>(items[i].kind)) k.image_sizes[i] = Size<Pixels>{px(10), px(10)};
  // Moved last, because the loop above still reads the items and their count.
  k.items = std::move(items);
  return k;
}

TEST(FlowLayoutKey, LaysOutAlikeOnlyWithoutObjectsAndWithEqualContent) {
  const FlowLayoutKey base = key({text("ab"), image(px(10))});
  // The other key is built afresh, so the match rests on equal content, not on shared storage.
  EXPECT_TRUE(base.same_layout(key({text("ab"), image(px(10))})));

  InlineHighlight bold;
  bold.style.font_weight = zoda::FontWeight::bold();
  FlowLayoutKey highlighted = key({text("ab"), image(px(10))});
  std::get<MeasureItem::Text>(highlighted.items[0].kind).highlights = {{IndexRange{0, 1}, bold}};
  FlowLayoutKey linked = key({text("ab"), image(px(10))});
  std::get<MeasureItem::Text>(linked.items[0].kind).links = {{IndexRange{0, 1}, LinkMark{"u", {}, {}}}};
  FlowLayoutKey resized = key({text("ab"), image(px(10))});
  // The length asked for stays 10 px; only the measured height differs, by one pixel.
  resized.image_sizes[1] = Size<Pixels>{px(10), px(11)};
  FlowLayoutKey restyled = key({text("ab"), image(px(10))});
  restyled.text_style.font_style = zoda::FontStyle::Italic;
  struct Case {
    const char* name;
    FlowLayoutKey other;
  };
  const Case differing[] = {
      {"another text", key({text("ac"), image(px(10))})},
      {"another highlight", highlighted},
      {"another link", linked},
      {"another image length", key({text("ab"), image(px(12))})},
      {"another image size", resized},
      {"another text style", restyled},
      {"another item count", key({text("ab")})},
      {"an image for a text", key({image(px(10)), image(px(10))})},
  };
  for (const Case& c : differing) {
    // Asked both ways round, since a comparison that walks just one side's items could accept a
    // shorter list one way and refuse it the other.
    EXPECT_FALSE(base.same_layout(c.other)) << c.name;
    EXPECT_FALSE(c.other.same_layout(base)) << c.name;
  }
  // An object never lays out like anything, itself included.
  const FlowLayoutKey with_object = key({text("ab"), object()});
  // The very same key on both sides: a shortcut that accepts identical addresses would break this
  // rule.
  EXPECT_FALSE(with_object.same_layout(with_object));
}

// Holds one frame state across the frames of a test. Every test gets a new fixture, so it starts
// with no key and no layouts and has to call `set_key` before `measure`, which reads the text
// style out of the key.
struct FlowState : ::testing::Test {
  zoda_test::element_conformance::ElementWindow window;
  InlineFlowFrameState state;

  // Lays out the current key in a frame of its own, so two calls in a row also show what survives
  // from one frame to the next. `objects` is the number of entries in the measured list, all
  // absent; the default of one matches the single text item used by these tests.
  std::shared_ptr<const InlineFlowLayout> measure(std::optional<float> wrap, size_t objects = 1) {
    std::shared_ptr<const InlineFlowLayout> out;
    std::vector<std::optional<MeasuredInlineObject>> measured(objects);
    window.frame([&](Window& w, App&) {
      std::optional<Pixels> wrap_width;
      if (wrap) wrap_width = px(*wrap);
      out = measure_flow_layout(state, measured, state.key->text_style, px(16), wrap_width, w);
    });
    return out;
  }
  // Wrap widths in the order the state stores its layouts, so a comparison checks which layout was
  // dropped as well as how many remain.
  std::vector<std::optional<Pixels>> cached_widths() const {
    std::vector<std::optional<Pixels>> out;
    for (const auto& layout : state.layouts) out.push_back(layout->wrap_width);
    return out;
  }
};

TEST_F(FlowState, KeepsThreeLayoutsByWrapWidthAndServesRepeats) {
  state.set_key(key({text("ab cd ef")}));
  std::shared_ptr<const InlineFlowLayout> unwrapped = measure(std::nullopt);
  // Eight characters of 10 px on one 25 px line.
  EXPECT_EQ(unwrapped->size, (Size<Pixels>{px(80), px(25)}));
  std::shared_ptr<const InlineFlowLayout> narrow = measure(30.0f);
  // "ab " fills the 30 px exactly, so the rows are "ab ", "cd " and "ef": 3 × 25 = 75 px.
  EXPECT_EQ(narrow->size.height, px(75));
  EXPECT_EQ(cached_widths(), (std::vector<std::optional<Pixels>>{std::nullopt, px(30)}));
  // Asked again, in this frame or a later one, for a width it holds: the same layout.
  EXPECT_EQ(measure(30.0f), narrow);
  // Comparing shared pointers compares addresses, so an equal layout computed a second time would
  // fail here.
  EXPECT_EQ(measure(std::nullopt), unwrapped);

  (void)measure(50.0f);
  EXPECT_EQ(cached_widths().size(), 3u);
  (void)measure(60.0f);  // the oldest, laid out without a wrap width, goes
  // The unwrapped layout was requested again after the 30 px one and still goes first: age counts
  // from when a layout was made, not from when it was last used.
  EXPECT_EQ(cached_widths(), (std::vector<std::optional<Pixels>>{px(30), px(50), px(60)}));

  // The same content keeps them; a change of the text style drops them all.
  state.set_key(key({text("ab cd ef")}));
  EXPECT_EQ(state.layouts.size(), 3u);
  FlowLayoutKey restyled = key({text("ab cd ef")});
  restyled.text_style.font_size = px(10);
  state.set_key(restyled);
  EXPECT_TRUE(state.layouts.empty());
  // At 10 px a character is 5 px wide, so 8 × 5 = 40 px; a layout left over from the old style
  // would still report 80.
  EXPECT_EQ(measure(std::nullopt)->size.width, px(40));
}

TEST_F(FlowState, MeasuringWithoutAKeyIsAProgrammingError) {
  window.frame([&](Window& w, App&) {
    // Calls the function directly, because the fixture's `measure` would itself dereference the
    // absent key.
    EXPECT_FATAL((void)measure_flow_layout(state, {}, zoda::TextStyle(), px(16), std::nullopt, w),
                 "set by request_layout");
  });
}

TEST(FlowWrapWidth, KnownThenDefiniteAvailableUnlessNowrap) {
  zoda::TextStyle wraps;
  zoda::TextStyle nowrap;
  nowrap.white_space = zoda::style::WhiteSpace::Nowrap;
  using Known = zoda::layout_engine::MeasureCallback::Known;
  using Available = zoda::layout_engine::MeasureCallback::Available;
  // The first entry is the width, the second the height; only the width bears on wrapping.
  const Available definite{Space::definite(px(200)), Space::max_content()};
  const Available open{Space::max_content(), Space::max_content()};
  // A known width of 120 px wins over the 200 px available.
  EXPECT_EQ(flow_wrap_width(wraps, Known{px(120), std::nullopt}, definite), px(120));
  EXPECT_EQ(flow_wrap_width(wraps, Known{}, definite), px(200));
  EXPECT_EQ(flow_wrap_width(wraps, Known{}, open), std::nullopt);
  // Min-content does not mean a width of zero: the flow stays unwrapped, just as for max-content.
  EXPECT_EQ(flow_wrap_width(wraps, Known{}, Available{Space::min_content(), Space::max_content()}), std::nullopt);
  // Nowrap overrides even a known width.
  EXPECT_EQ(flow_wrap_width(nowrap, Known{px(120), std::nullopt}, definite), std::nullopt);
}

TEST(InlineFlowFrameState, PieceStatesPersistByPosition) {
  InlineFlowFrameState state;
  const SharedCell<InlineState> second = state.piece_state(1);
  // Asking for position 1 first grows the list to cover position 0 too.
  EXPECT_EQ(state.inline_states.size(), 2u);
  // `shares` asks whether both handles lead to one cell; comparing contents would prove nothing,
  // as untouched states may look alike.
  EXPECT_TRUE(state.piece_state(1).shares(second));
  EXPECT_FALSE(state.piece_state(0).shares(second));
}

TEST_F(FlowState, OnePieceReportsTheReveal) {
  // "ab cd ef" wrapped at 30 px: pieces "ab ", "cd ", "ef".
  state.set_key(key({text("ab cd ef")}));
  std::shared_ptr<const InlineFlowLayout> layout = measure(30.0f);
  ASSERT_EQ(layout->fragments.size(), 3u);
  struct Case {
    // `offset` counts from the start of the flow, `at` from the start of the piece. The pieces
    // cover 0 to 3, 3 to 6 and 6 to 8, so offset 3 opens the second piece rather than closing the
    // first, 7 is 7 - 6 = 1 into the third, and 20 is held at that piece's end, 2.
    size_t offset;
    size_t fragment, at;
  };
  // Past the text: the last piece, clamped to its end; an empty text has nothing to reveal.
  for (Case c : {Case{0, 0, 0}, Case{2, 0, 2}, Case{3, 1, 0}, Case{7, 2, 1}, Case{8, 2, 2}, Case{20, 2, 2}}) {
    // The item carries no text of its own; the pieces and their ranges come from the layout, and
    // the item supplies the offset to reveal.
    InlineFlowItem item{InlineFlowItem::Text{}};
    std::get<InlineFlowItem::Text>(item.kind).reveal = range_highlight::RevealAt{nullptr, c.offset};
    std::optional<inline_flow_state::RevealPiece> piece =
        inline_flow_state::reveal_piece(*layout, std::span<const InlineFlowItem>(&item, 1));
    // Must hold before the lines below read through the optional.
    ASSERT_TRUE(piece) << c.offset;
    EXPECT_EQ(piece->fragment, c.fragment) << c.offset;
    EXPECT_EQ(piece->offset, c.at) << c.offset;
  }
  InlineFlowItem plain{InlineFlowItem::Text{}};
  // The layout has three pieces, but an item that asks for no reveal yields none.
  EXPECT_FALSE(inline_flow_state::reveal_piece(*layout, std::span<const InlineFlowItem>(&plain, 1)));
  EXPECT_FALSE(inline_flow_state::reveal_piece(InlineFlowLayout{}, std::span<const InlineFlowItem>(&plain, 1)));
}

}  // namespace inline_flow_state_test
