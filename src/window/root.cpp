// The main window's root view: the per-frame upkeep (focus following a focused terminal, the
// window state for scripts), then the whole element tree: the layout, the title strip, and the
// root box with the window-wide handlers.
#include <chrono>
#include <utility>

#include "kit/base/focus_trap/focus_trap.h"
#include "src/bench/bench.h"
#include "src/layout/node.h"
#include "src/mods/mod_host.h"
#include "src/settings/effective.h"
#include "src/terminal/grid.h"
#include "src/terminal/terminal_view.h"
#include "src/window/frames.h"
#include "src/window/gestures_render.h"
#include "src/window/join.h"
#include "src/window/look.h"
#include "src/window/main_window.h"
#include "src/window/overlays_render.h"
#include "src/window/window.h"
#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/canvas.h"
#include "zoda/window/window.h"

namespace mirvo_app::window {

namespace {

using zoda::px;
using zoda::relative;

// The height of the drag strip drawn when the layout keeps the system title bar.
constexpr float title_strip_height = 28;

FocusId focused_id(zoda::Window& window, zoda::App& app) {
  std::optional<zoda::FocusHandle> focused = window.focused(app);
  return focused ? focused->id().as_u64() : 0;
}

// A node of some tab's pane tree, or else a visible terminal block of the layout.
bool names_pane(const AppWindow& core, std::string_view id) {
  if (core.model.tab_of(id)) return true;
  for (const layout::Node* block : core.layout.visible_blocks())
    if (block->id == id && model::terminal_address(*block)) return true;
  return false;
}

// Keyboard focus that moved into a terminal makes its pane the focused pane.
void follow_terminal_focus(AppWindow& core, FocusId focused) {
  if (!focused) return;
  for (const auto& [key, term] : core.terms) {
    if (!term.view || term.view->own_focus() != focused) continue;
    if (core.focused_block) {
      core.focused_block.reset();
      core.publish();
    }
    if (core.focused_pane == key || !names_pane(core, key)) return;
    core.model.focus_pane(key);
    core.focused_pane = key;
    const model::Tab* tab = core.model.active_tab();
    core.tab_focused_pane = tab ? tab->focused_pane() : std::nullopt;
    core.publish();
    return;
  }
}

FocusPath focus_path(const AppWindow& core, FocusId focused) {
  FocusPath path;
  if (core.focused_block)
    if (auto ids = core.layout.path_to(*core.focused_block)) {
      path.insert(ids->begin(), ids->end());
      return path;
    }
  if (!core.focused_pane) return path;
  const std::string& pane = *core.focused_pane;
  TerminalView* view = core.pane_term(pane);
  const bool in_focus = !view || (focused && (view->own_focus() == focused || view->find_field() == focused));
  if (!in_focus) return path;
  if (const model::Tab* tab = core.model.active_tab())
    if (auto ids = tab->root.path_to(pane)) path.insert(ids->begin(), ids->end());
  path.insert(pane);
  return path;
}

// What the core's ports answer between frames.
void note_window_state(Joined& joined, zoda::Window& window, FocusId focused) {
  joined.focused = focused;
  joined.active = window.is_window_active();
  joined.dark = dark_appearance(window.appearance());
  joined.maximized = window.is_maximized();
  joined.fullscreen = window.is_fullscreen();
  const zoda::Size<zoda::Pixels> size = window.viewport_size();
  joined.width = size.width.value;
  joined.height = size.height.value;
  joined.scale = window.scale_factor();
  const terminal::CellSize cell = terminal::cell_size(window);
  joined.cell_width = cell.width;
  joined.cell_height = cell.height;
}

// The window description for scripts, stored and counted only when it changed.
void publish_window_state(AppWindow& core, const zoda::Window& window) {
  support::json::Value described = window_json(core, window.is_maximized(), window.is_fullscreen());
  if (described == core.window_slot) return;
  core.window_slot = described;
  if (core.ports.world->store_counted("window", std::move(described)) && core.ports.runtime)
    for (const auto& [key, copy] : core.copies)
      if (copy.view && core.ports.world->changed(*copy.view)) core.ports.runtime->refresh(*copy.view);
}

// The core's own focus once the core is joined, else the view's.
const zoda::FocusHandle& root_focus_handle(const MainWindow& view) {
  auto handle = view.joined->focus_handles.find(view.core->focus);
  return handle == view.joined->focus_handles.end() ? view.focus_handle : handle->second;
}

// A zero-size canvas whose paint closes the frame: every bounds recorder has run by then (they
// run in prepaint), so the rectangles of what this frame did not draw go; and it closes the
// frame-timing measurement.
zoda::AnyElement frame_end_hook(std::weak_ptr<AppWindow> core) {
  auto hook = zoda::canvas([](zoda::Bounds<zoda::Pixels>, zoda::Window&, zoda::App&) {},
                           [core = std::move(core)](zoda::Bounds<zoda::Pixels>, zoda::Window&, zoda::App&) {
                             if (auto owner = core.lock()) owner->frame_drawn();
                             bench::frame_end();
                           });
  zoda::StyleRefinement& s = hook.style();
  s.size.width = zoda::Length(px(0));
  s.size.height = zoda::Length(px(0));
  return zoda::element::into_any(std::move(hook));
}

uint64_t micros_since(std::chrono::steady_clock::time_point start) {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

// Whether this frame holds the whole interface of a start: every live copy of the layout and
// the overlays loaded (or failed, showing why), and the welcome open when it is due.
bool interface_complete(const AppWindow& core, const Joined& joined) {
  bool welcome_open = false;
  for (const auto& [key, copy] : core.copies) {
    // A copy loads once the application is free after the update that made it.
    if (!copy.error && !(copy.view && joined.mods && joined.mods->script_view(*copy.view))) return false;
    welcome_open |= key.starts_with("overlay:") && copy.instance.name == "frame-welcome";
  }
  return welcome_open || core.ports.shared->get("frame.welcomed").has_value();
}

}  // namespace

void MainWindow::attach(std::shared_ptr<AppWindow> window_core, zoda::Window& window, Context& cx) {
  core = std::move(window_core);
  // The element holding the keyboard went (a field of a closed mod, a view no longer drawn).
  zoda::Subscription lost = cx.on_focus_lost(window, [](MainWindow& self, zoda::Window&, Context&) {
    if (self.core) self.core->restore_focus();
  });
  std::move(lost).detach();
}

zoda::AnyElement MainWindow::render(zoda::Window& window, Context& cx) {
  bench::WINDOW.fetch_add(1, std::memory_order_relaxed);
  const auto started = std::chrono::steady_clock::now();
  bench::frame_start();
  ++terminal::FRAME;
  window.set_rem_size(px(settings::ui_font_size()));

  zoda::Div root = zoda::div();
  zoda::StyleRefinement& s = root.style();
  s.size.width = zoda::Length(relative(1.0f));
  s.size.height = zoda::Length(relative(1.0f));
  s.position = zoda::style::Position::Relative;
  s.text.color = color_of("foreground");
  s.text.font_family = zoda::SharedString(settings::get()->ui_font_family);
  if (!core) {
    s.background = zoda::style::Fill{zoda::Background::from(color_of("background"))};
    return zoda::element::into_any(std::move(root));
  }
  // The window's background is left out where opaque terminals paint over it.
  opaque_panes = std::make_shared<std::vector<zoda::Bounds<zoda::Pixels>>>();
  std::move(root).child(background_around(color_of("background"), 0,
                                          [panes = opaque_panes](const zoda::Bounds<zoda::Pixels>&) { return *panes; }));

  install_keys(*this, cx.app());
  // With no terminal or field holding the keyboard (no space yet, the focused pane closed, a
  // focused mod block), the root box takes it: its key context and handlers are where the window's
  // bindings run. It tracks the core's own focus, which the core hands the keyboard in those cases:
  // a focus no element tracks would leave every binding of the window unreachable.
  const zoda::FocusHandle& root_focus = root_focus_handle(*this);
  // Where the core sent the keyboard during an update, the framework moves it once that update is
  // over: a frame drawn in between still finds it on the element it leaves, and following that
  // element would take the core's focus back (a dropped pane losing the keyboard to the other).
  FocusId focused = joined->focusing ? joined->focusing : focused_id(window, cx.app());
  if (!focused) {
    window.focus(root_focus);
    focused = root_focus.id().as_u64();
  }
  note_window_state(*joined, window, focused);
  follow_terminal_focus(*core, focused);
  animate_floats(*core, window);
  publish_window_state(*core, window);
  const FocusPath path = focus_path(*core, focused);

  zoda::AnyElement content = render_node(*this, core->layout, path, nullptr, window, cx);
  if (core->layout.titlebar != layout::Titlebar::None) {
    zoda::Div strip = column_strip(title_strip_height);
    zoda::Div body = column_body();
    zoda::Div column = zoda::div();
    {
      zoda::StyleRefinement& c = column.style();
      c.display = zoda::style::Display::Flex;
      c.flex_direction = zoda::style::FlexDirection::Column;
      c.size.width = zoda::Length(relative(1.0f));
      c.size.height = zoda::Length(relative(1.0f));
    }
    content = zoda::element::into_any(
        std::move(column).child(window_drag(std::move(strip), cx)).child(std::move(body).child(std::move(content))));
  }

  const zoda::Size<zoda::Pixels> viewport = window.viewport_size();
  auto slot = [&](const std::string& id) { return render_slot(*this, id, window, cx); };
  auto tree = [&](const layout::Node& node) { return render_node(*this, node, FocusPath(), nullptr, window, cx); };
  auto track = [&](zoda::element::Stateful<zoda::Div> box, FocusId id, bool trap) -> zoda::AnyElement {
    auto handle = joined->focus_handles.find(id);
    if (handle == joined->focus_handles.end()) return zoda::element::into_any_element(std::move(box));
    if (trap)
      return zoda::element::into_any_element(
          dedo_rive::focus_trap::focus_trap(std::move(box), zoda::ElementId::focus_handle(handle->second.id()), handle->second));
    return zoda::element::into_any_element(std::move(box).track_focus(handle->second));
  };
  std::vector<zoda::AnyElement> overlays =
      render_overlays(*core, window, cx.app(), viewport.width.value, viewport.height.value, OverlayParts{slot, tree, track});

  auto finished =
      key_handlers(std::move(root), cx)
          .id(zoda::SharedString("mirvo"))
          .track_focus(root_focus)
          .key_context(std::string_view("Mirvo layout = " + core->layout_name))
          .capture_key_down(cx.template listener<zoda::KeyDownEvent>(
              [](MainWindow& self, const zoda::KeyDownEvent& event, zoda::Window&, Context& inner) {
                if (escape_pressed(self, event.keystroke.key)) inner.app().stop_propagation();
              }))
          .capture_any_mouse_down(cx.template listener<zoda::MouseDownEvent>(
              [](MainWindow& self, const zoda::MouseDownEvent& event, zoda::Window&, Context&) {
                self.last_press = Point{event.position.x.value, event.position.y.value};
                // A popup a mod opens without a place opens where the pointer pressed.
                if (self.core) self.core->popup_point = self.last_press;
              }))
          // A press that nothing under the pointer took the keyboard for (a tab, a button, the
          // bar around them) reaches this box before its own focus-on-press: the keyboard stays
          // with the focused terminal, moved there now. Passing through the root box until later
          // work ran would give it the keys that arrive with the press (a loaded machine hands
          // a click and the next keys over in one read).
          .on_any_mouse_down(cx.template listener<zoda::MouseDownEvent>(
              [](MainWindow& self, const zoda::MouseDownEvent&, zoda::Window& w, Context& inner) {
                if (!self.core || w.default_prevented()) return;
                const std::optional<FocusId> target = self.core->keyboard_after_press();
                if (!target || !focus_element(*self.joined, *target, w, inner.app())) return;
                if (!self.joined->focusing) self.joined->focused = *target;
                w.prevent_default();
              }))
          .on_mouse_move(cx.template listener<zoda::MouseMoveEvent>(
              [](MainWindow& self, const zoda::MouseMoveEvent& event, zoda::Window& w, Context& inner) {
                if (!self.core) return;
                const bool dragging = self.core->divider_drag.has_value();
                const Point at{event.position.x.value, event.position.y.value};
                if (pointer_moved(*self.core, at, event.pressed_button == zoda::MouseButton::Left))
                  w.start_window_move();
                if (dragging) inner.notify();
              }))
          .on_mouse_up(zoda::MouseButton::Left,
                       cx.template listener<zoda::MouseUpEvent>(
                           [](MainWindow& self, const zoda::MouseUpEvent&, zoda::Window&, Context& inner) {
                             if (!self.core) return;
                             const bool dragging = self.core->divider_drag.has_value();
                             pointer_released(*self.core);
                             if (dragging) inner.notify();
                           }))
          .child(std::move(content))
          .children(std::move(overlays))
          .child(gesture_layer(*this, cx))
          .child(frame_end_hook(core->weak_from_this()));
  // The timeline's next "presented" step is this frame's.
  if (!interface_noted && interface_complete(*core, *joined)) {
    interface_noted = true;
    support::log::startup_step("whole interface in the frame");
  }
  bench::WINDOW_US.fetch_add(micros_since(started), std::memory_order_relaxed);
  return zoda::element::into_any(std::move(finished));
}

}  // namespace mirvo_app::window
