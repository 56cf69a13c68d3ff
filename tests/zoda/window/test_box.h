// A hand-written element for the frame-cycle tests: a sized box with a hitbox and a quad that
// logs its prepaint and paint; it may defer a child and ask for a cursor.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/frame.h"

namespace zoda_window_test {

using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Point;
using zoda::px;
using zoda::Window;
using zoda::element::NoState;
using zoda::inspector::InspectorElementId;
using zoda::layout_engine::LayoutId;

// What the elements of a test saw, in order.
struct Log {
  // Boxes that share a Log append to the same list, so the order of its lines is the order of the
  // calls across the whole tree.
  std::vector<std::string> events;
  int renders = 0;
};

// prepaint hands its hitbox on to paint, where the cursor request needs its id. log must be set,
// since both phases write through it.
struct TestBox : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = zoda::Hitbox;

  std::string name;
  Log* log = nullptr;
  zoda::style::Style style;
  std::vector<AnyElement> children;
  std::optional<AnyElement> deferred;
  uint64_t deferred_priority = 0;
  std::optional<zoda::style::CursorStyle> cursor;

  // With at, the box leaves the flow and sits at that offset through its left and top insets;
  // without it the style's default position stays.
  TestBox(std::string name, Log* log, float width, float height, std::optional<Point<Pixels>> at = {})
      : name(std::move(name)), log(log) {
    style.size = {px(width), px(height)};
    if (at) {
      style.position = zoda::style::Position::Absolute;
      style.inset.left = at->x;
      style.inset.top = at->y;
    }
  }

  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w,
                                              App& a) {
    std::vector<LayoutId> ids;
    for (AnyElement& child : children) ids.push_back(child.request_layout(w, a));
    // A deferred child is laid out in the tree and drawn later.
    if (deferred) ids.push_back(deferred->request_layout(w, a));
    return {w.request_layout(style, ids, a), NoState{}};
  }
  zoda::Hitbox prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&,
                        Window& w, App& a) {
    log->events.push_back("prepaint " + name);
    // Inserted before the children's prepaint, so the box's hitbox comes ahead of theirs in
    // insertion order.
    zoda::Hitbox hitbox = w.insert_hitbox(bounds, zoda::HitboxMode::PassThrough);
    for (AnyElement& child : children) (void)child.prepaint(w, a);
    // The exchange empties deferred, so the child moves to the window here and paint has nothing
    // of it to draw. The child is placed at the box's own origin.
    if (deferred) w.defer_draw(std::move(*std::exchange(deferred, std::nullopt)), bounds.origin, deferred_priority);
    return hitbox;
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&,
             zoda::Hitbox& hitbox, Window& w, App& a) {
    log->events.push_back("paint " + name);
    zoda::scene::Quad quad;
    // The scene takes scaled pixels: at a scale of 2, a width of 10 becomes 20.
    float scale = w.scale_factor();
    quad.bounds = {{zoda::ScaledPixels(bounds.origin.x.value * scale), zoda::ScaledPixels(bounds.origin.y.value * scale)},
                   {zoda::ScaledPixels(bounds.size.width.value * scale), zoda::ScaledPixels(bounds.size.height.value * scale)}};
    quad.content_mask.bounds = quad.bounds;
    // The quad goes in before the children paint, so theirs follow it in the scene.
    w.next_frame().scene.insert_primitive(quad);
    if (cursor) w.next_frame().cursor_styles.push_back({hitbox.id, *cursor});
    for (AnyElement& child : children) child.paint(w, a);
  }
};

}  // namespace zoda_window_test
