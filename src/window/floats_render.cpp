// Drawing a floating block: its content (a terminal or a mod copy), the drawer that shows only a
// strip of it until it opens, its frame, the glide into a new place after a drop, and where it
// sits in its area (or under the pointer while it is dragged).
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "src/layout/node.h"
#include "src/mods/mod_host.h"
#include "src/settings/effective.h"
#include "src/window/gestures_render.h"
#include "src/window/look.h"
#include "src/window/window.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace mirvo_app::window {

namespace {

using zoda::px;

void float_cover(zoda::StyleRefinement& s) {
  s.position = zoda::style::Position::Absolute;
  s.inset = {zoda::Length(px(0)), zoda::Length(px(0)), zoda::Length(px(0)), zoda::Length(px(0))};
}

// A small card of text in a float: why its copy did not load, or what it waits for.
zoda::Div float_note(zoda::Div box, float z, zoda::Hsla color, std::string text) {
  zoda::StyleRefinement& s = box.style();
  s.max_size.width = zoda::Length(px(360 * z));
  const zoda::DefiniteLength pad = zoda::DefiniteLength(zoda::rems(0.5f));
  s.padding = {pad, pad, pad, pad};
  const zoda::AbsoluteLength r = px(8 * z);
  s.corner_radii = {r, r, r, r};
  s.background = zoda::style::Fill{zoda::Background::from(color_of("popover"))};
  s.text.font_size = zoda::AbsoluteLength(zoda::rems(0.75f));
  s.text.color = color;
  std::move(box).child(zoda::SharedString(std::move(text)));
  return box;
}

// What a float shows: its terminal, else its mod copy (the copy's view, what it waits for, or why
// it did not load).
zoda::Div float_content(MainWindow& self, const layout::Float& f, const std::string& key, float z, zoda::App& app) {
  const AppWindow& core = *self.core;
  zoda::Div box = zoda::div();
  box.style().position = zoda::style::Position::Relative;
  if (std::holds_alternative<layout::Content::Terminal>(f.content.value))
    if (auto term = core.terms.find(key); term != core.terms.end() && term->second.view)
      if (auto view = self.joined->terminal_views.find(term->second.view.get()); view != self.joined->terminal_views.end()) {
        zoda::StyleRefinement& s = box.style();
        s.size.width = zoda::Length(px(560 * z));
        s.size.height = zoda::Length(px(320 * z));
        const zoda::AbsoluteLength r = px(10 * z);
        s.corner_radii = {r, r, r, r};
        s.overflow = {zoda::style::Overflow::Hidden, zoda::style::Overflow::Hidden};
        std::move(box).child(shown_terminal(view->second, app));
        return box;
      }
  auto copy = core.copies.find(key);
  if (copy == core.copies.end()) return box;
  const Copy& c = copy->second;
  if (c.view) {
    // A float is as big as its copy draws itself: the view is laid out with its content, for a
    // cached view would take its size from the style it is given alone and measure nothing.
    std::move(box).key_context(std::string_view("Mod mod = " + c.instance.name));
    if (!self.joined->mods) return box;
    if (std::optional<zoda::AnyView> view = self.joined->mods->script_view(*c.view))
      std::move(box).child(zoda::element::into_any_element(std::move(*view).into_element()));
    else if (std::optional<std::string> waiting = self.joined->mods->pending(*c.view))
      return float_note(std::move(box), z, color_of("dim"), c.instance.name + ": " + *waiting);
    return box;
  }
  if (!c.error) return box;
  return float_note(std::move(box), z, color_of("blocked"), c.instance.name + " did not load: " + *c.error);
}

zoda::style::AlignItems along_edge(layout::Align align) {
  switch (align) {
    case layout::Align::Start: return zoda::style::AlignItems::FlexStart;
    case layout::Align::Center: return zoda::style::AlignItems::Center;
    case layout::Align::End: return zoda::style::AlignItems::FlexEnd;
  }
  return zoda::style::AlignItems::Center;
}

}  // namespace

