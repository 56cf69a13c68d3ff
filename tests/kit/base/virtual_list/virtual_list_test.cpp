// Virtual lists in a headless window: which items render and where they land, scrolling an item
// into view or to the bottom, offsets of any value and the wheel, when the positions are rebuilt,
// the size a horizontal list reports, renderers that answer too few items or scroll the list
// while it lays out.
#include "kit/base/virtual_list/virtual_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "../overlay/overlay_window.h"
#include "zoda/element/identity.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/frame/element_state.h"

namespace kit_virtual_list_test {
namespace {

using dedo_rive::VirtualList;
using dedo_rive::VirtualListScrollHandle;
using dedo_rive::virtual_list::Axis;
using dedo_rive::virtual_list::ItemSizeLayout;
using dedo_rive::virtual_list::ItemSizes;
using dedo_rive::virtual_list::make_item_sizes;
using dedo_rive::virtual_list::ScrollStrategy;
using kit_overlay_test::box;
using kit_overlay_test::rect;
using zoda::App;
using zoda::Bounds;
using zoda::Context;
using zoda::IndexRange;
using zoda::Pixels;
using zoda::px;
using zoda::Size;
using zoda::Window;

std::vector<Size<Pixels>> rows_of(size_t count, float height) {
  return std::vector<Size<Pixels>>(count, Size<Pixels>{px(0), px(height)});
}

// The view the list's renderer updates: what it was asked for and what it should do.
struct Rows {
  std::vector<IndexRange> asked;  // measured items and visible ranges, in order
  size_t withheld = 0;            // items left off the end of every answer
  // Called with the list's scroll handle inside every render.
  std::optional<zoda::Callback<void(const VirtualListScrollHandle&, IndexRange)>> during_render;
  // Whether each render's layout was built from `sizes`, with its first origins.
  std::vector<bool> built_from_given;
};

// The list fills a `list_width` x `list_height` box at (0, 0) in a 400 x 300 window; each item is
// a box filling its slot, whose prepaint reports where it landed.
struct VirtualListPage : kit_overlay_test::OverlayWindow {
  std::optional<zoda::Entity<Rows>> rows;
  VirtualListScrollHandle scroll;
  ItemSizes sizes = make_item_sizes(rows_of(100, 28));
  Axis axis = Axis::Vertical;
  float gap = 0;
  float padding = 0;
  float list_width = 200;
  std::optional<size_t> measure_index;
  std::optional<float> list_height = 100;
  std::vector<std::pair<size_t, Bounds<Pixels>>> placed;  // item and bounds, this frame
  std::vector<Bounds<Pixels>> frame_bounds;                // the box around the list
  // The box is laid out on its own, 200 px wide and min-content high, inside a canvas's prepaint.
  bool measure_as_root = false;
  std::optional<Size<Pixels>> root_size;

  void show() {
    t.update([&](App& app) { rows = app.new_entity<Rows>([](Context<Rows>&) { return Rows{}; }); });
    open_sized([this](Window&, App&) { return build(); });
  }

  zoda::AnyElement build() {
    if (measure_as_root) {
      return zoda::element::into_any_element(zoda::canvas(
          [this](Bounds<Pixels>, Window& window, App& app) {
            root_size = framed_list().layout_as_root(
                {zoda::AvailableSpace::definite(px(200)), zoda::AvailableSpace::min_content()}, window, app);
          },
          [](Bounds<Pixels>, Window&, App&) {}));
    }
    return framed_list();
  }

  zoda::AnyElement framed_list() {
    VirtualList list =
        dedo_rive::virtual_list::virtual_list(
            *rows, "rows", axis, sizes,
            [this](Rows& r, IndexRange range, Window& window, Context<Rows>&) {
              r.asked.push_back(range);
              if (r.during_render) (*r.during_render)(scroll, range);
              // The layout as the list keeps it, read where the list renders.
              zoda::GlobalElementId id(window.element_id_stack());
              r.built_from_given.push_back(window.with_element_state_in_place<ItemSizeLayout>(
                  id, [&](ItemSizeLayout& layout, Window&) { return ptr_eq(layout.source_sizes, sizes); }));
              std::vector<zoda::AnyElement> items;
              const size_t end = range.end - std::min(r.withheld, range.size());
              for (size_t i = range.start; i < end; ++i) items.push_back(item(i));
              return items;
            })
            .track_scroll(scroll);
    if (measure_index) (void)std::move(list).with_item_to_measure_index(*measure_index);
    list.style().gap.height = px(gap);
    list.style().gap.width = px(gap);
    list.style().padding.top = px(padding);
    list.style().padding.left = px(padding);
    zoda::Div frame = zoda::div();
    frame.style().position = zoda::style::Position::Absolute;
    frame.style().size.width = px(list_width);
    if (list_height) frame.style().size.height = px(*list_height);
    frame.style().display = zoda::style::Display::Flex;
    frame.style().flex_direction = zoda::style::FlexDirection::Column;
    return zoda::element::into_any_element(
        kit_overlay_test::measured(std::move(frame).child(std::move(list)), frame_bounds));
  }

