/*
 * Draws two overlapping squares and shows which of them the pointer hovers, as decided by their
 * hitboxes. For each frame HitView builds a HitElement from its flag; prepaint registers the
 * hitboxes, then paint asks them about hover, fills the squares and adds the mouse listeners. The
 * listeners hold copies of that frame's hitboxes and hover answers, so a later move can be
 * compared with what was drawn and call for a new frame only when the two differ.
 */
#include "tools/zoda_demo/hit_page.h"

#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "tools/zoda_demo/app_window.h"
#include "tools/zoda_demo/page_style.h"
#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"

namespace zoda_demo::hit_page {

namespace {

using zoda::App;
using zoda::Bounds;
using zoda::Hitbox;
using zoda::Hsla;
using zoda::Pixels;
using zoda::Window;
using zoda::px;

// The last argument is a side length, not a far corner: square(100, 100, 100) ends at 200 and
// shares the area from 100 to 150 on both axes with square(50, 50, 100).
Bounds<Pixels> square(float x, float y, float size) { return {{px(x), px(y)}, {px(size), px(size)}}; }

// Index i in kTargets is also index i in PrepaintState and in the hover answers, so the three must
// keep the same order and length.
struct Target {
  const char* name;
  Bounds<Pixels> bounds;
  zoda::HitboxMode mode;
  uint32_t color;
  zoda::style::CursorStyle cursor;
};

// A first, passing the pointer through; B after it, on top, blocking what lies beneath.
const std::array<Target, 2> kTargets{{
    {"A", square(50, 50, 100), zoda::HitboxMode::PassThrough, 0x0000ff, zoda::style::CursorStyle::Crosshair},
    {"B", square(100, 100, 100), zoda::HitboxMode::Block, 0x00ff00, zoda::style::CursorStyle::Pointer},
}};

struct HitElement : zoda::element::ElementDefaults {
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = std::array<Hitbox, 2>;
  bool print_events = false;

  // A default style without children is enough, because the squares have fixed positions and take
  // nothing from layout.
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               Window& window, App& app) {
    return {window.request_layout(zoda::style::Style{}, {}, app), {}};
  }
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels>,
                         RequestLayoutState&, Window& window, App&) {
    // Elements of a braced list are evaluated left to right, so A is inserted before B, and that
    // order decides which one lies on top.
    return {window.insert_hitbox(kTargets[0].bounds, kTargets[0].mode),
            window.insert_hitbox(kTargets[1].bounds, kTargets[1].mode)};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds<Pixels> bounds,
             RequestLayoutState&, PrepaintState& hitboxes, Window& window, App&) {
    window.paint_quad({.bounds = bounds, .background = zoda::Background::from(color(0xc8c8c8))});
    // Kept for the move listener, which needs to know what this frame has drawn.
    std::array<bool, 2> hovered{};
    for (size_t i = 0; i < kTargets.size(); ++i) {
      const Target& target = kTargets[i];
      const Hitbox& hitbox = hitboxes[i];
      hovered[i] = hitbox.is_hovered(window);
      window.paint_quad({.bounds = target.bounds, .background = zoda::Background::from(color(hovered[i] ? 0xff0000 : target.color))});
      window.set_cursor_style(target.cursor, hitbox);
      if (print_events)
        window.on_mouse_event<zoda::MouseDownEvent>(
            [name = target.name, hitbox](const zoda::MouseDownEvent&, zoda::DispatchPhase phase, Window& w, App&) {
              // The hitbox is asked again when the event arrives, so the line tells the hover
              // state of that moment and not the one painted.
              std::printf("{\"listener\":\"%s\",\"phase\":\"%s\",\"hovered\":%s}\n", name,
                          phase == zoda::DispatchPhase::Capture ? "capture" : "bubble",
                          hitbox.is_hovered(w) ? "true" : "false");
              // Without the flush a reader on a pipe would get the lines late, in blocks.
              std::fflush(stdout);
            });
    }
    // A move that changes what is hovered draws the page again.
    window.on_mouse_event<zoda::MouseMoveEvent>(
        [hitboxes, hovered](const zoda::MouseMoveEvent&, zoda::DispatchPhase phase, Window& w, App&) {
          // The listener runs in both phases; acting in one of them is enough to compare once for
          // each move.
          if (phase != zoda::DispatchPhase::Bubble) return;
          if (hitboxes[0].is_hovered(w) != hovered[0] || hitboxes[1].is_hovered(w) != hovered[1]) w.refresh();
        });
  }
};

struct HitView {
  bool print_events = false;
  zoda::AnyElement render(Window&, zoda::Context<HitView>&) {
    return zoda::element::into_any(HitElement{{}, print_events});
  }
};

}  // namespace

int run(const Options& o) {
  return run_application([&](App& app) -> zoda::Result<void> {
    auto opened = app.open_window<HitView>(
        page_window_options("hit", {px(300), px(300)}, o.position), [&](Window&, App& inner) {
          return inner.new_entity<HitView>([&](zoda::Context<HitView>&) { return HitView{o.print_events}; });
        });
    if (!opened) return std::unexpected(opened.error());
    return {};
  });
}

}  // namespace zoda_demo::hit_page
