#include "src/window/overlays_render.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "src/settings/effective.h"
#include "src/window/look.h"
#include "src/window/main_window.h"
#include "src/window/window.h"
#include "zoda/app/app.h"
#include "zoda/elements/anchored.h"
#include "zoda/elements/text.h"
#include "zoda/window/window.h"

namespace mirvo_app::window {

namespace {

// The element builders change the element in place; a builder's result is never assigned back to
// the element it came from, which would move the element into itself.
using zoda::px;
using zoda::platform::MouseButton;
using zoda::platform::MouseDownEvent;

// What stays of a movable window inside the window's edges, in px not zoomed.
constexpr float window_keeps_inside = 48;
// How far a popup keeps from the window's edges, in px not zoomed.
constexpr float popup_margin = 8;
// Where the first toast sits above the bottom, without and with the update pill below it.
constexpr float toast_bottom = 16;
constexpr float toast_bottom_above_pill = 16 + 34 + 8;
// A notice line of the window's own: padding, one line of text, border, and the gap above it.
constexpr float notice_line_height = 12 + 18 + 12 + 2 + 8;
// The tallest block along the window's bottom right that counts as a bar (a status line).
constexpr float bottom_bar_most = 48;

struct OverlayScene {
  AppWindow& window;
  zoda::Window& ui;
  float width;
  float height;
  float zoom;
  const OverlayParts& parts;
};

// The height, in px not zoomed, of the bar along the window's bottom right edge that the last
// frame drew (the main layout's status line), or 0: the pill, toasts and notices sit above it
// rather than over what it says.
float bottom_bar(const AppWindow& window, float width, float height, float zoom) {
  for (const layout::Node* block : window.layout.visible_blocks()) {
    auto drawn = window.geometry.find(block->id);
    if (drawn == window.geometry.end()) continue;
    const Rect& r = drawn->second;
    if (r.height > 0 && r.height <= bottom_bar_most * zoom && std::abs(r.y + r.height - height) < 1 &&
        std::abs(r.x + r.width - width) < 1)
      return r.height / zoom;
  }
  return 0;
}

zoda::style::Fill filled(std::string_view name) { return zoda::style::Fill{zoda::Background::from(color_of(name))}; }

// An overlay length: a fraction of the window's for values up to 1, else px before zoom. A
// negative size draws as none.
float overlay_length(float value, float window_length, float zoom) {
  return std::max(value <= 1 ? value * window_length : value * zoom, 0.0f);
}

void cover_window(zoda::StyleRefinement& s) {
  s.position = zoda::style::Position::Absolute;
  s.inset = {zoda::Length(px(0)), zoda::Length(px(0)), zoda::Length(px(0)), zoda::Length(px(0))};
}

void text_style(zoda::StyleRefinement& s, float size, std::string_view color) {
  s.text.font_size = zoda::AbsoluteLength(px(size));
  s.text.color = color_of(color);
}

// An overlay's element runs `act` on the window when the window is still there.
template <class F>
auto on_window(const AppWindow& window, F act) {
  return [target = std::weak_ptr<const AppWindow>(window.weak_from_this()), act = std::move(act)](auto&&... args) {
    if (std::shared_ptr<const AppWindow> owner = target.lock())
      act(const_cast<AppWindow&>(*owner), std::forward<decltype(args)>(args)...);
  };
}

// Whether the toast `id` is open and its mod shows it.
bool notice_shown(const AppWindow& window, const std::optional<std::string>& id) {
  if (!id) return false;
  for (const Overlay& o : window.overlays)
    if (o.id == *id) {
      auto copy = window.copies.find(o.copy_key);
      return copy != window.copies.end() && copy->second.view;
    }
  return false;
}

zoda::AnyElement overlay_box(const OverlayScene& scene, const Overlay& o) {
  const float width = overlay_length(o.width, scene.width, scene.zoom);
  const float height = overlay_length(o.height, scene.height, scene.zoom);
  const bool window_kind = o.kind == OverlayKind::Window;

  zoda::Div box = zoda::div();
  zoda::StyleRefinement& s = box.style();
  if (o.width > 0 || !window_kind) s.size.width = zoda::Length(px(width));
  if (o.height > 0 || !window_kind) {
    if (o.fit_content) s.max_size.height = zoda::Length(px(height));
    else s.size.height = zoda::Length(px(height));
  }
  if (!o.frameless) {
    s.background = filled("popover");
    s.border_widths = {px(1), px(1), px(1), px(1)};
    s.border_color = color_of("border");
    const zoda::AbsoluteLength radius = px(8 * scene.zoom);
    s.corner_radii = {radius, radius, radius, radius};
    std::move(box).shadow_lg();
  }
  box.style().overflow = {zoda::style::Overflow::Hidden, zoda::style::Overflow::Hidden};
  box.style().display = zoda::style::Display::Flex;
  std::move(box).block_mouse();
  const bool takes_keyboard = o.kind == OverlayKind::Dialog || o.kind == OverlayKind::Popup;
  if (!o.layout && takes_keyboard) std::move(box).key_context("Overlay");
  std::move(box).child(o.layout ? scene.parts.tree(*o.layout) : scene.parts.slot(o.copy_key));

  if (window_kind) {
    const std::string id = o.id;
    // Any press raises the window first; a left press the content leaves alone starts moving it.
    auto raise = [id](AppWindow& w, const MouseDownEvent&, zoda::Window&, zoda::App&) { w.raise_window(id); };
    auto press = [id](AppWindow& w, const MouseDownEvent& e, zoda::Window&, zoda::App& app) {
      app.stop_propagation();
      w.window_pressed(id, Point{e.position.x.value, e.position.y.value});
    };
    std::move(box)
        .capture_any_mouse_down(on_window(scene.window, raise))
        .on_mouse_down(MouseButton::Left, on_window(scene.window, press));
  } else {
    std::move(box).on_mouse_down(MouseButton::Left, [](const MouseDownEvent&, zoda::Window&, zoda::App& app) {
      app.stop_propagation();
    });
  }
  // Tab and Shift-Tab go round the fields and buttons of a dialog or popup, never out of it.
  return scene.parts.track_focus(std::move(box).id(zoda::SharedString("ov-" + o.id)), o.focus, takes_keyboard);
}

}  // namespace

namespace {

zoda::AnyElement dialog(const OverlayScene& scene, const Overlay& o) {
  zoda::Div backdrop = zoda::div();
  zoda::StyleRefinement& s = backdrop.style();
  cover_window(s);
  s.background = zoda::style::Fill{zoda::Background::from(zoda::Hsla{0, 0, 0, 0.35f})};
  s.display = zoda::style::Display::Flex;
  s.align_items = zoda::style::AlignItems::Center;
  s.justify_content = zoda::style::JustifyContent::Center;
  if (!o.modal)
    std::move(backdrop).on_mouse_down(
        MouseButton::Left, on_window(scene.window, [id = o.id](AppWindow& w, const MouseDownEvent&, zoda::Window&,
                                                               zoda::App&) { w.close_overlay(id); }));
  return zoda::element::into_any_element(std::move(backdrop).child(overlay_box(scene, o)));
}

zoda::AnyElement popup(const OverlayScene& scene, const Overlay& o) {
  float x = o.anchor.x;
  float y = o.anchor.y;
  if (o.top) {
    x = (scene.width - overlay_length(o.width, scene.width, scene.zoom)) * 0.5f;
    y = o.offset * scene.zoom;
  }
  zoda::Div backdrop = zoda::div();
  cover_window(backdrop.style());
  for (MouseButton button : {MouseButton::Left, MouseButton::Right})
    std::move(backdrop).on_mouse_down(
        button, on_window(scene.window, [id = o.id](AppWindow& w, const MouseDownEvent&, zoda::Window&, zoda::App&) {
          w.close_overlay(id);
        }));
  const zoda::Pixels margin = px(popup_margin);
  auto placed = zoda::anchored()
                    .position({px(std::max(x, popup_margin)), px(std::max(y, popup_margin))})
                    .snap_to_window_with_margin({margin, margin, margin, margin})
                    .child(overlay_box(scene, o));
  return zoda::element::into_any_element(std::move(backdrop).child(std::move(placed)));
}

zoda::AnyElement movable_window(const OverlayScene& scene, const Overlay& o) {
  Rect measured;
  auto drawn = scene.window.geometry.find(o.copy_key);
  if (drawn != scene.window.geometry.end()) measured = drawn->second;
  const bool known = drawn != scene.window.geometry.end();

  Point at{(scene.width - measured.width) * 0.5f, (scene.height - measured.height) * 0.5f};
  if (o.place) at = *o.place;
  // A window being moved keeps the point it was grabbed by under the pointer.
  const AppWindow::WindowPress& press = scene.window.window_press;
  if (press.id == o.id && press.moving) at = Point{press.pointer.x - press.grab.x, press.pointer.y - press.grab.y};
  const float left =
      std::max(std::min(at.x, scene.width - window_keeps_inside), window_keeps_inside - measured.width);
  const float top = std::max(std::min(at.y, scene.height - window_keeps_inside), 0.0f);

  // The wrapper is as big as the box: a recorder over it notes the box's bounds for the next
  // frame, and asks for that frame when they are new or the box changed size (what it shows
  // changed), so that it is placed by the size it has.
  zoda::AnyElement measure = bounds_recorder(o.copy_key, scene.window.weak_from_this(), Remeasure::OnResize);

  zoda::Div wrapper = zoda::div();
  zoda::StyleRefinement& s = wrapper.style();
  s.position = zoda::style::Position::Absolute;
  s.inset.left = zoda::Length(px(left));
  s.inset.top = zoda::Length(px(top));
  if (!known) s.opacity = 0.0f;
  return zoda::element::into_any_element(std::move(wrapper).child(overlay_box(scene, o)).child(std::move(measure)));
}

zoda::AnyElement toast(const OverlayScene& scene, const Overlay& o, float bottom) {
  zoda::Div wrapper = zoda::div();
  zoda::StyleRefinement& s = wrapper.style();
  s.position = zoda::style::Position::Absolute;
  s.inset.right = zoda::Length(px(16 * scene.zoom));
  s.inset.bottom = zoda::Length(px(bottom * scene.zoom));
  return zoda::element::into_any_element(std::move(wrapper).child(overlay_box(scene, o)));
}

// A notice line of the window's own about the core, above the toasts; a click acts on it.
zoda::AnyElement core_notice(const OverlayScene& scene, std::string_view id, std::string text, float bottom,
                             void (AppWindow::*clicked)()) {
  const float z = scene.zoom;
  zoda::Div box = zoda::div();
  zoda::StyleRefinement& s = box.style();
  s.position = zoda::style::Position::Absolute;
  s.inset.right = zoda::Length(px(16 * z));
  s.inset.bottom = zoda::Length(px(bottom * z));
  s.max_size.width = zoda::Length(px(540 * z));
  s.padding = {px(12 * z), px(12 * z), px(12 * z), px(12 * z)};
  const zoda::AbsoluteLength radius = px(0.5f * scene.ui.rem_size().value);
  s.corner_radii = {radius, radius, radius, radius};
  s.background = filled("popover");
  s.border_widths = {px(1), px(1), px(1), px(1)};
  s.border_color = color_of("border");
  text_style(s, 13 * z, "foreground");
  s.mouse_cursor = zoda::style::CursorStyle::Pointer;
  // The pane below takes no press meant for the notice.
  std::move(box).block_mouse().child(zoda::SharedString(std::move(text)));
  return zoda::element::into_any_element(
      std::move(box)
          .id(zoda::SharedString(std::string(id)))
          .on_click(on_window(scene.window, [clicked](AppWindow& w, const zoda::element::ClickEvent&, zoda::Window&,
                                                      zoda::App&) { (w.*clicked)(); })));
}

// A button of the update pill: its look with the pointer cursor, its text and its click.
struct PillButton {
  zoda::element::Stateful<zoda::Div> button;
  template <class F>
  zoda::AnyElement with_click(F act) && {
    return zoda::element::into_any_element(std::move(button).on_click(
        [act = std::move(act)](const zoda::element::ClickEvent&, zoda::Window&, zoda::App&) mutable { act(); }));
  }
};

PillButton pill_button(std::string_view id, zoda::Div look, std::string_view text) {
  look.style().mouse_cursor = zoda::style::CursorStyle::Pointer;
  return {std::move(look).child(zoda::SharedString(std::string(text))).id(zoda::SharedString(std::string(id)))};
}

}  // namespace

// The update pill's text and the key that dismisses it; none when there is no pill.
std::optional<UpdatePill> update_pill(const AppWindow& window) {
  std::optional<std::string> message = window.update_notice;
  if (!message && window.notes_changed) message = std::string("Updated to ") + app_version;
  if (!message) return std::nullopt;
  UpdatePill pill;
  pill.message = std::move(*message);
  if (window.ports.hooks.app_update_ready) pill.ready = window.ports.hooks.app_update_ready();
  pill.key = pill.ready ? "app:" + *pill.ready : pill.message;
  if (window.dismissed_update == pill.key) return std::nullopt;
  return pill;
}

namespace {

zoda::AnyElement render_update_pill(const OverlayScene& scene, const UpdatePill& pill, float bottom) {
  const float z = scene.zoom;
  const bool notice = scene.window.update_notice.has_value();
  zoda::Div box = zoda::div();
  zoda::StyleRefinement& s = box.style();
  s.position = zoda::style::Position::Absolute;
  s.inset.right = zoda::Length(px(16 * z));
  s.inset.bottom = zoda::Length(px(bottom * z));
  s.size.height = zoda::Length(px(34 * z));
  s.padding.left = zoda::DefiniteLength(px(14 * z));
  s.padding.right = zoda::DefiniteLength(px(6 * z));
  s.display = zoda::style::Display::Flex;
  s.align_items = zoda::style::AlignItems::Center;
  s.gap = {zoda::DefiniteLength(px(10 * z)), zoda::DefiniteLength(px(10 * z))};
  s.background = filled("popover");
  s.border_widths = {px(1), px(1), px(1), px(1)};
  s.border_color = color_of("border");
  s.corner_radii = {px(9999), px(9999), px(9999), px(9999)};
  s.text.font_size = zoda::AbsoluteLength(px(13 * z));
  std::move(box).shadow_lg().block_mouse();

  zoda::Div label = zoda::div();
  label.style().text.color = color_of("foreground");
  std::move(box).child(std::move(label).child(zoda::SharedString(pill.message)));

  if (pill.ready) {
    zoda::Div restart = zoda::div();
    zoda::StyleRefinement& r = restart.style();
    r.size.height = zoda::Length(px(24 * z));
    r.padding.left = zoda::DefiniteLength(px(10 * z));
    r.padding.right = zoda::DefiniteLength(px(10 * z));
    r.display = zoda::style::Display::Flex;
    r.align_items = zoda::style::AlignItems::Center;
    r.corner_radii = {px(9999), px(9999), px(9999), px(9999)};
    r.background = filled("accent");
    r.text.color = color_of("accent_foreground");
    r.text.font_weight = zoda::FontWeight{600};
    std::move(restart).hover([](zoda::StyleRefinement h) {
      h.opacity = 0.9f;
      return h;
    });
    std::move(box).child(pill_button("update-restart", std::move(restart), "Restart")
                                   .with_click(on_window(scene.window, [](AppWindow& w) { w.update_restart_clicked(); })));
  }

  zoda::Div notes = zoda::div();
  notes.style().padding.left = zoda::DefiniteLength(px(6 * z));
  notes.style().padding.right = zoda::DefiniteLength(px(6 * z));
  notes.style().text.color = color_of("accent");
  std::move(box).child(
      pill_button("update-notes", std::move(notes), notice && !pill.ready ? "Open Updates" : "What changed")
          .with_click(on_window(scene.window, [notice](AppWindow& w) { w.update_notes_clicked(notice); })));

  zoda::Div dismiss = zoda::div();
  zoda::StyleRefinement& d = dismiss.style();
  d.size = {zoda::Length(px(24 * z)), zoda::Length(px(24 * z))};
  d.display = zoda::style::Display::Flex;
  d.align_items = zoda::style::AlignItems::Center;
  d.justify_content = zoda::style::JustifyContent::Center;
  d.corner_radii = {px(9999), px(9999), px(9999), px(9999)};
  d.text.color = color_of("dim");
  std::move(dismiss).hover([](zoda::StyleRefinement h) {
    h.background = filled("raised");
    h.text.color = color_of("foreground");
    return h;
  });
  std::move(box).child(pill_button("update-dismiss", std::move(dismiss), "\u00d7")
                                 .with_click(on_window(scene.window, [key = pill.key](AppWindow& w) {
                                   w.dismissed_update = key;
                                   if (w.ports.ui) w.ports.ui->redraw();
                                 })));
  return zoda::element::into_any_element(std::move(box));
}

}  // namespace

std::vector<zoda::AnyElement> render_overlays(AppWindow& window, zoda::Window& ui, zoda::App&, float width,
                                              float height, const OverlayParts& parts) {
  const OverlayScene scene{window, ui, width, height, settings::zoom(), parts};
  std::vector<zoda::AnyElement> out;
  for (const Overlay& o : window.overlays)
    if (o.kind == OverlayKind::Window) out.push_back(movable_window(scene, o));

  const std::optional<UpdatePill> pill = update_pill(window);
  const float bar = bottom_bar(window, width, height, scene.zoom);
  float bottom = bar + (pill ? toast_bottom_above_pill : toast_bottom);
  for (const Overlay& o : window.overlays) {
    switch (o.kind) {
      case OverlayKind::Window: break;
      case OverlayKind::Dialog: out.push_back(dialog(scene, o)); break;
      case OverlayKind::Popup: out.push_back(popup(scene, o)); break;
      case OverlayKind::Toast:
        out.push_back(toast(scene, o, bottom));
        bottom += o.height + 8;
        break;
    }
  }
  if (window.ports.hooks.core_update)
    if (std::optional<std::string> failed = window.ports.hooks.core_update().failed) {
      out.push_back(core_notice(scene, "core-update-error", "mirvo-core update failed: " + *failed + " \u00b7 Open Updates",
                                bottom, &AppWindow::core_update_error_clicked));
      bottom += notice_line_height;
    }
  // The window's own line about a stopped core stands in for its notice only while that notice
  // is not shown (closed, or its mod did not load): one notice, never two.
  if (window.core_stopped_line && !window.core_ended.empty() && !notice_shown(window, window.core_stopped_notice))
    out.push_back(core_notice(scene, "core-stopped", *window.core_stopped_line, bottom, &AppWindow::core_stopped_clicked));
  if (pill) out.push_back(render_update_pill(scene, *pill, bar + toast_bottom));
  return out;
}

}  // namespace mirvo_app::window
