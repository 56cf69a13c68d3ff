// Where a pile puts its toasts: the heights of the collapsed and the expanded pile, each toast's
// offset from the stack's top for piles that grow down and up, the narrowing and the hiding of
// the toasts behind, toasts not measured yet, and the zone where the pointer keeps a pile open.
#include "kit/base/toast/toast_pile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kit_toast_pile_test {
namespace {

using dedo_rive::toast::hover_zone;
using dedo_rive::toast::lay_out_pile;
using dedo_rive::toast::PileLayout;
using dedo_rive::toast::PileShape;
using zoda::Bounds;
using zoda::Pixels;
using zoda::px;

struct PileCase {
  const char* name;
  std::vector<float> heights;  // oldest first
  bool expanded = false;
  bool upward = false;
  int32_t max_visible = 3;
  float expanded_height = 0;
  float collapsed_height = 0;
  std::vector<float> offsets;
  std::vector<float> insets;  // in a 300 px stack
  std::vector<bool> visible;
};

TEST(ToastPile, PlacesEveryToastForTheCollapsedAndTheExpandedPile) {
  const std::vector<PileCase> cases = {
      {"no toast", {}, false, false, 3, 0, 0, {}, {}, {}},
      {"no toast, expanded", {}, true, false, 3, 0, 0, {}, {}, {}},
      {"one toast", {60}, false, false, 3, 60, 60, {0}, {0}, {true}},
      {"one toast, expanded", {60}, true, false, 3, 60, 60, {0}, {0}, {true}},
      // The oldest lies behind the third level: hidden, narrowed as much as the third.
      {"four toasts", {60, 60, 60, 60}, false, false, 3, 282, 102, {42, 28, 14, 0}, {15, 15, 7.5f, 0},
       {false, true, true, true}},
      {"four toasts, expanded", {60, 60, 60, 60}, true, false, 3, 282, 102, {222, 148, 74, 0}, {0, 0, 0, 0},
       {true, true, true, true}},
      {"four toasts growing up", {60, 60, 60, 60}, false, true, 3, 282, 102, {0, 14, 28, 42}, {15, 15, 7.5f, 0},
       {false, true, true, true}},
      {"four toasts growing up, expanded", {60, 60, 60, 60}, true, true, 3, 282, 102, {0, 74, 148, 222},
       {0, 0, 0, 0}, {true, true, true, true}},
      // The newest is not measured yet: it counts 0 px, and the others stand as if it had no height.
      {"an unmeasured newest toast, expanded", {60, 60, 0}, true, false, 3, 148, 88, {88, 14, 0}, {0, 0, 0},
       {true, true, true}},
      // A tall toast behind a short one decides the collapsed height.
      {"a tall toast behind", {100, 40}, false, false, 3, 154, 114, {14, 0}, {7.5f, 0}, {true, true}},
      {"a tall toast behind, growing up", {100, 40}, false, true, 3, 154, 114, {0, 74}, {7.5f, 0}, {true, true}},
      {"no level shown behind the front counts as one", {60, 60}, false, false, 0, 134, 74, {14, 0}, {0, 0},
       {false, true}},
  };
  for (const PileCase& c : cases) {
    SCOPED_TRACE(c.name);
    PileShape shape;
    shape.upward = c.upward;
    shape.max_visible = c.max_visible;
    const PileLayout pile = lay_out_pile(c.heights, shape, c.expanded, 300);
    EXPECT_FLOAT_EQ(pile.expanded_height, c.expanded_height);
    EXPECT_FLOAT_EQ(pile.collapsed_height, c.collapsed_height);
    EXPECT_FLOAT_EQ(pile.height, c.expanded ? c.expanded_height : c.collapsed_height);
    ASSERT_EQ(pile.slots.size(), c.heights.size());
    for (size_t i = 0; i < pile.slots.size(); ++i) {
      SCOPED_TRACE("toast " + std::to_string(i));
      EXPECT_FLOAT_EQ(pile.slots[i].offset, c.offsets[i]);
      EXPECT_FLOAT_EQ(pile.slots[i].inset, c.insets[i]);
      EXPECT_EQ(pile.slots[i].visible, c.visible[i]);
    }
  }
}

TEST(ToastPile, ThePointerKeepsTheWholeStackOpenOrTheCollapsedPileAtItsGrowingEdge) {
  // A stack at (50, 20), 300 px wide, drawn 200 px high; the collapsed pile is 102 px.
  const Bounds<Pixels> stack{{px(50), px(20)}, {px(300), px(200)}};
  struct Case {
    const char* name;
    bool expanded;
    bool upward;
    float top;
    float height;
  } cases[] = {
      {"expanded", true, false, 20, 200},
      {"expanded, growing up", true, true, 20, 200},
      {"collapsed", false, false, 20, 102},
      {"collapsed, growing up", false, true, 118, 102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bounds<Pixels> zone = hover_zone(stack, c.expanded, c.upward, 102);
    EXPECT_EQ(zone, (Bounds<Pixels>{{px(50), px(c.top)}, {px(300), px(c.height)}}));
  }
}

}  // namespace
}  // namespace kit_toast_pile_test
