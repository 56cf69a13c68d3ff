// The title bar: areas the window is dragged by, the window as scripts see it, and the window
// commands. X11 window managers keep their own decorations and buttons; a drag area asks the
// window manager to move the window (_NET_WM_MOVERESIZE) and a double click toggles maximize.
#include <optional>

#include "src/layout/node.h"
#include "src/mods/mod_host.h"
#include "src/place/place.h"
#include "src/window/main_window.h"
#include "src/window/window.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/window.h"

namespace mirvo_app::window {

zoda::Div window_drag(zoda::Div box, MainWindow::Context& cx) {
  return std::move(box).on_mouse_down(
      zoda::MouseButton::Left,
      cx.template listener<zoda::MouseDownEvent>(
          [](MainWindow& self, const zoda::MouseDownEvent& event, zoda::Window& window, MainWindow::Context&) {
            if (event.click_count == 2) {
              if (self.core) self.core->window_move.reset();
              window.titlebar_double_click();
              return;
            }
            if (self.core) self.core->window_move = Point{event.position.x.value, event.position.y.value};
          }));
}

support::json::Value window_json(const AppWindow& core, bool maximized, bool fullscreen) {
  support::json::Value value = support::json::Value::object();
  value.set("platform", "linux");
  value.set("titlebar", core.layout.titlebar == layout::Titlebar::None ? "none" : "system");
  // The window manager's buttons stay: mods need not draw their own.
  value.set("buttons", false);
  value.set("maximized", maximized);
  value.set("fullscreen", fullscreen);
  value.set("active", core.active);
  return value;
}

void window_command(MainWindow& self, std::string_view name, zoda::Window& window, zoda::App& app) {
  if (name == "window.minimize") {
    window.minimize_window();
  } else if (name == "window.maximize") {
    window.zoom_window();
  }
}

void close_down(MainWindow& self, zoda::Window& window, zoda::App& app) {
  // The window's place is noted first, as it is now: a move the window has not reported yet, or
  // a window never moved at all, is still what the next start should find. Quitting the core
  // then writes it, after the layout is saved and the mods have had their last moment.
  if (self.placement) (void)place::note(window, app);
  // The mods' last moment runs now, inside this update of the window: it is lent to them.
  std::optional<mods::ModHost::Lend> lent;
  if (self.joined && self.joined->mods) lent.emplace(*self.joined->mods, window, app);
  if (self.core) self.core->quit();
  else if (self.placement) self.placement->save();
}

}  // namespace mirvo_app::window
