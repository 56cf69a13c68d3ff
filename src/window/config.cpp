// Following the configuration files while the window runs: settings.json, keys.json and
// programs.json are re-read when their modification time changed, the look is composed and
// pushed to terminals and mods, and a batch of changed paths becomes the reloads it calls for.
// A file that cannot be applied leaves the last good state and says why in <name>.error.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "src/files/files.h"
#include "src/keys/keymap.h"
#include "src/keys/keys.h"
#include "src/programs/programs.h"
#include "src/settings/effective.h"
#include "src/window/window.h"
#include "support/log.h"

namespace mirvo_app::window {

namespace {

constexpr const char* kConfigLog = "mirvo_app::window::config";
// The walk below changed mod folders lists at most this many paths.
constexpr size_t config_walk_limit = 2000;

// A file's modification time in ticks of the file clock (links followed), as the commands that
// write settings.json note it; none when missing or unreadable.
std::optional<int64_t> config_stamp(const std::string& path) {
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return static_cast<int64_t>(stamp.time_since_epoch().count());
}

bool config_changed(const std::optional<int64_t>& now, const std::optional<int64_t>& stored) {
  return !now || !stored || *now != *stored;
}

std::string_view config_first(std::string_view path) { return path.substr(0, path.find('/')); }

void config_remove(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

void AppWindow::reload_config() {
  const std::string settings_file = home_file("settings.json");
  if (config_changed(config_stamp(settings_file), settings_stamp)) {
    std::expected<settings::Person, std::string> loaded = settings::load_person();
    if (ports.hooks.usage_setting) ports.hooks.usage_setting(settings::telemetry_setting(loaded));
    if (loaded) {
      person = std::move(*loaded);
      config_remove(home_file("settings.error"));
    }
    settings_stamp = config_stamp(settings_file);
    apply_look();
    // After the look's own reports: a file that does not read says so, whatever the last good
    // settings lack.
    if (!loaded) report("settings", loaded.error());
  }

  const std::string keys_file = home_file("keys.json");
  if (config_changed(config_stamp(keys_file), keys_stamp)) {
    if (!keymap) keymap = std::make_shared<keys::KeyApp>();
    auto bindings = keys::load();
    if (bindings) {
      keys::install(std::move(*bindings), *keymap);
      config_remove(home_file("keys.error"));
    } else {
      report("keys", bindings.error());
      if (!keys_stamp) keys::install({}, *keymap);
    }
    keys_stamp = config_stamp(keys_file);
    // The next frame hands the bindings to the framework's keymap.
    redraw();
  }

  const std::optional<int64_t> programs_now = config_stamp(home_file("programs.json"));
  if (programs_now == programs_stamp) return;
  if (auto loaded = programs::load()) config_remove(home_file("programs.error"));
  else report("programs", loaded.error());
  programs_stamp = programs_now;
  publish();
}

void AppWindow::apply_look() {
  if (ports.hooks.load_fonts && ports.hooks.load_fonts() && ports.hooks.note_fonts) ports.hooks.note_fonts();
  layout::Look look = layout.look;
  if (theme_choice) look.theme = theme_choice;
  const settings::Settings composed = settings::Settings::compose(person, look, dark);
  if (std::vector<std::string> problems = composed.problems(); !problems.empty()) {
    // settings.json answers for what is wrong without the layout's look too; the layout for the rest.
    const std::vector<std::string> own = settings::Settings::compose(person, layout::Look{}, dark).problems();
    std::string of_settings;
    std::string of_layout;
    for (const std::string& problem : problems) {
      std::string& joined = std::ranges::find(own, problem) != own.end() ? of_settings : of_layout;
      joined += (joined.empty() ? "" : "; ") + problem;
    }
    if (!of_settings.empty()) report("settings", of_settings);
    if (!of_layout.empty()) report_layout(of_layout);
  }
  if (ports.hooks.option_as_alt) ports.hooks.option_as_alt(composed.option_as_alt);
  if (!settings::install(composed)) return;
  for (auto& [key, term] : terms) {
    if (!term.view) continue;
    const auto [width, height] = term.view->device_cell();
    term.view->refresh_theme(static_cast<uint32_t>(std::max(1.0f, std::round(width))),
                             static_cast<uint32_t>(std::max(1.0f, std::round(height))));
  }
  if (ports.hooks.apply_theme) ports.hooks.apply_theme();
  if (ports.runtime)
    for (const auto& [key, copy] : copies)
      if (copy.view) ports.runtime->refresh(*copy.view);
  redraw();
}

void AppWindow::files_changed(const std::vector<std::string>& paths) {
  namespace fs = std::filesystem;
  // The files below changed mod paths: most recently found first, each path once, hidden
  // entries and node_modules skipped, at most config_walk_limit paths in all.
  std::vector<std::string> changed = paths;
  std::vector<std::string> work;
  for (const std::string& path : paths)
    if (config_first(path) == "mods") work.push_back(path);
  std::set<std::string> walked;
  bool full = false;
  while (!work.empty() && !full) {
    std::string at = std::move(work.back());
    work.pop_back();
    if (!walked.insert(at).second) continue;
    std::error_code ec;
    if (fs::symlink_status(home_file(at), ec).type() != fs::file_type::directory) continue;
    for (fs::directory_iterator it(home_file(at), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with('.') || name == "node_modules") continue;
      std::string child = at + "/" + name;
      std::error_code kind;
      if (it->symlink_status(kind).type() == fs::file_type::directory) {
        work.push_back(std::move(child));
      } else {
        if (changed.size() >= config_walk_limit) {
          full = true;
          break;
        }
        changed.push_back(std::move(child));
      }
    }
  }
  if (ports.ui)
    for (const std::string& path : changed) ports.ui->forget_file(home_file(path));

  bool config = false;
  bool themes = false;
  bool layouts = false;
  for (const std::string& path : paths) {
    const std::string_view first = config_first(path);
    config |= first == "settings.json" || first == "keys.json" || first == "programs.json" || first == "themes";
    themes |= first == "themes";
    layouts |= first == "layouts";
  }
  if (config) reload_config();
  if (themes) apply_look();
  if (layouts) check_layout_file();

  std::set<std::string> mods_changed;
  for (const std::string& path : paths)
    if (auto mod = files::mod_of(path)) mods_changed.insert(std::move(*mod));
  if (mods_changed.empty()) return;
  sync_folders();
  if (!ports.runtime) return;
  for (auto& [key, copy] : copies) {
    if (!copy.view || !mods_changed.contains(copy.instance.name)) continue;
    if (std::optional<std::string> failed = ports.runtime->reload(*copy.view)) {
      MIRVO_WARN(kConfigLog, "mod reload failed: {}", *failed);
      copy.error = std::move(*failed);
    }
  }
}

}  // namespace mirvo_app::window
