#include "src/keys/keys.h"

#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <span>

#include "src/commands/commands.h"
#include "src/persist/persist.h"
#include "src/settings/files.h"
#include "src/settings/report.h"
#include "support/text.h"

namespace mirvo_app::keys {

namespace json = support::json;
using support::text::excerpt;

namespace {

struct KeysDefault {
  std::string_view keystroke;
  std::string_view command;
};

// The shipped table. Linux has no Command key for the application's own chords, and Super
// belongs to the window manager, so they are Ctrl+Shift chords as in other Linux terminals (copy,
// paste and search on Ctrl+Shift+C, V and F). Chords that programs in the terminal read (plain
// Ctrl+letter, Alt+letter, Alt+arrows, Alt+Backspace) carry no default, and no chord has two; the
// Mac table's line motions on Cmd+arrows are left to Home and End. Where the Mac table has both
// Cmd+K and Cmd+Shift+K, the second takes Ctrl+Alt+Shift+K, except the palette, which keeps
// Ctrl+Shift+P as elsewhere on Linux (the picker moves to Ctrl+Shift+O). Tabs and spaces step with
// Ctrl+PageDown/PageUp and Ctrl+Shift+PageDown/PageUp in place of the Mac bracket chords. Hiding
// other applications has no default: X11 has no such thing.
constexpr KeysDefault keys_global[] = {
    {"ctrl-shift-q", "app.quit"},
    {"ctrl-shift-h", "app.hide"},
    {"ctrl-shift-t", "tab.new"},
    {"ctrl-shift-w", "tab.close"},
    {"ctrl-tab", "tab.next"},
    {"ctrl-shift-tab", "tab.prev"},
    {"ctrl-pagedown", "tab.next"},
    {"ctrl-pageup", "tab.prev"},
    {"ctrl-shift-pagedown", "space.next"},
    {"ctrl-shift-pageup", "space.prev"},
    {"ctrl-shift-]", "agent.next"},
    {"ctrl-shift-[", "agent.prev"},
    {"ctrl-shift-l", "layout.switch"},
    {"ctrl-shift-n", "space.new"},
    {"ctrl-shift-o", "mod.open:picker"},
    {"ctrl-shift-p", "app.palette"},
    {"ctrl-shift-,", "app.settings"},
    {"ctrl-shift-d", "pane.split:right"},
    {"ctrl-alt-shift-d", "pane.split:down"},
    {"ctrl-alt-shift-w", "pane.close"},
    {"ctrl-shift-enter", "pane.zoom"},
    {"ctrl-shift-left", "pane.go:left"},
    {"ctrl-shift-right", "pane.go:right"},
    {"ctrl-shift-up", "pane.go:up"},
    {"ctrl-shift-down", "pane.go:down"},
    {"ctrl-alt-shift-left", "pane.swap:left"},
    {"ctrl-alt-shift-right", "pane.swap:right"},
    {"ctrl-alt-shift-up", "pane.swap:up"},
    {"ctrl-alt-shift-down", "pane.swap:down"},
    {"f2", "tab.rename"},
    {"shift-f2", "space.rename"},
    {"ctrl-shift-/", "app.help"},
    {"ctrl-shift-b", "layout.toggle:sidebar"},
    {"ctrl-shift-=", "app.zoom_in"},
    {"ctrl-shift--", "app.zoom_out"},
    {"ctrl-shift-0", "app.zoom_reset"},
    {"ctrl-shift-1", "tab.select:1"},
    {"ctrl-shift-2", "tab.select:2"},
    {"ctrl-shift-3", "tab.select:3"},
    {"ctrl-shift-4", "tab.select:4"},
    {"ctrl-shift-5", "tab.select:5"},
    {"ctrl-shift-6", "tab.select:6"},
    {"ctrl-shift-7", "tab.select:7"},
    {"ctrl-shift-8", "tab.select:8"},
    {"ctrl-shift-9", "tab.select:9"},
    {"ctrl-1", "space.select:1"},
    {"ctrl-2", "space.select:2"},
    {"ctrl-3", "space.select:3"},
    {"ctrl-4", "space.select:4"},
    {"ctrl-5", "space.select:5"},
    {"ctrl-6", "space.select:6"},
    {"ctrl-7", "space.select:7"},
    {"ctrl-8", "space.select:8"},
    {"ctrl-9", "space.select:9"},
};

// The retro desktop's own: its Start menu and its task list, on the chords they always had.
constexpr KeysDefault keys_layout_win98[] = {
    {"ctrl-escape", "win98.start"},
    {"ctrl-shift-escape", "win98.taskman"},
};

constexpr KeysDefault keys_terminal[] = {
    {"ctrl-shift-f", "terminal.search"},
    {"ctrl-shift-c", "terminal.copy"},
    {"ctrl-shift-v", "terminal.paste"},
    {"ctrl-alt-shift-v", "terminal.paste_image"},
};

// The Mac table, which earlier builds wrote on Linux too: a file still holding it (or one of its
// two predecessors) unchanged is replaced by the Linux table.
constexpr KeysDefault keys_global_mac[] = {
    {"cmd-q", "app.quit"},
    {"cmd-h", "app.hide"},
    {"cmd-alt-h", "app.hide_others"},
    {"cmd-t", "tab.new"},
    {"cmd-w", "tab.close"},
    {"ctrl-tab", "tab.next"},
    {"ctrl-shift-tab", "tab.prev"},
    {"cmd-shift-]", "tab.next"},
    {"cmd-shift-[", "tab.prev"},
    {"cmd-alt-]", "space.next"},
    {"cmd-alt-[", "space.prev"},
    {"cmd-]", "agent.next"},
    {"cmd-[", "agent.prev"},
    {"cmd-shift-l", "layout.switch"},
    {"cmd-n", "space.new"},
    {"cmd-p", "mod.open:picker"},
    {"cmd-shift-p", "app.palette"},
    {"cmd-,", "app.settings"},
    {"cmd-d", "pane.split:right"},
    {"cmd-shift-d", "pane.split:down"},
    {"cmd-shift-w", "pane.close"},
    {"cmd-shift-enter", "pane.zoom"},
    {"cmd-alt-left", "pane.go:left"},
    {"cmd-alt-right", "pane.go:right"},
    {"cmd-alt-up", "pane.go:up"},
    {"cmd-alt-down", "pane.go:down"},
    {"cmd-alt-shift-left", "pane.swap:left"},
    {"cmd-alt-shift-right", "pane.swap:right"},
    {"cmd-alt-shift-up", "pane.swap:up"},
    {"cmd-alt-shift-down", "pane.swap:down"},
    {"f2", "tab.rename"},
    {"shift-f2", "space.rename"},
    {"cmd-/", "app.help"},
    {"cmd-shift-/", "app.help"},
    {"cmd-b", "layout.toggle:sidebar"},
    {"cmd-=", "app.zoom_in"},
    {"cmd-+", "app.zoom_in"},
    {"cmd--", "app.zoom_out"},
    {"cmd-0", "app.zoom_reset"},
    {"cmd-1", "tab.select:1"},
    {"cmd-2", "tab.select:2"},
    {"cmd-3", "tab.select:3"},
    {"cmd-4", "tab.select:4"},
    {"cmd-5", "tab.select:5"},
    {"cmd-6", "tab.select:6"},
    {"cmd-7", "tab.select:7"},
    {"cmd-8", "tab.select:8"},
    {"cmd-9", "tab.select:9"},
    {"ctrl-1", "space.select:1"},
    {"ctrl-2", "space.select:2"},
    {"ctrl-3", "space.select:3"},
    {"ctrl-4", "space.select:4"},
    {"ctrl-5", "space.select:5"},
    {"ctrl-6", "space.select:6"},
    {"ctrl-7", "space.select:7"},
    {"ctrl-8", "space.select:8"},
    {"ctrl-9", "space.select:9"},
};

constexpr KeysDefault keys_terminal_mac[] = {
    {"cmd-f", "terminal.search"},   {"cmd-c", "terminal.copy"},       {"cmd-v", "terminal.paste"},
    {"ctrl-v", "terminal.paste_image"}, {"alt-left", "send:\x1b" "b"},  {"alt-right", "send:\x1b" "f"},
    {"alt-backspace", "send:\x17"}, {"cmd-left", "send:\x01"},        {"cmd-right", "send:\x05"},
    {"cmd-backspace", "send:\x15"},
};

constexpr std::string_view keys_reset = "ctrl-alt-shift-escape";

// A key file of the global and terminal sections (and the retro layout's between them, when
// given), without the terminal bindings of the keystrokes in `left_out` (the earlier defaults
// lacked some).
std::string keys_file_text(std::span<const KeysDefault> global, std::span<const KeysDefault> terminal,
                           std::initializer_list<std::string_view> left_out = {},
                           std::span<const KeysDefault> win98 = {}) {
  auto quoted = [](std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
      else if (c == '"' || c == '\\') (out += '\\') += c;
      else out += c;
    }
    return out + "\"";
  };
  auto section = [&](std::string_view name, std::span<const KeysDefault> bindings, bool last) {
    std::string out = fmt::format("  \"{}\": {{\n", name);
    std::vector<const KeysDefault*> kept;
    for (const KeysDefault& b : bindings)
      if (std::find(left_out.begin(), left_out.end(), b.keystroke) == left_out.end()) kept.push_back(&b);
    for (size_t i = 0; i < kept.size(); ++i)
      out += fmt::format("    {}: {}{}\n", quoted(kept[i]->keystroke), quoted(kept[i]->command),
                         i + 1 < kept.size() ? "," : "");
    return out + (last ? "  }\n" : "  },\n");
  };
  std::string out = "{\n" + section("global", global, false);
  if (!win98.empty()) out += section("layout:win98", win98, false);
  return out + section("terminal", terminal, true) + "}\n";
}

// Sections by name, bindings by keystroke (both in byte order; a name given twice: the later).
using KeysSection = std::map<std::string, const json::Value*>;
using KeysFile = std::map<std::string, KeysSection>;

std::expected<KeysFile, json::ParseError> keys_read(const json::Value& root) {
  const json::Value::Object* sections = root.as_object();
  if (!sections) return std::unexpected(json::invalid_type(root, "a map of key binding sections"));
  KeysFile file;
  for (const json::Member& s : *sections) {
    const json::Value::Object* bindings = s.value.as_object();
    if (!bindings) return std::unexpected(json::invalid_type(s.value, "a map of key bindings"));
    KeysSection section;
    for (const json::Member& b : *bindings) {
      if (!b.value.is_string() && !b.value.is_object())
        return std::unexpected(json::ParseError{"data did not match any variant of untagged enum Binding", b.value.pos()});
      section.insert_or_assign(b.key, &b.value);
    }
    file.insert_or_assign(s.key, std::move(section));
  }
  return file;
}

std::optional<std::string> keys_predicate_text(std::string_view section) {
  if (section == "global") return "Mirvo";
  if (section == "terminal") return "Terminal";
  for (std::string_view prefix : {"layout:", "mod:"}) {
    if (section.starts_with(prefix) && section.size() > prefix.size())
      return fmt::format("{} == {}", prefix.substr(0, prefix.size() - 1), section.substr(prefix.size()));
  }
  return std::nullopt;
}

bool keys_known(std::string_view name) { return commands::find(name) != nullptr; }

// A mod's command: a point that is neither the first nor the last character.
bool keys_dotted(std::string_view part) {
  size_t point = part.find('.');
  return point != std::string_view::npos && point != 0 && point + 1 != part.size();
}

std::string keys_os_error(int code) { return fmt::format("{} (os error {})", std::strerror(code), code); }

// Puts the shipped text in place whole (a failed write leaves the file as it was, or none): over
// an unchanged or cut shipped file, or (`missing`) only where nothing is, never through a link.
// A disk with no room for it is no error: its bindings hold all the same, and the file is
// counted among those not written (the window's status names them) and written by a later start.
std::optional<std::string> keys_write(const std::string& path, std::string_view text, bool missing = false) {
  auto written = missing ? persist::create_atomic(path, text) : persist::write_atomic(path, text);
  if (written || persist::no_room(written.error())) return std::nullopt;
  return written.error().code != 0 ? keys_os_error(written.error().code) : written.error().message;
}

std::string keys_path() { return settings::home_path("keys.json"); }

}  // namespace

