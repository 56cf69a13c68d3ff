// Stand-in elements for the frame benchmarks: a 12x12 cell with a hitbox and a quad, and a
// wrapping row of children.
#pragma once

#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/frame.h"

namespace zoda_bench_grid {

using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Window;
using zoda::element::NoState;
using zoda::inspector::InspectorElementId;
using zoda::layout_engine::LayoutId;

inline zoda::scene::Quad quad_at(Bounds<Pixels> bounds, float scale) {
  zoda::scene::Quad quad;
  quad.bounds = {{zoda::ScaledPixels(bounds.origin.x.value * scale), zoda::ScaledPixels(bounds.origin.y.value * scale)},
                 {zoda::ScaledPixels(bounds.size.width.value * scale),
                  zoda::ScaledPixels(bounds.size.height.value * scale)}};
  quad.content_mask.bounds = quad.bounds;
  return quad;
}

// A 12x12 box with a hitbox and a quad.
struct Cell : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = zoda::HitboxId;

  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w,
                                              App& a) {
    zoda::style::Style style;
    style.size = {zoda::px(12), zoda::px(12)};
    return {w.request_layout(std::move(style), {}, a), {}};
  }
  zoda::HitboxId prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&,
                          Window& w, App&) {
    return w.insert_hitbox(bounds, zoda::HitboxMode::PassThrough).id;
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&,
             zoda::HitboxId&, Window& w, App&) {
    w.next_frame().scene.insert_primitive(quad_at(bounds, w.scale_factor()));
  }
};

// A wrapping row of children.
struct Row : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;
  std::vector<AnyElement> children;
  zoda::style::Style style = wrapping();

  static zoda::style::Style wrapping() {
    zoda::style::Style style;
    style.display = zoda::style::Display::Flex;  // the default, block, would stack the children
    style.flex_wrap = zoda::style::FlexWrap::Wrap;
    return style;
  }
  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w,
                                              App& a) {
    std::vector<LayoutId> ids;
    ids.reserve(children.size());
    for (AnyElement& child : children) ids.push_back(child.request_layout(w, a));
    return {w.request_layout(style, ids, a), {}};
  }
  NoState prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window& w,
                   App& a) {
    for (AnyElement& child : children) (void)child.prepaint(w, a);
    return {};
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window& w,
             App& a) {
    for (AnyElement& child : children) child.paint(w, a);
  }
};

// A row of `count` cells.
inline AnyElement cells(uint32_t count) {
  Row row;
  row.children.reserve(count);
  for (uint32_t i = 0; i < count; ++i) row.children.push_back(zoda::element::into_any(Cell{}));
  return zoda::element::into_any(std::move(row));
}

}  // namespace zoda_bench_grid
