// The title bar: areas the window is dragged by, the window as scripts see it, and the window
// commands. X11 window managers keep their own decorations and buttons; a drag area asks the
// window manager to move the window (_NET_WM_MOVERESIZE) and a double click toggles maximize.
#include "src/layout/node.h"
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

void window_command(MainWindow& self, std::string_view name, zoda::Window& window, zoda::App&) {
  if (name == "window.minimize") {
    window.minimize_window();
  } else if (name == "window.maximize") {
    window.zoom_window();
  } else if (name == "window.close") {
    if (self.core) {
      self.core->drain_documents();
      if (self.core->ports.runtime && self.core->ports.executor)
        self.core->ports.runtime->final_close(self.core->ports.executor->now_ms() + 250);
      if (self.core->ports.hooks.save_placement) self.core->ports.hooks.save_placement();
    }
    window.remove_window();
  }
}

}  // namespace mirvo_app::window