std::string_view default_text() {
  static const std::string text = keys_file_text(keys_global, keys_terminal, {}, keys_layout_win98);
  return text;
}

std::string_view earlier_default(int which) {
  static const std::string texts[earlier_defaults] = {
      keys_file_text(keys_global_mac, keys_terminal_mac, {"cmd-f", "ctrl-v"}),
      keys_file_text(keys_global_mac, keys_terminal_mac, {"cmd-f"}),
      keys_file_text(keys_global_mac, keys_terminal_mac),
      keys_file_text(keys_global, keys_terminal),
  };
  return texts[which];
}

std::string_view command_part(std::string_view text) { return text.substr(0, text.find(':')); }

std::string current(std::string_view text) {
  if (text == "mod.open:start") return "tab.new";
  for (auto [old, now] : {std::pair<std::string_view, std::string_view>{"project.", "space."}, {"context.", "tab."}}) {
    if (text.size() < 8 || !text.starts_with(old)) continue;
    std::string candidate = std::string(now) + std::string(text.substr(old.size()));
    if (keys_known(command_part(candidate)) && !keys_known(command_part(text))) return candidate;
    break;
  }
  return std::string(text);
}

bool gone_mod(std::string_view text) {
  std::string_view part = command_part(text);
  if (keys_known(part)) return false;
  size_t point = part.find('.');
  if (point == std::string_view::npos) return false;
  std::string_view prefix = part.substr(0, point);
  if (prefix.size() >= 6 && prefix.starts_with("frame-")) return false;  // the shipped frame screens
  struct stat st {};
  return ::stat(settings::home_path(fmt::format("mods/{}", prefix)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

std::expected<std::vector<KeyBinding>, std::string> read_bindings(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error().to_string());
  auto file = keys_read(*value);
  if (!file) return std::unexpected(file.error().to_string());

  std::vector<KeyBinding> bindings;
  std::vector<std::string> problems;
  for (const auto& [section, entries] : *file) {
    std::optional<std::string> predicate_text = keys_predicate_text(section);
    if (!predicate_text) {
      problems.push_back(fmt::format(R"(unknown section {}: use "global", "terminal", "layout:<name>" or "mod:<name>")",
                                     support::text::quote(section)));
      continue;
    }
    for (const auto& [keystroke, value] : entries) {
      std::string name;
      if (const std::string* s = value->as_string()) {
        name = current(*s);
        if (gone_mod(name)) continue;
        std::string_view part = command_part(name);
        if (!keys_known(part) && name != "terminal" && !name.starts_with("send:") && !keys_dotted(part)) {
          problems.push_back(fmt::format("{}.{}: unknown action {}", excerpt(section), excerpt(keystroke),
                                         support::text::quote(name)));
          continue;
        }
      }
      if (keystroke == keys_reset) {
        problems.push_back(fmt::format("{} is reserved for resetting Mirvo", keystroke));
        continue;
      }
      auto predicate = Predicate::parse(*predicate_text);
      if (!predicate) {
        problems.push_back(fmt::format("{}: {}", excerpt(section), predicate.error()));
        continue;
      }
      Action action;
      if (value->is_object()) {
        action = CommandBinding{*value};
      } else if (name == "terminal") {
        if (section == "global") continue;  // there is no terminal to leave it to
        action = NoAction{};
      } else if (auto menu = menu_action(name)) {
        action = *menu;
      } else {
        action = ShellAction{name};
      }
      auto binding = KeyBinding::load(keystroke, std::move(action), std::move(*predicate));
      if (!binding) {
        problems.push_back(fmt::format("{}.{}: {}", excerpt(section), excerpt(keystroke), binding.error()));
        continue;
      }
      bindings.push_back(std::move(*binding));
    }
  }
  if (!problems.empty()) {
    std::string joined;
    for (const std::string& p : problems) joined += (joined.empty() ? "" : "; ") + p;
    return std::unexpected(joined);
  }
  return bindings;
}

static std::expected<std::vector<KeyBinding>, std::string> keys_load() {
  const std::string path = keys_path();
  std::string text;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    if (auto failed = keys_write(path, default_text(), true)) return std::unexpected(*failed);
    text = default_text();
  } else {
    auto read = persist::read_text_file(path);
    if (!read) return std::unexpected(read.error().message);
    text = std::move(*read);
  }
  // A shipped file unchanged, or cut short by a disk that had no room for it (an empty file,
  // mostly), is this version's to replace; a person's edit never is.
  bool shipped_before = persist::cut_short(text, default_text());
  for (int which = 0; which < earlier_defaults && !shipped_before; ++which)
    shipped_before = text == earlier_default(which) || persist::cut_short(text, earlier_default(which));
  if (shipped_before) {
    if (auto failed = keys_write(path, default_text())) return std::unexpected(*failed);
    text = default_text();
  }
  return read_bindings(text);
}

std::expected<std::vector<KeyBinding>, std::string> load() {
  try {
    return keys_load();
  } catch (const std::bad_alloc&) {  // reported like any problem of the file
    return std::unexpected(std::string("not enough memory to read keys.json"));
  }
}

std::expected<std::pair<std::string, json::Value>, std::string> CommandBinding::command() const {
  const json::Value::Object* members = object.as_object();
  if (!members) return std::unexpected(std::string("key binding command must be a string"));
  for (const json::Member& m : *members)
    if (m.key != "command" && m.key != "args")
      return std::unexpected(fmt::format("unknown key binding field {}; use command and args", support::text::quote(m.key)));
  const json::Value* command = object.find("command");
  if (!command || !command->is_string()) return std::unexpected(std::string("key binding command must be a string"));
  std::string name = current(*command->as_string());
  const commands::Command* record = commands::find(name);
  if (!record) return std::unexpected(fmt::format("unknown key binding command {}", support::text::quote(name)));
  json::Value args = json::Value::object();
  if (const json::Value* given = object.find("args")) {
    if (!given->is_object()) return std::unexpected(fmt::format("{}: key binding args must be an object", name));
    args = *given;
  }
  if (auto invalid = commands::validate_args(*record, args)) return std::unexpected(*invalid);
  return std::pair{std::move(name), std::move(args)};
}

void install(std::vector<KeyBinding> bindings, KeyApp& app) {
  // The kit's bindings are what the keymap holds before the application first installs its own.
  if (!app.kit_keys) app.kit_keys = app.keymap.bindings;
  std::vector<KeyBinding> kit = *app.kit_keys;
  app.clear_key_bindings();
  app.bind_keys(std::move(kit));
  app.bind_keys(std::move(bindings));
  // Last, so they win: the reset key everywhere, and Escape closing overlays.
  app.bind_keys({KeyBinding::make(keys_reset, ShellAction{"app.reset"}, std::nullopt),
                 KeyBinding::make("escape", ShellAction{"overlay.close"}, "Overlay")});
}

void reload(KeyApp& app) {
  auto loaded = load();
  if (loaded) {
    install(std::move(*loaded), app);
    settings::clear_report("keys");
    return;
  }
  settings::report("keys", loaded.error());
  if (!app.kit_keys) install({}, app);  // the kit's and the fixed bindings exist all the same
}

std::vector<ListingRow> listing() {
  auto text = persist::read_text_file(keys_path());
  std::optional<json::Value> value;
  std::optional<KeysFile> file;
  if (text) {
    if (auto parsed = json::parse(*text)) {
      value = std::move(*parsed);
      if (auto read = keys_read(*value)) file = std::move(*read);
    }
  }
  if (!file) {
    value = *json::parse(default_text());
    file = *keys_read(*value);
  }
  std::vector<ListingRow> rows;
  for (const auto& [section, entries] : *file) {
    for (const auto& [keystroke, binding] : entries) {
      std::string command;
      if (const std::string* s = binding->as_string()) {
        command = current(*s);
        if (gone_mod(command)) continue;
      } else {
        command = json::to_string(*binding);
      }
      rows.push_back({section, keystroke, std::move(command)});
    }
  }
  rows.push_back({"global", std::string(keys_reset), "app.reset"});
  return rows;
}

}  // namespace mirvo_app::keys
