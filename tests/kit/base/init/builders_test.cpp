// The kit's shared builders: `on_prepaint` measuring its parent every frame, `h_flex` and `v_flex`
// as laid out, and their StyledExt reflection entries.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/element_ext.h"
#include "kit/base/styled.h"
#include "kit/base/styled_ext.h"
#include "kit_window.h"
#include "zoda/elements/div_element.h"
#include "zoda/style/style.h"

namespace kit_init_test {
namespace {

using zoda::Bounds;
using zoda::Pixels;
using zoda::px;
using zoda::StyleRefinement;

// Lays out small element trees and compares the bounds reported by on_prepaint with rectangles
// worked out by hand, then checks the reflection entries of the flex builders. The fixture's
// measured() wraps an element so that its bounds gather in `seen` under a name. A layout test
// opens a view, may resize or draw it again, and reads the last entry recorded. The reflection
// test needs no window and compares style values alone.
Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }

// A missing width or height leaves that side unset instead of zero, which lets a test see how the
// layout fills it.
template <class E>
E sized(E element, std::optional<float> w, std::optional<float> h) {
  if (w) element.style().size.width = px(*w);
  if (h) element.style().size.height = px(*h);
  return element;
}

struct KitBuilders : KitWindow {
  // Entries add up over frames: the size of a list tells how often the element was prepainted, and
  // its last entry is the latest layout.
  std::map<std::string, std::vector<Bounds<Pixels>>> seen;
  // Records every prepaint of an element under `name`.
  template <class E>
  E measured(E element, std::string name) {
    return dedo_rive::on_prepaint(std::move(element),
                                  [this, name](Bounds<Pixels> bounds, Window&, App&) { seen[name].push_back(bounds); });
  }
};

TEST_F(KitBuilders, OnPrepaintHandsTheParentsBoundsEveryFrameAndTheNewOnesAfterAResize) {
  open([this](Window&, App&) {
    zoda::Div box = zoda::div();
    // Fixed offsets and height beside a relative width: after a resize only the width should
    // change.
    box.style().position = zoda::style::Position::Absolute;
    box.style().inset.left = px(10);
    box.style().inset.top = px(20);
    box.style().size.width = zoda::relative(0.5f);
    box.style().size.height = px(40);
    return zoda::element::into_any(zoda::div().size_full().child(measured(std::move(box), "box")));
  });
  // The expected width comes from the window's own content size, so the check does not depend on
  // the size the fixture opens with.
  float half = t.platform_window(*handle).content_size().width.value / 2;
  // Indexing the map creates an empty list for an unknown name, and back() on an empty list is
  // undefined, so this check must come first.
  ASSERT_FALSE(seen["box"].empty());
  EXPECT_EQ(seen["box"].back(), rect(10, 20, half, 40));
  // Opening may have drawn more than one frame, so only the growth after this point is compared.
  size_t frames = seen["box"].size();
  in_update([](Window& window, App&) { window.refresh(); });
  draw();
  ASSERT_EQ(seen["box"].size(), frames + 1) << "once per frame";
  EXPECT_EQ(seen["box"].back(), rect(10, 20, half, 40));
  t.platform_window(*handle).simulate_resize({px(300), px(200)}, 1.0f);
  t.run_until_parked();
  draw();
  // Half of the new 300 px is 150. The offsets and the height stay as they were.
  EXPECT_EQ(seen["box"].back(), rect(10, 20, 150, 40));
}

TEST_F(KitBuilders, HFlexCentresItsRowOnTheCrossAxisAndVFlexStretchesItsColumn) {
  open([this](Window&, App&) {
    auto row = sized(dedo_rive::h_flex(), 300, 100)
                   .child(measured(sized(zoda::div(), 20, 10), "row first"))
                   .child(measured(sized(zoda::div(), 30, 40), "row second"));
    auto column = sized(dedo_rive::v_flex(), 200, 100)
                      .child(measured(sized(zoda::div(), std::nullopt, 10), "column first"))
                      .child(measured(sized(zoda::div(), 50, 20), "column second"));
    return zoda::element::into_any(zoda::div().size_full().child(std::move(row)).child(std::move(column)));
  });
  // The row is 100 px high, so a child of 10 starts at (100 - 10) / 2 = 45 and one of 40 at 30.
  // The second starts at x = 20, where the first ends.
  EXPECT_EQ(seen["row first"].back(), rect(0, 45, 20, 10));
  EXPECT_EQ(seen["row second"].back(), rect(20, 30, 30, 40));
  // The column lies below the 100 px row, hence y = 100, and its second child follows 10 px
  // further down.
  EXPECT_EQ(seen["column first"].back(), rect(0, 100, 200, 10)) << "no width: the column's";
  EXPECT_EQ(seen["column second"].back(), rect(0, 110, 50, 20));
}

TEST(KitStyledExt, TheReflectionEntriesApplyTheFlexStylesOrNothingAndRefuseAnotherBox) {
  std::vector<zoda::FunctionReflection> entries = dedo_rive::styled_ext::methods();
  std::vector<std::string_view> names;
  for (const zoda::FunctionReflection& entry : entries) names.push_back(entry.name);
  // The order counts too: the checks at the end take h_flex and v_flex by index.
  EXPECT_EQ(names, (std::vector<std::string_view>{"h_flex", "v_flex", "debug_red", "debug_blue", "debug_yellow",
                                                  "debug_green", "debug_pink"}));

  // A refinement with settings of its own, some of which the flex entries override.
  StyleRefinement base;
  base.opacity = 0.5f;
  base.display = zoda::style::Display::Grid;
  base.align_items = zoda::style::AlignItems::End;
  // Both expectations start from the base, so its opacity has to survive the flex entries while
  // display and, for the row, align_items are replaced.
  StyleRefinement row = base, column = base;
  row.display = column.display = zoda::style::Display::Flex;
  row.flex_direction = zoda::style::FlexDirection::Row;
  row.align_items = zoda::style::AlignItems::Center;
  column.flex_direction = zoda::style::FlexDirection::Column;
  const std::map<std::string_view, StyleRefinement> expected = {
      {"h_flex", row},     {"v_flex", column},     {"debug_red", base}, {"debug_blue", base},
      {"debug_yellow", base}, {"debug_green", base}, {"debug_pink", base},
  };
  for (const zoda::FunctionReflection& entry : entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.invoke(base), expected.at(entry.name));
    bool flex = entry.name == "h_flex" || entry.name == "v_flex";
    EXPECT_EQ(entry.documentation.empty(), !flex) << "only the flex entries are documented";
    // A boxed int in place of a style refinement must stop with this message instead of being read
    // as a style.
    EXPECT_FATAL((void)entry.invoke(zoda::Box::make<int>(3)), "Type mismatch in reflection wrapper");
  }
  EXPECT_NE(entries[0].documentation.find("centred on the cross axis"), std::string_view::npos);
  EXPECT_NE(entries[1].documentation.find("a child without a width fills the"), std::string_view::npos);

  // The builders are divs with the same styles.
  StyleRefinement empty;
  // Starting from an empty refinement, the entry's result holds only what the entry itself sets.
  EXPECT_EQ(dedo_rive::h_flex().style(), entries[0].invoke(empty));
  EXPECT_EQ(dedo_rive::v_flex().style(), entries[1].invoke(empty));
}

}  // namespace
}  // namespace kit_init_test
