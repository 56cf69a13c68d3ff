// The scrollbar over each of the framework's scroll sources: an overflowing div's scroll handle,
// a uniform list's handle and a list's state. A press at 75 % of the track scrolls the real
// content, and a thumb drag tells a list to hold its measured height still.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../motion/motion_window.h"
#include "../overlay/overlay_window.h"
#include "kit/base/scrollbar/scrollbar.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/list.h"
#include "zoda/elements/uniform_list.h"
#include "zoda/platform/input.h"

namespace kit_scrollbar_test {
namespace {

using dedo_rive::Scrollbar;
using dedo_rive::scrollbar_handle;
using dedo_rive::SharedScrollbarHandle;
using dedo_rive::theme::ScrollbarMode;
using kit_overlay_test::at;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Pixels;
using zoda::px;
using zoda::Window;

constexpr size_t kRows = 1000;
constexpr float kRow = 30;  // 30,000 px of content in a 300 px viewport

// A row that records where it was prepainted.
zoda::Canvas<void> row(size_t index, std::optional<float>& top_of_first, float height) {
  // The row captures `top_of_first` by reference and writes it when it is prepainted, so the
  // optional must outlive each frame drawn with the row.
  auto c = zoda::canvas(
      [index, &top_of_first](Bounds<Pixels> b, Window&, App&) {
        // Whichever row is prepainted first gives an estimate, and row 0 overrides it when
        // present. A virtual list needn't build row 0 once scrolled: row 789 placed at y = -19
        // reports -19 - 789 * 30 = -23,689.
        if (!top_of_first || index == 0) top_of_first = b.origin.y.value - static_cast<float>(index) * kRow;
      },
      [](Bounds<Pixels>, Window&, App&) {});
  c.style().size.width = zoda::Length::fraction(1.0f);
  c.style().size.height = px(height);
  return c;
}

// One scroll source under test. `content`, `bar` and `offset` each hold their own copy of the same
// handle, and the tests rely on those copies sharing one scroll state.
struct Source {
  std::string name;
  // The scrolling content, built every frame; it reports where row 0 would be.
  zoda::Callback<AnyElement(std::optional<float>&)> content;
  SharedScrollbarHandle bar;
  // The source's own idea of its vertical offset, negative once scrolled down; it may be null
  // where a test never reads it.
  zoda::Callback<float()> offset;
};

struct SourcePage : kit_motion_test::MotionWindow {
  std::optional<float> top;

