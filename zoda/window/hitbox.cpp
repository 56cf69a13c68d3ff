#include "zoda/window/hitbox.h"

#include <algorithm>

namespace zoda::window::hitbox {

bool HitTest::is_hovered(HitboxId id) const {
  return std::find(ids.begin(), ids.begin() + static_cast<ptrdiff_t>(hovered_count), id) !=
         ids.begin() + static_cast<ptrdiff_t>(hovered_count);
}

bool HitTest::contains(HitboxId id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

HitTest hit_test(std::span<const Hitbox> hitboxes, Point<Pixels> point) {
  HitTest result;
  bool seen_block_except_scroll = false;
  for (auto hitbox = hitboxes.rbegin(); hitbox != hitboxes.rend(); ++hitbox) {
    if (!hitbox->bounds.intersect(hitbox->content_mask.bounds).contains(point)) continue;
    result.ids.push_back(hitbox->id);
    switch (hitbox->mode) {
      case HitboxMode::Block:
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
