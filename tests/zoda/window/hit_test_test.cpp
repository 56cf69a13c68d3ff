// The hit test over a frame's hitboxes: edges, content masks, the three modes and their
// combinations, and a differential check against a brute-force scan.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zoda/window/input/hitbox.h"

namespace {

using zoda::Bounds;
using zoda::Hitbox;
using zoda::HitboxId;
using zoda::HitboxMode;
using zoda::HitTest;
using zoda::Pixels;
using zoda::Point;
using zoda::px;

// The last two arguments are a size, not a far corner: rect(10, 10, 20, 20) spans 10 to 30 on both
// axes.
Bounds<Pixels> rect(float x, float y, float w, float h) { return {{px(x), px(y)}, {px(w), px(h)}}; }
// The default mask covers 0 to 1000, more than any box that relies on it here, so clipping only
// plays a part where a test passes its own mask.
Hitbox hitbox(HitboxId id, Bounds<Pixels> bounds, HitboxMode mode = HitboxMode::PassThrough,
              Bounds<Pixels> mask = rect(0, 0, 1000, 1000)) {
  return Hitbox{id, bounds, zoda::scene::ContentMask<Pixels>{mask}, mode};
}
// Copying into a plain vector lets two results, or a result and a literal list, be compared and
// printed by gtest.
std::vector<HitboxId> ids(const HitTest& hit) { return {hit.ids.begin(), hit.ids.end()}; }
Point<Pixels> at(float x, float y) { return {px(x), px(y)}; }

TEST(HitTest, EdgesAndMasks) {
  std::vector<Hitbox> boxes{hitbox(1, rect(10, 10, 20, 20))};
  struct Case {
    Point<Pixels> point;
    bool hit;
  };
  for (const Case& c : std::vector<Case>{{at(10, 10), true},      // top-left corner: inside
                                         {at(29.99f, 29.99f), true},
                                         {at(30, 20), false},     // right edge: outside
                                         {at(20, 30), false},     // bottom edge: outside
                                         {at(9.99f, 20), false}}) {
    EXPECT_EQ(zoda::window::hitbox::hit_test(boxes, c.point).ids.size(), c.hit ? 1u : 0u)
        << c.point.x.value << "," << c.point.y.value;
  }

  // Clipped by its mask: only the overlap counts; a mask that misses the bounds hides it.
  std::vector<Hitbox> clipped{hitbox(1, rect(0, 0, 100, 100), HitboxMode::PassThrough, rect(50, 50, 100, 100))};
  // The box ends at 100 and the mask starts at 50, leaving 50 to 100 on each axis. Thus (60, 60)
  // hits, while (40, 60) is within the box but left of the mask.
  EXPECT_TRUE(zoda::window::hitbox::hit_test(clipped, at(60, 60)).ids.size() == 1);
  EXPECT_TRUE(zoda::window::hitbox::hit_test(clipped, at(40, 60)).ids.empty());
  std::vector<Hitbox> hidden{hitbox(1, rect(0, 0, 100, 100), HitboxMode::PassThrough, rect(200, 200, 10, 10))};
  EXPECT_TRUE(zoda::window::hitbox::hit_test(hidden, at(50, 50)).ids.empty());
  EXPECT_TRUE(zoda::window::hitbox::hit_test({}, at(0, 0)).ids.empty());
}

// Three stacked hitboxes under the point, inserted back to front; the table gives the modes
// from the front and what the hit test lists and counts as hovered.
TEST(HitTest, ModeMatrix) {
  using M = HitboxMode;
  struct Case {
    M front, middle, back;
    // Front first, so the box inserted last, id 3, leads the list.
    std::vector<HitboxId> ids;
    // Length of the leading part of ids that counts as hovered; it can be shorter than the list.
    size_t hovered;
  };
  const M P = M::PassThrough, B = M::Block, S = M::BlockExceptScroll;
  // In {P, S, B} the S box stops hovering at 2, yet the scan goes on and lists the B box too,
  // giving {3, 2, 1} and 2. In {S, B, P} the B box ends the list at {3, 2}, with hovering already
  // stopped at 1.
  std::vector<Case> cases{
      {P, P, P, {3, 2, 1}, 3}, {B, P, P, {3}, 1},       {S, P, P, {3, 2, 1}, 1}, {P, B, P, {3, 2}, 2},
      {P, S, P, {3, 2, 1}, 2}, {P, P, B, {3, 2, 1}, 3}, {P, P, S, {3, 2, 1}, 3}, {S, B, P, {3, 2}, 1},
      {S, S, P, {3, 2, 1}, 1}, {B, B, B, {3}, 1},       {S, P, B, {3, 2, 1}, 1}, {P, S, B, {3, 2, 1}, 2},
  };
  auto name = [](M m) { return m == M::PassThrough ? "P" : m == M::Block ? "B" : "S"; };
  for (const Case& c : cases) {
    // The boxes are nested and all contain (50, 50), so only the modes can change the result.
    std::vector<Hitbox> boxes{hitbox(1, rect(0, 0, 100, 100), c.back), hitbox(2, rect(10, 10, 80, 80), c.middle),
                              hitbox(3, rect(20, 20, 60, 60), c.front)};
    HitTest hit = zoda::window::hitbox::hit_test(boxes, at(50, 50));
    std::string label = std::string(name(c.front)) + name(c.middle) + name(c.back);
    EXPECT_EQ(ids(hit), c.ids) << label;
    EXPECT_EQ(hit.hovered_count, c.hovered) << label;
  }
}

TEST(HitTest, MoreThanEightHitsAreAllListed) {
  std::vector<Hitbox> boxes;
  for (HitboxId id = 0; id < 20; ++id) boxes.push_back(hitbox(id, rect(0, 0, 10, 10)));
  HitTest hit = zoda::window::hitbox::hit_test(boxes, at(5, 5));
  // Fatal on mismatch, because the next check indexes the first element.
  ASSERT_EQ(hit.ids.size(), 20u);
  EXPECT_EQ(hit.ids[0], 19u);
  EXPECT_EQ(hit.hovered_count, 20u);
}

// The scan as the rule reads: every hitbox, front first, clipped, half-open; listed until the
// first Block; hovered up to the first blocking hitbox of either kind.
HitTest brute_force(const std::vector<Hitbox>& boxes, Point<Pixels> p) {
  HitTest result;
  std::optional<size_t> hovered;
  // The decrement sits in the condition so the unsigned index reaches 0 without wrapping, and an
  // empty vector skips the loop.
  for (size_t i = boxes.size(); i-- > 0;) {
    const Hitbox& h = boxes[i];
    float left = std::max(h.bounds.origin.x.value, h.content_mask.bounds.origin.x.value);
    float top = std::max(h.bounds.origin.y.value, h.content_mask.bounds.origin.y.value);
    float right = std::min(h.bounds.origin.x.value + h.bounds.size.width.value,
                           h.content_mask.bounds.origin.x.value + h.content_mask.bounds.size.width.value);
    float bottom = std::min(h.bounds.origin.y.value + h.bounds.size.height.value,
                            h.content_mask.bounds.origin.y.value + h.content_mask.bounds.size.height.value);
    // An empty overlap has right <= left or bottom <= top, so no point can pass, and zero-sized
    // boxes need no special case.
    if (!(left <= p.x.value && p.x.value < right && top <= p.y.value && p.y.value < bottom)) continue;
    result.ids.push_back(h.id);
    // Taken after the push, so the blocking box counts itself; the !hovered test keeps the
    // frontmost blocker's count when later ones are met.
    if (h.mode != HitboxMode::PassThrough && !hovered) hovered = result.ids.size();
    if (h.mode == HitboxMode::Block) break;
  }
  // With no blocker, everything listed is hovered.
  result.hovered_count = hovered.value_or(result.ids.size());
  return result;
}

TEST(HitTest, MatchesABruteForceScanOverRandomHitboxes) {
  // The fixed seed makes a reported round and probe repeatable with the same build.
  std::mt19937 rng(34);
  // Multiples of 2.5 from 0 to 100 are exact in float, as are their sums, so edge comparisons
  // carry no rounding error.
  auto coordinate = [&] { return static_cast<float>(std::uniform_int_distribution<int>(0, 40)(rng)) * 2.5f; };
  for (int round = 0; round < 300; ++round) {
    std::vector<Hitbox> boxes;
    size_t count = std::uniform_int_distribution<size_t>(0, 40)(rng);
    for (size_t i = 0; i < count; ++i) {
      // Draws 0, 3 and 6 out of 0 to 6 select mode value 1 or 2, so about three boxes in seven get
      // a nonzero mode.
      auto mode = static_cast<HitboxMode>(std::uniform_int_distribution<int>(0, 6)(rng) % 3 == 0
                                              ? std::uniform_int_distribution<int>(1, 2)(rng)
                                              : 0);
      // One mask in four is random. The other is never a limit, since a box reaches at most 100 +
      // 100 = 200.
      Bounds<Pixels> mask = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                                ? rect(coordinate(), coordinate(), coordinate(), coordinate())
                                : rect(0, 0, 200, 200);
      // Ids start at 1000 so that an index returned in place of an id would show up as a mismatch.
      boxes.push_back(hitbox(1000 + i, rect(coordinate(), coordinate(), coordinate(), coordinate()), mode, mask));
    }
    for (int probe = 0; probe < 50; ++probe) {
      Point<Pixels> p = at(coordinate(), coordinate());  // often exactly on an edge
      HitTest expected = brute_force(boxes, p);
      HitTest actual = zoda::window::hitbox::hit_test(boxes, p);
      ASSERT_EQ(ids(actual), ids(expected)) << "round " << round << " probe " << probe;
      ASSERT_EQ(actual.hovered_count, expected.hovered_count) << "round " << round << " probe " << probe;
    }
  }
}

}  // namespace
