// What a cached view keeps from the frame it last rendered: the key it rendered under (text
// style, bounds, content mask), the entities it read, and where its prepaint and paint output sit
// in that frame, so that an unchanged view replays those ranges instead of rendering again.
#pragma once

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
  // The entities first read while the view's subtree rendered, laid out and prepainted.
  app::entity_map::AccessedSet accessed_entities;
  window::PrepaintRange prepaint_range;
  window::PaintRange paint_range;  // zeros until the paint of the frame that rendered it
  // Whether the view rendered under this key; a state made afresh holds no key yet.
  bool rendered = false;

  // The view may replay its last frame under this key.
  bool same_key(const Bounds<Pixels>& other_bounds, const scene::ContentMask<Pixels>& other_mask,
                const style::TextStyle& other_style) const {
    return rendered && bounds == other_bounds && content_mask == other_mask && text_style == other_style;
  }
};

}  // namespace zoda::view

namespace zoda {
using view::ViewElementState;
}
