// The window's questions to the person (a name, a confirmation, the terminal menu), the handlers
// that turn clicks and keys into commands, and the small rules those use.
#include <algorithm>
#include <filesystem>

#include "src/persist/persist.h"
#include "src/settings/theme.h"
#include "src/window/commands/commands.h"
#include "support/log.h"

namespace mirvo_app::window {

namespace json = support::json;
namespace fs = std::filesystem;

namespace {

// Turns questions, clicks and keys into overlay requests or commands. ask_name and confirm open a
// dialog whose props carry a whole command, name and arguments, so the command travels with the
// question and the window keeps no pending state for it here. open_menu builds a popup request in
// the same shape, sized by the menu mod's own mod.json. The click and key handlers mostly end in
// run; terminal copy, send: names and app actions taken by a hook do not.
constexpr const char* kDialogsLog = "mirvo_app::window::dialogs";

json::Value dialog_command(std::string_view name, json::Value args) {
  json::Value command = json::Value::object();
  command.set("name", name);
  command.set("args", std::move(args));
  return command;
}

}  // namespace

bool valid_file_stem(std::string_view name) { return valid_layout_name(name); }

// A missing file, broken JSON, a missing overlay or one that is not an object all end as an empty
// object, so callers can look up keys without checking for failure first.
json::Value mod_overlay(const std::string& folder) {
  auto text = persist::read_text_file(folder + "/mod.json");
  if (!text) return json::Value::object();
  auto parsed = json::parse(*text);
  if (!parsed) return json::Value::object();
  const json::Value* overlay = parsed->find("overlay");
  return overlay && overlay->is_object() ? *overlay : json::Value::object();
}

layout::ThemeChoice with_theme(const std::optional<layout::ThemeChoice>& current, std::string_view name,
                               bool (*is_light)(std::string_view)) {
  using Choice = layout::ThemeChoice;
  const bool light = is_light(name);
  const std::string n(name);
  // With no choice yet the result is already a pair, the other side filled with a built-in name:
  // picking a dark theme "x" gives paper for light and "x" for dark.
  if (!current) return Choice{Choice::Pair{light ? n : "paper", light ? "graphite" : n}};
  if (const auto* one = std::get_if<Choice::Name>(&current->value)) {
    // A single name stays single while the new theme has the same lightness. When they differ, the
    // old name keeps its own side: a light "a" followed by a dark "b" becomes the pair a, b.
    if (is_light(one->name) == light) return Choice::name(n);
    return Choice{light ? Choice::Pair{n, one->name} : Choice::Pair{one->name, n}};
  }
  // The pair is copied and one side replaced, so the theme on the other side survives the pick.
  Choice::Pair pair = std::get<Choice::Pair>(current->value);
  (light ? pair.light : pair.dark) = n;
  return Choice{std::move(pair)};
}

layout::ThemeChoice with_theme(const std::optional<layout::ThemeChoice>& current, std::string_view name) {
  return with_theme(current, name, &settings::theme_is_light);
}

// Any name other than space.rename takes the tab branch. An id in the arguments wins over what is
// active, and an id the model does not know leaves the prefilled text empty.
void AppWindow::ask_name(std::string_view name, json::Value args) {
  if (!args.is_object()) args = json::Value::object();
  std::optional<std::string> target;
  std::string current, title, hint;
  if (name == "space.rename") {
    if (const std::string* id = arg(args, "id")) target = *id;
    else target = model.active;
    if (target)
      if (const model::Space* space = model.space(*target)) current = space->name;
    title = "rename space";
    hint = "empty: named after its folder";
  } else {
    if (const std::string* id = arg(args, "id")) target = *id;
    else if (const model::Tab* tab = model.active_tab()) target = tab->id;
    if (target)
      if (const model::Tab* tab = model.tab(*target)) current = tab->name;
    title = "rename tab";
    hint = "empty: its number";
  }
  // The resolved target is written back, so the command stays bound to what was asked about even
  // if another tab or space becomes active while the dialog is open. With no target the id is
  // null.
  args.set("id", target ? json::Value(*target) : json::Value());
  json::Value props = json::Value::object();
  props.set("title", title);
  props.set("value", current);
  props.set("hint", hint);
  props.set("command", dialog_command(name, std::move(args)));
  json::Value request = json::Value::object();
  request.set("mod", "prompt");
  request.set("kind", "dialog");
  request.set("width", 380);
  request.set("props", std::move(props));
  open_overlay(fresh_overlay_id(), request);
}

void AppWindow::confirm(std::string detail, json::Value args) {
  json::Value props = json::Value::object();
  props.set("title", "Close space?");
  props.set("detail", std::move(detail));
  props.set("command", dialog_command("space.close", std::move(args)));
  json::Value request = json::Value::object();
  request.set("mod", "confirm");
  request.set("kind", "dialog");
  request.set("width", 380);
  request.set("height", 150);
  request.set("props", std::move(props));
  open_overlay(fresh_overlay_id(), request);
}

void AppWindow::open_menu(std::string_view tab, const json::Value& target, std::optional<Point> at) {
  // Without a point the earlier popup_point stays in force.
  if (at) popup_point = *at;
  std::string menu = layout.terminal_menu.value_or("menu");
  if (!mods.contains(menu)) {
    MIRVO_WARN(kDialogsLog, "terminal menu mod not found; using menu (mod_name={})", menu);
    menu = "menu";
  }
  auto folder = mods.find(menu);
  // The fallback menu may be absent too, hence the second lookup; the sizes below then come from
  // the built-in 220 by 260. A width or height that is not a number is replaced separately, so one
  // bad value does not discard the other.
  const json::Value defaults = folder == mods.end() ? json::Value::object() : mod_overlay(folder->second.folder);
  const json::Value* width = defaults.find("width");
  const json::Value* height = defaults.find("height");
  json::Value props = json::Value::object();
  props.set("tab", tab);
  props.set("target", target);
  json::Value request = json::Value::object();
  request.set("mod", menu);
  request.set("kind", "popup");
  request.set("width", width && width->is_number() ? *width : json::Value(220));
  request.set("height", height && height->is_number() ? *height : json::Value(260));
  request.set("props", std::move(props));
  open_overlay(fresh_overlay_id(), request);
}

void AppWindow::tab_row_clicked(std::string_view stack, std::string_view child) {
  json::Value args = json::Value::object();
  args.set("stack", stack);
  args.set("child", child);
  run("layout.select", std::move(args));
}

// The result is false in one case alone: a terminal view has the focus and its copy() returns
// false. Everything else, including a copy with no terminal focused, returns true.
bool AppWindow::key_command(std::string_view name) {
  if (name == "terminal.copy") {
    if (!ports.ui) return true;
    std::optional<std::string> key = focused_terminal(ports.ui->focused());
    auto term = key ? terms.find(*key) : terms.end();
    if (term == terms.end() || !term->second.view) return true;
    if (!term->second.view->copy()) return false;
    // Reached after a copy that succeeded; a failed one leaves the selection as it was.
    term->second.view->clear_selection();
    redraw();
    return true;
  }
  if (name.starts_with("send:")) return true;
  run(name, json::Value());
  return true;
}

void AppWindow::key_binding(std::expected<std::pair<std::string, json::Value>, std::string> command) {
  if (!command) return command_error("Key binding", command.error());
  auto& [name, args] = *command;
  if (name == "app.quit" || name == "app.hide" || name == "app.hide_others" || name == "app.show_all" ||
      name == "app.settings") {
    // Without the hook these names fall through and run as ordinary commands.
    if (ports.hooks.menu_action) return ports.hooks.menu_action(name);
  }
  run(name, std::move(args));
}

void AppWindow::update_restart_clicked() { run("app.update", json::Value::object()); }

void AppWindow::update_notes_clicked(bool update_waiting) {
  // The changed mark is cleared when the click was about the notes alone; while an update waits it
  // stays.
  if (!update_waiting) notes_changed = false;
  json::Value args = json::Value::object();
  args.set("section", "updates");
  run("app.settings", std::move(args));
}

void AppWindow::core_update_error_clicked() {
  json::Value args = json::Value::object();
  args.set("section", "updates");
  run("app.settings", std::move(args));
}

}  // namespace mirvo_app::window
