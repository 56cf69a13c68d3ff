// What a cached view keeps from the frame it last rendered: the key it rendered under (text
// style, bounds, content mask, the opacity and rem size around it), the entities it read, and
// where its prepaint and paint output sit in that frame, so that an unchanged view replays those
// ranges instead of rendering again.
#pragma once

#include <bit>
#include <cstdint>

#include "zoda/app/entity_map.h"
#include "zoda/base/geometry.h"
#include "zoda/scene/scene.h"
#include "zoda/style/style.h"
#include "zoda/window/frame/frame_position.h"

namespace zoda::view {

struct ViewElementState {
  style::TextStyle text_style;
  Bounds<Pixels> bounds;
  scene::ContentMask<Pixels> content_mask;
  // What its paint output was made under besides: the opacity of the elements around it (its
  // colours hold it) and the rem size its lengths were resolved with.
  float opacity = 1;
  Pixels rem_size;
  // The entities first read while the view's subtree rendered, laid out and prepainted.
  app::entity_map::AccessedSet accessed_entities;
  window::PrepaintRange prepaint_range;
  window::PaintRange paint_range;  // zeros until the paint of the frame that rendered it
  // The draw whose paint recorded `paint_range`: only the draw after it can replay that range
  // (an element around the view that was hidden painted nothing of it).
  uint64_t painted_in = UINT64_MAX;
  // Whether the view rendered under this key; a state made afresh holds no key yet.
  bool rendered = false;

  // The view may replay its last frame under this key.
  bool same_key(const Bounds<Pixels>& other_bounds, const scene::ContentMask<Pixels>& other_mask,
                const style::TextStyle& other_style, float other_opacity, Pixels other_rem_size) const {
    return rendered && bounds == other_bounds && content_mask == other_mask &&
           std::bit_cast<uint32_t>(opacity) == std::bit_cast<uint32_t>(other_opacity) && rem_size == other_rem_size &&
           text_style == other_style;
  }
};

}  // namespace zoda::view

namespace zoda {
using view::ViewElementState;
}