zoda::AnyElement render_float(MainWindow& self, const layout::Node& area, const layout::Float& f, zoda::Window&,
                              MainWindow::Context& cx) {
  AppWindow& core = *self.core;
  const float z = settings::zoom();
  const int64_t now = core.ports.executor ? core.ports.executor->now_ms() : 0;
  const std::string frame_key = floats::frame_key(f.id);
  const std::string content_key = frame_key + "#content";
  const bool dragged = core.float_drag && core.float_drag->id == f.id && core.float_drag->track.moved;
  const layout::Edge edge = dragged ? core.float_drag->edge : f.edge;
  const std::optional<Rect> measured = core.drawn(content_key);
  const std::weak_ptr<AppWindow> weak = core.weak_from_this();

  zoda::Div content = float_content(self, f, frame_key, z, cx.app());
  std::move(content).child(bounds_recorder(content_key, weak, Remeasure::OnResize));

  // A drawer shows a strip of its content until it opens: on the right edge the content's
  // right-hand part, on the left edge its left-hand part.
  const auto peek = core.peek_animations.find(f.id);
  const float progress = peek == core.peek_animations.end() ? 0.0f : peek->second.value(now);
  const std::optional<float> drawer =
      floats::drawer_width(f.peek, z, edge, measured ? std::optional(measured->width) : std::nullopt, progress);
  zoda::AnyElement inside = zoda::element::into_any(std::move(content));
  if (drawer) {
    zoda::Div clip = zoda::div();
    zoda::StyleRefinement& s = clip.style();
    s.position = zoda::style::Position::Absolute;
    s.inset.top = zoda::Length(px(5 * z));
    s.inset.left = zoda::Length(px(edge == layout::Edge::Right ? *drawer - measured->width : 0.0f));
    inside = zoda::element::into_any(std::move(clip).child(std::move(inside)));
  }

  zoda::Div frame = zoda::div();
  {
    zoda::StyleRefinement& s = frame.style();
    s.position = zoda::style::Position::Relative;
    if (!measured || (measured->width >= 1 && measured->height >= 1)) {
      s.padding.top = zoda::DefiniteLength(px(5 * z));
      s.padding.bottom = zoda::DefiniteLength(px(5 * z));
      s.background = zoda::style::Fill{zoda::Background::from(color_of("popover"))};
      s.border_widths = {px(1), px(1), px(1), px(1)};
      s.border_color = color_of(dragged ? "accent" : "border");
      const zoda::AbsoluteLength r = px(12 * z);
      s.corner_radii = {r, r, r, r};
      std::move(frame).shadow_lg();
    }
    if (drawer) {
      zoda::StyleRefinement& d = frame.style();
      d.size.width = zoda::Length(px(*drawer + 2));
      d.size.height = zoda::Length(px(measured->height + 2 * 5 * z + 2));
      d.overflow = {zoda::style::Overflow::Hidden, zoda::style::Overflow::Hidden};
    }
    if (auto settle = core.settle_animations.find(f.id); settle != core.settle_animations.end()) {
      const Point shift = settle->second.shift(now);
      s.inset.left = zoda::Length(px(shift.x));
      s.inset.top = zoda::Length(px(shift.y));
    }
  }
  zoda::element::Stateful<zoda::Div> framed = std::move(frame).id(zoda::SharedString(f.id));
  // A float is a panel over its area: what lies under it (a terminal) sees no hover or press.
  std::move(framed)
      .block_mouse()
      .on_hover([weak, id = f.id](bool over, zoda::Window&, zoda::App&) {
        if (auto owner = weak.lock()) owner->float_hovered(id, over);
      })
      .on_mouse_down(zoda::MouseButton::Left,
                     [weak, id = f.id, area = area.id](const zoda::MouseDownEvent& e, zoda::Window&, zoda::App&) {
                       auto owner = weak.lock();
                       if (!owner) return;
                       owner->float_press(id, area, Point{e.position.x.value, e.position.y.value});
                       // The next frame puts up the layer that follows the pointer.
                       if (owner->ports.ui) owner->ports.ui->redraw();
                     })
      .child(std::move(inside));

  zoda::Div wrapper = zoda::div();
  {
    zoda::StyleRefinement& s = wrapper.style();
    s.position = zoda::style::Position::Relative;
    s.flex_grow = 0;
    s.flex_shrink = 0;
    s.flex_basis = zoda::Length::auto_();
    // Laid out but unseen until its size is known, so that it never shows in a wrong place.
    if (!measured) s.opacity = 0.0f;
  }
  std::move(wrapper).child(std::move(framed)).child(bounds_recorder(frame_key, weak));

  zoda::Div placement = zoda::div();
  float_cover(placement.style());
  const std::optional<Rect> area_bounds = core.drawn(area.id);
  if (dragged && area_bounds) {
    // Follows the pointer, the grabbed point staying under it.
    const Rect drawn_frame = core.drawn(frame_key).value_or(Rect{});
    const FloatDrag& drag = *core.float_drag;
    zoda::StyleRefinement& s = wrapper.style();
    s.position = zoda::style::Position::Absolute;
    s.inset.left = zoda::Length(px(drag.track.current.x - area_bounds->x - drawn_frame.width * drag.grab.x));
    s.inset.top = zoda::Length(px(drag.track.current.y - area_bounds->y - drawn_frame.height * drag.grab.y));
    s.opacity = 0.92f;
  } else {
    zoda::StyleRefinement& s = placement.style();
    const zoda::DefiniteLength inset = zoda::DefiniteLength(px(12 * z));
    s.padding = {inset, inset, inset, inset};
    s.display = zoda::style::Display::Flex;
    const bool vertical = f.edge == layout::Edge::Left || f.edge == layout::Edge::Right;
    s.flex_direction = vertical ? zoda::style::FlexDirection::Row : zoda::style::FlexDirection::Column;
    s.justify_content = f.edge == layout::Edge::Right || f.edge == layout::Edge::Bottom
                            ? zoda::style::JustifyContent::FlexEnd
                            : zoda::style::JustifyContent::FlexStart;
    s.align_items = along_edge(f.align);
  }
  return zoda::element::into_any(std::move(placement).child(std::move(wrapper)));
}

void animate_floats(AppWindow& core, zoda::Window& window) {
  if (!core.ports.executor) return;
  if (core.animate_floats(core.ports.executor->now_ms())) window.request_animation_frame();
}

}  // namespace mirvo_app::window
