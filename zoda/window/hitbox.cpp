/*
 * Works out which hitboxes lie under a point and whether a given one counts as hovered or may take
 * scroll input. hit_test walks its boxes from last to first and yields their ids in that order:
 * the leading hovered_count are hovered, the rest can only be scrolled. The window queries read
 * the hit test kept for the mouse, except is_hovered_at, which tests the rendered frame afresh.
 */
#include "zoda/window/hitbox.h"

#include <algorithm>

#include "zoda/window/frame.h"

namespace zoda::window::hitbox {

bool HitTest::is_hovered(HitboxId id) const {
  return std::find(ids.begin(), ids.begin() + static_cast<ptrdiff_t>(hovered_count), id) !=
         ids.begin() + static_cast<ptrdiff_t>(hovered_count);
}

bool HitTest::contains(HitboxId id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

bool operator==(const HitTest& a, const HitTest& b) {
  return a.hovered_count == b.hovered_count && a.ids.size() == b.ids.size() &&
         std::equal(a.ids.begin(), a.ids.end(), b.ids.begin());
}

bool Hitbox::is_hovered(const Window& window) const {
  // The override is asked first, so it holds even while the keyboard is the input modality.
  if (window.hover_override_hitbox() == id) return true;
  return window.input_modality() != InputModality::Keyboard && window.mouse_hit_test().is_hovered(id);
}

bool Hitbox::is_hovered_ignoring_keyboard(const Window& window) const {
  return window.hover_override_hitbox() == id || window.mouse_hit_test().is_hovered(id);
}

bool Hitbox::is_hovered_at(Window& window, Point<Pixels> point) const {
  return window.rendered_frame().hit_test(point).is_hovered(id);
}

bool Hitbox::should_handle_scroll(const Window& window) const { return hitbox::should_handle_scroll(id, window); }

bool should_handle_scroll(HitboxId id, const Window& window) { return window.mouse_hit_test().contains(id); }

namespace {

// Whether `value` lies in [start, end) of both spans; an empty overlap holds nothing. Plain float
// comparisons: this runs for every hitbox of the frame on every pointer event.
bool inside_both(float value, float start, float extent, float mask_start, float mask_extent) {
  return std::max(start, mask_start) <= value && value < std::min(start + extent, mask_start + mask_extent);
}

}  // namespace

// With A (PassThrough), B (BlockExceptScroll) and C (PassThrough) in that order, all under the
// point, ids become C, B, A and hovered_count stays 2: A can scroll but is not hovered.
HitTest hit_test(std::span<const Hitbox> hitboxes, Point<Pixels> point) {
  HitTest result;
  bool seen_block_except_scroll = false;
  const float x = point.x.value;
  const float y = point.y.value;
  for (auto hitbox = hitboxes.rbegin(); hitbox != hitboxes.rend(); ++hitbox) {
    const Bounds<Pixels>& bounds = hitbox->bounds;
    const Bounds<Pixels>& mask = hitbox->content_mask.bounds;
    if (!inside_both(x, bounds.origin.x.value, bounds.size.width.value, mask.origin.x.value, mask.size.width.value) ||
        !inside_both(y, bounds.origin.y.value, bounds.size.height.value, mask.origin.y.value, mask.size.height.value))
      continue;
    result.ids.push_back(hitbox->id);
    switch (hitbox->mode) {
      case HitboxMode::Block:
        // Behind a BlockExceptScroll box the count is already fixed; this box then only ends the
        // list.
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
  if (!seen_block_except_scroll) result.hovered_count = result.ids.size();
  return result;
}

}  // namespace zoda::window::hitbox
