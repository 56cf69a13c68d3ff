/*
 * Stateless helpers that compute the ids, roles, node fields and bounds an element's hooks answer
 * with, plus one that paints a child under a narrowed clip.
 */
#include "zoda/element/family_hooks.h"

#include "zoda/accessibility/node.h"
#include "zoda/base/error.h"
#include "zoda/window/window.h"

namespace zoda::element::family_hooks {

void one_shot_taken() { fatal("one-shot callback already taken"); }

ElementId axis_child_id(const ElementId& own, bool horizontal) {
  return ElementId(own, SharedString::from_static(horizontal ? "horizontal" : "vertical"));
}

std::optional<A11yRole> container_a11y_role(std::optional<A11yRole> role) {
  // An empty `role` compares unequal here and is returned empty below.
  if (role == accessibility::Role::GenericContainer) return std::nullopt;
  return role;
}

A11yRole inline_object_a11y_role() { return accessibility::Role::GenericContainer; }

void write_inline_object_a11y(A11yNode& node, const SharedString& label) {
  node.label = std::string(label.view());
  node.read_only = true;
}

Bounds<Pixels> cover_bounds(const Bounds<Pixels>& bounds) {
  // Origin y 100 with height 30 gives y 70; x and size stay.
  return {{bounds.origin.x, bounds.origin.y - bounds.size.height}, bounds.size};
}

void paint_clipped(AnyElement& child, const Bounds<Pixels>& bounds, Window& window, App& app) {
  // Intersecting keeps the mask inside the enclosing clip: x 0..100 under a clip of 50..200 leaves
  // 50..100.
  scene::ContentMask<Pixels> mask{bounds.intersect(window.content_mask().bounds)};
  window.with_content_mask(mask, [&](Window& w) { child.paint(w, app); });
}

}  // namespace zoda::element::family_hooks
