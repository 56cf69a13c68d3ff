// The window's keys: the key file's bindings in the framework's keymap, and the root box's
// handlers that run what they bind.
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "kit/shell/action/shell_action.h"
#include "src/app_menu/app_menu.h"
#include "src/keys/keymap.h"
#include "src/terminal/terminal_view.h"
#include "src/window/main_window.h"
#include "src/window/window.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/keymap/binding.h"
#include "zoda/keymap/keymap.h"
#include "zoda/window/window.h"

namespace mirvo_app::window {

// What the framework's keymap was given: the bindings it held before the first install (the
// kit's), and the key records' change count it holds now.
struct InstalledKeys {
  std::optional<std::vector<zoda::KeyBinding>> kit;
  uint64_t change_count = std::numeric_limits<uint64_t>::max();
};

void install_keys(MainWindow& self, zoda::App& app) {
  if (!self.core || !self.core->keymap) return;
  const keys::Keymap& records = self.core->keymap->keymap;
  if (!self.installed_keys) self.installed_keys = std::make_shared<InstalledKeys>();
  InstalledKeys& installed = *self.installed_keys;
  if (installed.change_count == records.change_count) return;
  installed.change_count = records.change_count;
  if (!installed.kit) {
    const zoda::keymap::Keymap& framework = *app.keymap()->borrow();
    installed.kit.emplace(framework.bindings().begin(), framework.bindings().end());
  }
  std::vector<zoda::KeyBinding> bindings = *installed.kit;
  bindings.reserve(bindings.size() + records.bindings.size());
  for (const keys::KeyBinding& binding : records.bindings) bindings.push_back(keys::framework_binding(binding));
  app.clear_key_bindings();
  app.bind_keys(std::move(bindings));
}

namespace {

using Context = MainWindow::Context;

// A bound command text: the window runs it ("terminal.copy" copies and clears the focused
// terminal's selection); a copy with nothing selected lets the key go on to the program.
void run_bound_command(MainWindow& self, const rizi_vivuz::action::ShellAction& action, zoda::Window&, Context& cx) {
  if (self.core && !self.core->key_command(action.action)) cx.app().propagate();
}

// An object binding: its command with its arguments, or a menu action by that name.
void run_command_binding(MainWindow& self, const keys::CommandBindingAction& action, zoda::Window& window,
                         Context& cx) {
  if (!self.core) return;
  auto command = action.binding.command();
  if (!command) return self.core->command_error("Key binding", command.error());
  if (zoda::BoxedAction menu = app_menu::action(command->first)) return window.dispatch_action(std::move(menu), cx.app());
  self.core->run(command->first, std::move(command->second));
}

// Shown terminals that underline a link look again with the modifiers now held.
void relook_hovered_links(MainWindow& self, const zoda::ModifiersChangedEvent& event, zoda::Window&, Context& cx) {
  for (const auto& [port, view] : self.joined->terminal_views) {
    if (!port->drawn_in_latest_frame()) continue;
    auto entity = view.downcast<terminal::TerminalView>();
    if (!entity || !entity->read(cx.app()).hover_link) continue;
    cx.app().update_entity(*entity, [&](terminal::TerminalView& v, terminal::TerminalView::Context& inner) {
      v.update_hover_link(event.modifiers);
      inner.notify();
    });
  }
}

// Escape ends a pane drag and goes no further; other keys pass.
void escape_pane_drag(MainWindow& self, const zoda::KeyDownEvent& event, zoda::Window&, Context& cx) {
  if (!self.core || event.keystroke.key != "escape" || !self.core->pane_drag_state) return;
  self.core->cancel_pane_drag();
  cx.app().stop_propagation();
  cx.notify();
}

}  // namespace

zoda::Div key_handlers(zoda::Div root, Context& cx) {
  std::move(root)
      .on_action<rizi_vivuz::action::ShellAction>(cx.template listener<rizi_vivuz::action::ShellAction>(run_bound_command))
      .on_action<keys::CommandBindingAction>(cx.template listener<keys::CommandBindingAction>(run_command_binding))
      .on_modifiers_changed(cx.template listener<zoda::ModifiersChangedEvent>(relook_hovered_links))
      .capture_key_down(cx.template listener<zoda::KeyDownEvent>(escape_pane_drag));
  return root;
}

}  // namespace mirvo_app::window