  // An item of its size along the axis: as wide as a vertical list, 40 px high in a horizontal one.
  zoda::AnyElement item(size_t index) {
    zoda::Div d = zoda::div();
    const Size<Pixels> size = (*sizes)[index];
    if (axis == Axis::Vertical) {
      d.style().size.width = zoda::Length(zoda::relative(1.0f));
      d.style().size.height = size.height;
    } else {
      d.style().size.width = size.width;
      d.style().size.height = px(40);
    }
    return zoda::element::into_any_element(dedo_rive::on_prepaint(
        std::move(d), [this, index](Bounds<Pixels> b, Window&, App&) { placed.emplace_back(index, b); }));
  }

  // The next frame, every view rendered again.
  void next_frame() {
    placed.clear();
    frame_bounds.clear();
    (void)redraw();
  }
  std::vector<size_t> placed_items() const {
    std::vector<size_t> out;
    for (const auto& [index, bounds] : placed) out.push_back(index);
    return out;
  }
  Bounds<Pixels> bounds_of(size_t index) const {
    for (const auto& [i, b] : placed)
      if (i == index) return b;
    ADD_FAILURE() << "item " << index << " was not placed";
    return {};
  }
  IndexRange last_asked() {
    return t.read([&](const App& app) { return rows->read(app).asked.back(); });
  }
  float offset_along() const { return axis == Axis::Vertical ? scroll.offset().y.value : scroll.offset().x.value; }
  void set_offset_along(float v) {
    scroll.set_offset(axis == Axis::Vertical ? zoda::Point<Pixels>{px(0), px(v)} : zoda::Point<Pixels>{px(v), px(0)});
  }
};

TEST_F(VirtualListPage, ItemsInViewRenderWithOneMoreInTheirSlots) {
  show();
  next_frame();
  EXPECT_EQ(last_asked(), (IndexRange{0, 5})) << "items 0-3 show in 100 px; item 4 renders as well";
  EXPECT_EQ(placed_items(), (std::vector<size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(bounds_of(1), rect(0, 28, 200, 28));

  // A gap and leading padding move the slots; the last item keeps its own size.
  gap = 4;
  padding = 10;
  sizes = make_item_sizes(rows_of(3, 28));
  next_frame();
  EXPECT_EQ(bounds_of(0), rect(10, 10, 190, 28));
  EXPECT_EQ(bounds_of(1), rect(10, 42, 190, 28));
  EXPECT_EQ(bounds_of(2), rect(10, 74, 190, 28));

  // Scrolled to the end of 100 rows: 2800 px in a 100 px box.
  gap = 0;
  padding = 0;
  sizes = make_item_sizes(rows_of(100, 28));
  set_offset_along(-2700);
  next_frame();
  EXPECT_EQ(last_asked(), (IndexRange{96, 100}));
  EXPECT_EQ(bounds_of(99), rect(0, 72, 200, 28));
}

TEST_F(VirtualListPage, AnItemScrolledIntoViewOrToTheBottom) {
  struct Case {
    const char* name;
    Axis axis;
    size_t count;
    float start_offset;
    std::optional<size_t> item;  // none: scroll to the bottom
    ScrollStrategy strategy;
    float expected;
  };
  const Case cases[] = {
      {"an item in view keeps the offset", Axis::Vertical, 100, -10, 2, ScrollStrategy::NearEdge, -10},
      {"an item below: its bottom edge at the end", Axis::Vertical, 100, 0, 10, ScrollStrategy::NearEdge, -208},
      {"an item above: its top edge at the start", Axis::Vertical, 100, -1000, 3, ScrollStrategy::NearEdge, -84},
      {"centred", Axis::Vertical, 100, 0, 10, ScrollStrategy::Center, -244},
      {"centred near the start is clamped", Axis::Vertical, 100, -500, 0, ScrollStrategy::Center, 0},
      {"horizontally, in a 200 px wide list", Axis::Horizontal, 100, 0, 10, ScrollStrategy::NearEdge, -108},
      {"an index past the count is dropped", Axis::Vertical, 100, -10, 100, ScrollStrategy::Center, -10},
      {"the bottom", Axis::Vertical, 100, 0, std::nullopt, ScrollStrategy::NearEdge, -2700},
      {"the bottom of an empty list is dropped", Axis::Vertical, 0, 0, std::nullopt, ScrollStrategy::NearEdge, 0},
  };
  show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    axis = c.axis;
    sizes = make_item_sizes(c.axis == Axis::Vertical ? rows_of(c.count, 28)
                                                     : std::vector<Size<Pixels>>(c.count, {px(28), px(40)}));
    set_offset_along(c.start_offset);
    next_frame();
    if (c.item) scroll.scroll_to_item(*c.item, c.strategy);
    else scroll.scroll_to_bottom();
    next_frame();
    EXPECT_EQ(offset_along(), c.expected);
    EXPECT_FALSE(scroll.state()->borrow()->deferred_scroll_to_item) << "a request is taken once";
  }
}

TEST_F(VirtualListPage, ScrollingToTheBottomReachesItemsAddedBeforeTheNextFrame) {
  show();
  next_frame();
  // Rows appended and the list sent to the bottom in one update, as a log view does.
  sizes = make_item_sizes(rows_of(120, 28));
  scroll.scroll_to_bottom();
  next_frame();
  EXPECT_EQ(offset_along(), -(120 * 28 - 100));
  EXPECT_EQ(last_asked().end, 120u);
}

TEST_F(VirtualListPage, OffsetsOfAnyValueAndTheWheelStayInRange) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  show();
  for (float v : {-1e9f, 50.0f, kNaN, -kNaN, kInf, -kInf, -2700.5f}) {
    SCOPED_TRACE(v);
    set_offset_along(v);
    next_frame();
    EXPECT_GE(offset_along(), -2700);
    EXPECT_LE(offset_along(), 0);
    EXPECT_LE(scroll.offset().x.value, 0) << "nothing to scroll across";
    EXPECT_GE(scroll.offset().x.value, 0);
    IndexRange range = last_asked();
    EXPECT_LE(range.start, range.end);
    EXPECT_LE(range.end, 100u);
  }

  set_offset_along(0);
  next_frame();
  (void)t.platform_window(*handle).simulate_input(
      zoda::ScrollWheelEvent{{px(50), px(50)}, zoda::ScrollDelta::pixels(0, -60), {}, zoda::TouchPhase::Moved});
  t.run_until_parked();
  next_frame();
  EXPECT_EQ(offset_along(), -60);
  EXPECT_EQ(last_asked(), (IndexRange{2, 7}));
  (void)t.platform_window(*handle).simulate_input(
      zoda::ScrollWheelEvent{{px(50), px(50)}, zoda::ScrollDelta::pixels(0, -1e7f), {}, zoda::TouchPhase::Moved});
  t.run_until_parked();
  next_frame();
  EXPECT_EQ(offset_along(), -2700);
}

TEST_F(VirtualListPage, PositionsAreRebuiltWhenTheSizesOrTheGapChangeOnly) {
  auto built_from_given = [&] {
    return t.read([&](const App& app) { return rows->read(app).built_from_given.back(); });
  };
  show();
  const ItemSizes first = sizes;
  next_frame();
  EXPECT_TRUE(built_from_given());

  sizes = make_item_sizes(rows_of(100, 28));  // equal contents: the positions stay
  next_frame();
  EXPECT_FALSE(built_from_given());
  sizes = first;
  next_frame();
  EXPECT_TRUE(built_from_given()) << "still the positions of the first vector";

  std::vector<Size<Pixels>> changed = rows_of(100, 28);
  changed[1].height = px(50);
  sizes = make_item_sizes(changed);
  next_frame();
  EXPECT_TRUE(built_from_given());
  EXPECT_EQ(bounds_of(2), rect(0, 78, 200, 28));

  // The same vector with another gap: the slots move.
  gap = 2;
  next_frame();
  EXPECT_EQ(bounds_of(2), rect(0, 82, 200, 28));

  // The same vector at another scale: the slots snap to the new device pixels.
  gap = 0;
  sizes = make_item_sizes(rows_of(100, 10.3f));
  next_frame();
  EXPECT_EQ(bounds_of(2).origin.y, px(20)) << "10.3 px rows snap to 10 px at 1x";
  t.platform_window(*handle).simulate_resize({px(kWidth), px(kHeight)}, 2.0f);
  t.run_until_parked();
  next_frame();
  EXPECT_EQ(bounds_of(2).origin.y, px(21)) << "and to 10.5 px at 2x";
}

TEST_F(VirtualListPage, AHorizontalListReportsTheAvailableHeightOrItsItemsHeight) {
  axis = Axis::Horizontal;
  list_height = std::nullopt;
  sizes = make_item_sizes(std::vector<Size<Pixels>>(50, {px(60), px(0)}));
  show();
  next_frame();
  ASSERT_FALSE(frame_bounds.empty());
  EXPECT_EQ(frame_bounds.back(), rect(0, 0, 200, 300)) << "a 200 px wide parent without a height: the window's";
  EXPECT_EQ(last_asked(), (IndexRange{0, 5}));
  EXPECT_EQ(bounds_of(3), rect(180, 0, 60, 40));

  // Laid out where no height is given (a measured item of another list, say): its item's height.
  measure_as_root = true;
  next_frame();
  ASSERT_TRUE(root_size);
  EXPECT_EQ(*root_size, (Size<Pixels>{px(200), px(40)}));
}

TEST_F(VirtualListPage, TheItemMeasuredAcrossTheAxisIsTheChosenOneOrTheLast) {
  auto first_asked = [&] {
    return t.read([&](const App& app) { return rows->read(app).asked.front(); });
  };
  auto forget = [&] {
    t.update([&](App& app) { rows->update(app, [](Rows& r, Context<Rows>&) { r.asked.clear(); }); });
  };
  show();
  for (auto [chosen, measured] : {std::pair<std::optional<size_t>, size_t>{std::nullopt, 0}, {7, 7}, {5000, 99}}) {
    measure_index = chosen;
    forget();
    next_frame();
    EXPECT_EQ(first_asked(), (IndexRange{measured, measured + 1}));
  }
  sizes = make_item_sizes({});
  forget();
  next_frame();
  EXPECT_TRUE(t.read([&](const App& app) { return rows->read(app).asked.empty(); })) << "an empty list asks nothing";
}

TEST_F(VirtualListPage, ARendererAnsweringFewerItemsLeavesTheRestOfTheRangeEmpty) {
  show();
  t.update([&](App& app) { rows->update(app, [](Rows& r, Context<Rows>&) { r.withheld = 2; }); });
  next_frame();
  EXPECT_EQ(last_asked(), (IndexRange{0, 5}));
  EXPECT_EQ(placed_items(), (std::vector<size_t>{0, 1, 2}));

  t.update([&](App& app) { rows->update(app, [](Rows& r, Context<Rows>&) { r.withheld = 100; }); });
  next_frame();
  EXPECT_TRUE(placed.empty());
}

TEST_F(VirtualListPage, ARendererThatScrollsTheListIsServedAtTheNextFrame) {
  show();
  t.update([&](App& app) {
    rows->update(app, [](Rows& r, Context<Rows>&) {
      r.during_render = [](const VirtualListScrollHandle& handle, IndexRange range) {
        if (range.start == 0 && range.size() > 1) handle.scroll_to_item(50, ScrollStrategy::Center);
      };
    });
  });
  placed.clear();
  in_window([](Window& window, App&) { window.refresh(); });
  EXPECT_TRUE(frame()) << "drawn while the renderer scrolls the list";
  EXPECT_EQ(offset_along(), 0);
  EXPECT_TRUE(scroll.state()->borrow()->deferred_scroll_to_item);
  EXPECT_TRUE(frame()) << "the list asked for the frame that serves the request";
  EXPECT_EQ(offset_along(), 50 - 50 * 28 - 14);
}

}  // namespace
}  // namespace kit_virtual_list_test
