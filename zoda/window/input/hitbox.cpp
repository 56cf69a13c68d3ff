/*
 * Finds the hitboxes under a point and answers hover and scroll questions from the result. The
 * list is walked from its end, so later hitboxes count as lying in front. A hit test yields one
 * front-to-back list whose first part is hovered, while the rest can only take scrolling.
 */
#include "zoda/window/input/hitbox.h"

#include <algorithm>

#include "zoda/window/frame/frame.h"

namespace zoda::window::hitbox {

// Searches only the hovered prefix; an id further back is under the pointer but covered for
// hovering.
bool HitTest::is_hovered(HitboxId id) const {
  return std::find(ids.begin(), ids.begin() + static_cast<ptrdiff_t>(hovered_count), id) !=
         ids.begin() + static_cast<ptrdiff_t>(hovered_count);
}

bool HitTest::contains(HitboxId id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// Order matters, and so does the hovered count: the same ids with a different split are unequal.
bool operator==(const HitTest& a, const HitTest& b) {
  return a.hovered_count == b.hovered_count && a.ids.size() == b.ids.size() &&
         std::equal(a.ids.begin(), a.ids.end(), b.ids.begin());
}

bool Hitbox::is_hovered(const Window& window) const {
  // The override is tested first, so it wins even while the keyboard is the current input.
  if (window.hover_override_hitbox() == id) return true;
  return window.input_modality() != InputModality::Keyboard && window.mouse_hit_test().is_hovered(id);
}

bool Hitbox::is_hovered_ignoring_keyboard(const Window& window) const {
  return window.hover_override_hitbox() == id || window.mouse_hit_test().is_hovered(id);
}

// Runs a new test on the rendered frame, so neither the override nor the input modality plays a
// part.
bool Hitbox::is_hovered_at(Window& window, Point<Pixels> point) const {
  return window.rendered_frame().hit_test(point).is_hovered(id);
}

bool Hitbox::should_handle_scroll(const Window& window) const { return hitbox::should_handle_scroll(id, window); }

bool should_handle_scroll(HitboxId id, const Window& window) { return window.mouse_hit_test().contains(id); }

namespace {

// Whether the point lies inside both the box and its clip, half-open on every side. Evaluated in
// full, without branches: this runs for every hitbox of the frame on every pointer event, and
// branching on each of the four edges costs more than computing them all.
bool contains_point(const Hitbox& hitbox, float x, float y) {
  const Bounds<Pixels>& box = hitbox.bounds;
  const Bounds<Pixels>& mask = hitbox.content_mask.bounds;
  float left = std::max(box.origin.x.value, mask.origin.x.value);
  float top = std::max(box.origin.y.value, mask.origin.y.value);
  // A box from 10 to 30 clipped by a mask from 0 to 25 accepts x from 10 up to, but not including,
  // 25. When the two don't overlap, right is not beyond left and no point fits.
  float right = std::min(box.origin.x.value + box.size.width.value, mask.origin.x.value + mask.size.width.value);
  float bottom = std::min(box.origin.y.value + box.size.height.value, mask.origin.y.value + mask.size.height.value);
  return (left <= x) & (x < right) & (top <= y) & (y < bottom);
}

}  // namespace

// Front to back, PassThrough, BlockExceptScroll, PassThrough, Block and one more give four ids
// with two hovered: the second fixes the count, the fourth ends the walk.
HitTest hit_test(std::span<const Hitbox> hitboxes, Point<Pixels> point) {
  HitTest result;
  bool seen_block_except_scroll = false;
  const float x = point.x.value;
  const float y = point.y.value;
  for (auto hitbox = hitboxes.rbegin(); hitbox != hitboxes.rend(); ++hitbox) {
    if (!contains_point(*hitbox, x, y)) continue;
    result.ids.push_back(hitbox->id);
    switch (hitbox->mode) {
      case HitboxMode::Block:
        // An earlier BlockExceptScroll has already fixed the count, which must not grow to take in
        // what lies behind it.
        if (!seen_block_except_scroll) result.hovered_count = result.ids.size();
        return result;
      case HitboxMode::BlockExceptScroll:
        if (!seen_block_except_scroll) result.hovered_count = result.ids.size();
        seen_block_except_scroll = true;
        break;
      case HitboxMode::PassThrough:
        break;
    }
  }
  // Nothing blocked hovering, so the whole list is hovered; with no hit the count is zero.
  if (!seen_block_except_scroll) result.hovered_count = result.ids.size();
  return result;
}

// Ignores the modes, so hitboxes behind a Block are listed too, front to back.
small_vec::SmallVec<HitboxId, 8> all_under(std::span<const Hitbox> hitboxes, Point<Pixels> point) {
  small_vec::SmallVec<HitboxId, 8> under;
  for (auto hitbox = hitboxes.rbegin(); hitbox != hitboxes.rend(); ++hitbox)
    if (contains_point(*hitbox, point.x.value, point.y.value)) under.push_back(hitbox->id);
  return under;
}

}  // namespace zoda::window::hitbox
