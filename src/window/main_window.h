// The main window as a framework view: the entity that owns the window core (AppWindow) and
// draws it every frame. The root view builds the whole element tree from the shown layout; the
// drawing of the layout tree, the title bar's drag areas and window commands hang from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/window/join.h"
#include "src/window/ports.h"
#include "support/json.h"
#include "zoda/app/entity_map.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/fwd.h"
#include "zoda/view.h"
#include "zoda/window/input/focus.h"

namespace mirvo_app::layout {
struct Node;
struct PaneFrame;
}  // namespace mirvo_app::layout

namespace mirvo_app::place {
class Keeper;
}  // namespace mirvo_app::place

namespace mirvo_app::window {

class AppWindow;
struct Copy;

// The node ids from the shown layout's root to what holds the keyboard.
using FocusPath = std::set<std::string>;

struct InstalledKeys;

struct MainWindow {
  using Context = zoda::Context<MainWindow>;

  std::shared_ptr<AppWindow> core;
  zoda::FocusHandle focus_handle;
  // The key bindings last put into the framework's keymap.
  std::shared_ptr<InstalledKeys> installed_keys;
  // The framework objects behind the core's focus ids and terminal views, shared with the ports.
  std::shared_ptr<Joined> joined = std::make_shared<Joined>();
  Point last_press;
  // Where the window reopens: noted on every bounds change, written at close and quit.
  std::shared_ptr<place::Keeper> placement;
  // The areas of this frame that opaque terminal panes paint over, in window coordinates: noted
  // while the frame is prepainted, read when the window's background is painted.
  std::shared_ptr<std::vector<zoda::Bounds<zoda::Pixels>>> opaque_panes;
  // The start-up timeline noted the first frame with the whole interface in it.
  bool interface_noted = false;

  // Gives the view its window core, and has the core put the keyboard back where it belongs
  // whenever nothing in the window holds it any more.
  void attach(std::shared_ptr<AppWindow> window_core, zoda::Window& window, Context& cx);

  zoda::AnyElement render(zoda::Window& window, Context& cx);
};

// ---- The layout tree (draw.cpp).
zoda::AnyElement render_node(MainWindow& self, const layout::Node& node, const FocusPath& focus,
                             const layout::PaneFrame* frame, zoda::Window& window, MainWindow::Context& cx);
zoda::AnyElement render_block(MainWindow& self, const layout::Node& block, const FocusPath& focus,
                              zoda::Window& window, MainWindow::Context& cx);
zoda::AnyElement render_slot(MainWindow& self, std::string_view slot, zoda::Window& window, MainWindow::Context& cx);
// Sizes a child's wrapper along its parent's main axis: px first, weights share what is left.
zoda::Div sized(zoda::Div wrapper, const layout::Node& child, bool column, float total_weight);
// When a bounds recorder asks for another frame after writing: never, or the first time it
// writes and whenever the size it writes changed by more than half a pixel.
enum class Remeasure : uint8_t { Never, OnResize };
// An invisible layer covering its parent whose prepaint writes the parent's bounds under `key` in
// the window core's drawn bounds, which gestures and pane sizes read between frames.
zoda::AnyElement bounds_recorder(std::string key, std::weak_ptr<AppWindow> core, Remeasure remeasure = Remeasure::Never);
// A terminal view's element for this frame, marked as shown in it; replayed while unchanged.
zoda::AnyElement shown_terminal(zoda::AnyView view, zoda::App& app);
// A loaded copy's script view in `box`, which keeps the mod's key context.
zoda::AnyElement copy_view_box(MainWindow& self, const Copy& copy, zoda::Div box);
// The text of a mod copy that did not load.
std::string load_error_text(std::string_view mod, const std::optional<std::string>& error);
// The hint of a tab block with no space open; `binding` is the keystroke of "space.new", if any.
std::string no_space_hint(std::optional<std::string_view> binding);

// ---- Keys (key_bindings.cpp).
// Puts the window's key bindings into the framework's keymap, after the ones it held before,
// when they changed since the last call.
void install_keys(MainWindow& self, zoda::App& app);
// The root box's handlers of bound commands, command bindings, modifier changes and Escape
// during a pane drag.
zoda::Div key_handlers(zoda::Div root, MainWindow::Context& cx);

// ---- The title bar (titlebar.cpp).
// Makes the box a window-drag area: a press may start a native window move, a double click
// toggles maximize.
zoda::Div window_drag(zoda::Div box, MainWindow::Context& cx);
// The window as scripts see it: {platform, titlebar, buttons, maximized, fullscreen, active}.
support::json::Value window_json(const AppWindow& core, bool maximized, bool fullscreen);
// "window.minimize", "window.maximize"; anything else does nothing ("window.close" quits).
void window_command(MainWindow& self, std::string_view name, zoda::Window& window, zoda::App& app);
// What quitting does before the window goes: the layout documents are saved,
// the mods get their last moment and the window's current place is written.
void close_down(MainWindow& self, zoda::Window& window, zoda::App& app);

}  // namespace mirvo_app::window