  // `source` is captured by reference and used again on each render, so it has to outlive the
  // page.
  void show(Source& source) {
    open([&source, this](Window&, App&) {
      // Rows other than row 0 write only into an empty optional, so without this reset a scrolled
      // list would keep reporting the previous frame's position.
      top.reset();
      zoda::Div root = zoda::div().size_full().relative();
      return zoda::element::into_any_element(
          std::move(root)
              .child(source.content(top))
              .child(zoda::element::into_any_element(
                  Scrollbar(source.bar).id("bar").axis(dedo_rive::ScrollbarAxis::Vertical).mode(ScrollbarMode::Always))));
    });
    t.platform_window(*handle).simulate_resize({px(400), px(300)}, 1.0f);
    t.run_until_parked();
    draw();
  }
  void click(float x, float y) {
    (void)t.platform_window(*handle).simulate_input(zoda::MouseMoveEvent{at(x, y), std::nullopt, {}});
    (void)t.platform_window(*handle).simulate_input(zoda::MouseDownEvent{zoda::MouseButton::Left, at(x, y), {}, 1, false});
    (void)t.platform_window(*handle).simulate_input(zoda::MouseUpEvent{zoda::MouseButton::Left, at(x, y), {}, 1});
    // The input has to settle before the next frame, which prepaints the rows at the new offset
    // and so refreshes `top`.
    t.run_until_parked();
    (void)frame();
  }
};

std::vector<Source> sources() {
  std::vector<Source> out;
  {
    zoda::ScrollHandle scroll;
    out.push_back({"an overflowing div",
                   [scroll](std::optional<float>& top) {
                     auto box = zoda::div().id("content").size_full();
                     // Hidden across and scrolling down, so only the vertical axis moves.
                     box.style().overflow = zoda::style::PointRefinement<zoda::style::Overflow>{
                         zoda::style::Overflow::Hidden, zoda::style::Overflow::Scroll};
                     return zoda::element::into_any_element(
                         std::move(box).track_scroll(scroll).child(row(0, top, kRow * kRows)));
                   },
                   scrollbar_handle(scroll), [scroll] { return scroll.offset().y.value; }});
  }
  {
    zoda::UniformListScrollHandle scroll;
    out.push_back({"a uniform list",
                   [scroll](std::optional<float>& top) {
                     return zoda::element::into_any_element(
                         zoda::uniform_list("rows", kRows,
                                            [&top](zoda::IndexRange range, Window&, App&) {
                                              std::vector<zoda::Canvas<void>> rows;
                                              // The range is half-open and covers just the rows
                                              // asked for, so `i` is the row's index in the whole
                                              // list, as the arithmetic in `row` needs.
                                              for (size_t i = range.start; i < range.end; ++i)
                                                rows.push_back(row(i, top, kRow));
                                              return rows;
                                            })
                             .track_scroll(scroll)
                             .size_full());
                   },
                   scrollbar_handle(scroll), [scroll] { return scroll.offset().y.value; }});
  }
  {
    // The expected offset is worked out from the full 30,000 px, so the list must know the height
    // of each row and not only of those in view.
    zoda::ListState state = zoda::ListState(kRows, px(0)).measure_all();
    out.push_back({"a list",
                   [state](std::optional<float>& top) {
                     return zoda::element::into_any_element(
                         zoda::list(state, [&top](size_t i, Window&, App&) { return row(i, top, kRow); }).size_full());
                   },
                   scrollbar_handle(state), [state] { return state.scroll_px_offset_for_scrollbar().y.value; }});
  }
  return out;
}

TEST(ScrollbarSourcesTest, ATrackPressScrollsEachSource) {
  // Centred on 225: the thumb's 40 painted px start at 205, 201 px into its 252 px of travel.
  const float expected = -201.0f / 252 * (kRow * kRows - 300);
  // That comes to about -23,689 px, 201/252 of the 29,700 px the content can travel; it is
  // negative because scrolling down moves the content up.
  for (Source& source : sources()) {
    SCOPED_TRACE(source.name);
    SourcePage page;
    page.show(source);
    ASSERT_TRUE(page.top);
    EXPECT_EQ(*page.top, 0);
    // 8 px in from the right edge of the 400 px window, and 75 % of the way down its 300 px.
    page.click(392, 225);
    EXPECT_NEAR(source.offset(), expected, 0.5);
    // Checked again because the render after the click emptied it; a value here proves that rows
    // were prepainted in the new frame.
    ASSERT_TRUE(page.top);
    EXPECT_NEAR(*page.top, expected, 0.5) << "the content moved with it";
  }
}

TEST(ScrollbarSourcesTest, AThumbDragFreezesAListsHeight) {
  zoda::ListState state = zoda::ListState(kRows, px(0)).measure_all();
  // `state` stays outside the source so the test can splice rows into it and read its range
  // directly.
  Source source{"a list",
                [state](std::optional<float>& top) {
                  return zoda::element::into_any_element(
                      zoda::list(state, [&top](size_t i, Window&, App&) { return row(i, top, kRow); }).size_full());
                },
                scrollbar_handle(state), nullptr};
  SourcePage page;
  page.show(source);
  // Input goes straight to the window because `click` would release the button at once, and the
  // drag has to stay open. At y = 24 the press lands on the thumb, which rests at the top of the
  // track, and not on the bare track.
  auto& window = page.t.platform_window(*page.handle);
  (void)window.simulate_input(zoda::MouseMoveEvent{at(392, 24), std::nullopt, {}});
  (void)window.simulate_input(zoda::MouseDownEvent{zoda::MouseButton::Left, at(392, 24), {}, 1, false});
  page.t.run_until_parked();
  // Read after the press has settled, so this is the range as held by the drag.
  const zoda::Point<Pixels> frozen = state.max_offset_for_scrollbar();
  // An empty range at 0 replaces nothing and puts the new rows in front.
  state.splice({0, 0}, 10);  // ten more rows while the thumb is held
  // A frame has to be drawn with the button still down, or the comparison below would not show
  // that layout leaves the held range alone.
  ASSERT_TRUE(page.redraw());
  EXPECT_EQ(state.max_offset_for_scrollbar(), frozen) << "held still during the drag";
  (void)window.simulate_input(zoda::MouseUpEvent{zoda::MouseButton::Left, at(392, 24), {}, 1});
  page.t.run_until_parked();
  (void)page.redraw();
  // Ten rows of 30 px add 300 px, taking the range from 29,700 to 30,000 px with the viewport
  // unchanged.
  EXPECT_EQ(state.max_offset_for_scrollbar().y, frozen.y + px(10 * kRow)) << "released: the new rows count";
}

}  // namespace
}  // namespace kit_scrollbar_test
