// Building the window: its state with the initial values, then the construction sequence.
#include <filesystem>

#include "src/keys/keymap.h"
#include "src/mods/commands.h"
#include "src/mods/scan.h"
#include "src/persist/persist.h"
#include "src/persist/state_file.h"
#include "src/programs/programs.h"
#include "src/settings/theme.h"
#include "src/window/internal.h"
#include "src/window/movable.h"
#include "src/window/window.h"

namespace mirvo_app::window {

namespace json = support::json;
namespace fs = std::filesystem;

std::atomic<bool>& quitting() {
  static std::atomic<bool> flag{false};
  return flag;
}

namespace {

std::set<std::string> read_seen(const std::string& path) {
  std::set<std::string> names;
  // A list of mod names: a file past these limits is no list this window wrote.
  constexpr persist::StateLimits seen_limits{size_t(1) << 20, 8};
  auto value = persist::read_state(path, seen_limits, "mirvo_app::window");
  if (!value) {
    if (value.error().fault == persist::StateFault::Invalid)
      (void)persist::set_aside(path, value.error().message, "mirvo_app::window");
    return names;
  }
  if (!value->is_array()) {
    (void)persist::set_aside(path, "not a list of mod names", "mirvo_app::window");
    return names;
  }
  for (const json::Value& item : *value->as_array())
    if (const std::string* name = item.as_string()) names.insert(*name);
  return names;
}

}  // namespace

AppWindow::AppWindow(Ports given)
    : ports(std::move(given)), layout(default_layout("main")), file_layout(default_layout("main")) {
  if (!ports.world) ports.world = std::make_shared<mods::World>();
  if (!ports.shared) ports.shared = std::make_shared<mods::SharedStore>();
  keymap = ports.keys ? ports.keys : std::make_shared<keys::KeyApp>();
  documents.emplace("", mirror_sync::Slot{});
}

std::shared_ptr<AppWindow> AppWindow::create(Ports ports) {
  auto window = std::make_shared<AppWindow>(std::move(ports));
  window->construct();
  return window;
}

void AppWindow::construct() {
  // Movable windows keep their places and kept requests in the home folder unless the caller
  // handles them.
  const Hooks& h = ports.hooks;
  if (!ports.home.empty() && !h.place_of && !h.remember && !h.keep && !h.forget && !h.kept)
    movable::WindowsFile::in(ports.home).install(ports.hooks);
  seen = read_seen(home_file("seen.json"));
  mods = scan_mods();
  view = mirror::View::load(home_file(mirror::view_file));
  // Terminals that ended with a core before the last quit: awaited like those of a lost
  // connection, so that a core that does not know them marks their panes instead of removing them.
  if (view)
    for (const auto& [pane, address] : view->ended) awaiting_core.insert(address);
  dark = ports.ui && ports.ui->dark();
  focus = ports.ui ? ports.ui->new_focus() : 0;

  // The shipped themes and program icons are in the home folder before the settings name them.
  settings::install_themes();
  programs::install_icons();
  reload_config();
  install_layouts();

  std::optional<std::string> candidate;
  if (auto shared = ports.shared->get("layout"); shared && shared->is_string()) candidate = *shared->as_string();
  std::error_code ec;
  if (candidate && (!valid_layout_name(*candidate) || !fs::exists(layout_path(*candidate), ec))) candidate.reset();
  std::vector<std::string> missing;
  if (candidate) missing = missing_mods(*candidate);
  load_layout(candidate && missing.empty() ? *candidate : "main");
  apply_look();
  show_layout_notes();

  if (candidate && !missing.empty()) {
    std::string names;
    for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
    layout_notice(*candidate + " needs mods that aren't here",
                  "Showing Mirvo instead. Missing: " + names + ". Your " + *candidate + " layout file is still there.",
                  12000);
  }

  start_background_tasks();
  sync();
  restore_focus();
  if (ports.executor)
    ports.executor->after(0, [weak = weak()] {
      if (auto self = weak.lock()) self->open_kept_windows();
    });

  if (!ports.shared->get("space.colors"))
    if (auto old = ports.shared->get("project.colors")) ports.shared->set("space.colors", std::move(*old));
  // The welcome screen opens once the window exists, until the person has been welcomed; after
  // that, release notes not yet presented open the what's-new screen, and a start after a version
  // change without any is noted for the update notice.
  const bool welcomed = ports.shared->get("frame.welcomed").has_value();
  if (h.notes_started) h.notes_started(!welcomed);
  if (!welcomed) {
    if (ports.executor)
      ports.executor->after(0, [weak = weak()] {
        if (auto self = weak.lock()) self->open_welcome();
      });
  } else if (h.spotlights && !h.spotlights().empty()) {
    if (ports.executor)
      ports.executor->after(0, [weak = weak()] {
        if (auto self = weak.lock()) self->open_whats_new(false);
      });
  } else {
    notes_changed = h.notes_changed && h.notes_changed();
  }
  if (ports.hooks.usage) ports.hooks.usage("window_open", json::Value::object());
}

std::string AppWindow::fresh_overlay_id() { return mods::new_overlay_id(); }

void AppWindow::redraw() const {
  if (ports.ui) ports.ui->redraw();
}

}  // namespace mirvo_app::window
