// Layout files and their click state: the shipped layouts, loading with fallbacks, reacting to
// an edited file, saving clicks and structural edits, switching, cloning and the reset.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "src/layout_sync/layout_sync.h"
#include "src/mods/layouts.h"
#include "src/persist/persist.h"
#include "src/window/shipped.h"
#include "src/window/window.h"
#include "support/log.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;
namespace fs = std::filesystem;

namespace {

constexpr const char* kLayoutsLog = "mirvo_app::window::layouts";

// Ends the process, and being noreturn it lets shipped_named() finish without a return value when
// its loop finds no match.
[[noreturn]] void layouts_fatal(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

const ShippedFile& shipped_named(std::string_view file) {
  for (const ShippedFile& f : shipped_files())
    if (f.name == file) return f;
  layouts_fatal("window: a shipped file is missing");
}

// Missing and Failed part ways in load_layout(). Both show the default tree, but a Missing file
// may be created by a later save, while Failed turns layout_writable off so that a file that could
// not be read is not replaced.
enum class Read : uint8_t { Ok, Missing, Failed };
struct FileText {
  Read how = Read::Failed;
  std::string text;
};

// Missing needs both an error that is not a refusal and no entry at the path. symlink_status looks
// at the link itself, so a link whose target is gone counts as Failed.
FileText read_layout_file(const std::string& path) {
  auto text = persist::read_text_file(path);
  if (text) return {Read::Ok, std::move(*text)};
  std::error_code ec;
  if (!text.error().refused && !fs::exists(fs::symlink_status(path, ec))) return {Read::Missing, {}};
  return {Read::Failed, {}};
}

// Walks the raw JSON to any depth, so a mod is found wherever a node names it. A "mod" key whose
// value is not a string is searched like any other member. The set drops repeats:
// {"mod":"a","children":[{"mod":"a"}]} gives one name.
void collect_mod_names(const json::Value& v, std::set<std::string>& names) {
  if (const json::Value::Object* object = v.as_object()) {
    for (const json::Member& m : *object) {
      if (m.key == "mod" && m.value.is_string()) names.insert(*m.value.as_string());
      else collect_mod_names(m.value, names);
    }
  } else if (const json::Value::Array* array = v.as_array()) {
    for (const json::Value& item : *array) collect_mod_names(item, names);
  }
}

}  // namespace

bool is_shipped_layout(std::string_view name) {
  return std::ranges::find(shipped_layout_names, name) != std::end(shipped_layout_names);
}

// With dots and slashes refused, a name stays a single path component once layout_path() and
// state_path() build on it. "my-grid_2" passes; "a.b" and the empty name do not.
bool valid_layout_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// A name that is not shipped gets the text of main.json, so load_layout() has a tree to show for a
// user's layout whose file is missing or broken.
std::string_view shipped_layout_text(std::string_view name) {
  const std::string file = std::string(is_shipped_layout(name) ? name : "main") + ".json";
  return shipped_named(file).bytes;
}

std::string_view win98_preview() { return shipped_named("win98.svg").bytes; }

layout::Node default_layout(std::string_view name) {
  auto tree = layout::Node::parse(shipped_layout_text(name));
  if (!tree) layouts_fatal("defaults/layouts are valid");
  return std::move(*tree);
}

std::string AppWindow::home_file(std::string_view name) const { return ports.home + "/" + std::string(name); }
std::string AppWindow::layout_path(std::string_view name) const {
  return ports.home + "/layouts/" + std::string(name) + ".json";
}
std::string AppWindow::state_path(std::string_view name) const {
  return ports.home + "/layouts/.state/" + std::string(name) + ".json";
}

// Mods the layout's file names that have no folder under mods/. An unreadable or unparsable file
// gives an empty list, so layout_names() still offers such a layout. Names starting with "frame-"
// are not looked up as folders.
std::vector<std::string> AppWindow::missing_mods(std::string_view name) const {
  auto text = persist::read_text_file(layout_path(name));
  if (!text) return {};
  auto value = json::parse(*text);
  if (!value) return {};
  std::set<std::string> names;
  collect_mod_names(*value, names);
  std::vector<std::string> missing;
  for (const std::string& mod : names) {
    if (mod.starts_with("frame-")) continue;
    std::error_code ec;
    if (!fs::is_directory(ports.home + "/mods/" + mod, ec)) missing.push_back(mod);
  }
  return missing;
}

// The sorted names that switch_layout() steps through. A layout lacking a mod is left out here,
// though it can still be opened by name. An error while listing ends the loop and keeps the names
// gathered so far.
std::vector<std::string> AppWindow::layout_names() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(ports.home + "/layouts", ec), end; !ec && it != end; it.increment(ec)) {
    std::string file = it->path().filename().string();
    if (!file.ends_with(".json")) continue;
    // Cuts the five characters of ".json". A file called just ".json" becomes an empty name, which
    // the next check drops.
    file.resize(file.size() - 5);
    if (!valid_layout_name(file)) continue;
    if (missing_mods(file).empty()) names.push_back(std::move(file));
  }
  std::ranges::sort(names);
  return names;
}

// The shipped layouts are written again; an edited one is set aside first, with a note the window
// shows. A failure leaves the window with whatever is on disk.
void AppWindow::install_layouts() {
  std::vector<mods::ShippedLayout> shipped;
  for (std::string_view name : shipped_layout_names) shipped.push_back({name, shipped_layout_text(name)});
  if (auto synced = mods::sync_layouts(ports.home, shipped); !synced)
    MIRVO_WARN(kLayoutsLog, "cannot install layouts: {}", synced.error().message);
  (void)persist::write_atomic(ports.home + "/layouts/win98.svg", win98_preview());
}

// The note in layout.error stays until load_layout() or check_layout_file() next parses a layout
// file successfully, and each of them removes it then.
void AppWindow::report_layout(std::string_view text) {
  MIRVO_WARN(kLayoutsLog, "layouts/{}.json not applied: {}", layout_name, text);
  (void)persist::write_atomic(home_file("layout.error"),
                              "layouts/" + layout_name + ".json was not applied: " + std::string(text) + "\n");
}

void AppWindow::report(std::string_view stem, std::string_view text) {
  MIRVO_WARN(kLayoutsLog, "{}.json not applied: {}", stem, text);
  (void)persist::write_atomic(home_file(std::string(stem) + ".error"),
                              std::string(stem) + ".json was not applied: " + std::string(text) + "\n");
}

// The caller must have put the file's text in layout_text already. It is replaced after a
// successful write, so check_layout_file() does not take this write for an outside edit; after a
// failed one it still matches the disk.
void AppWindow::keep_ids(layout::Node& tree) {
  // Random ids never meet the ids already there.
  if (!tree.fill_ids()) return;
  const std::string text = layout_sync::text_of(tree);
  if (write_file(layout_path(layout_name), text)) layout_text = text;
}

// Replaces the whole layout state from disk without saving the old one, so switch_layout() calls
// save() first. On return file_layout is the tree without clicks and layout is the same tree with
// the click state applied; State::between() later recovers the clicks from that pair.
void AppWindow::load_layout(std::string_view name) {
  layout_name = std::string(name);
  // An empty layout_text means no text from disk was accepted. save() then skips its comparison
  // with the disk, which lets it create the file of a layout that had none.
  layout_text.clear();
  layout_writable = true;

  std::optional<layout::Node> tree;
  FileText file = read_layout_file(layout_path(name));
  if (file.how == Read::Failed) {
    layout_writable = false;
  } else if (file.how == Read::Ok) {
    auto parsed = layout::Node::parse(file.text);
    if (!parsed) {
      report_layout(parsed.error());
      layout_writable = false;
    } else {
      layout_text = std::move(file.text);
      std::error_code ec;
      fs::remove(home_file("layout.error"), ec);
      tree = std::move(*parsed);
      keep_ids(*tree);
      // A block docked before docking knew the window's size gets its share of it now.
      if (fit_docked(*tree)) {
        const std::string text = layout_sync::text_of(*tree);
        if (write_file(layout_path(layout_name), text)) layout_text = text;
      }
    }
  }
  if (!tree) {
    tree = default_layout(name);
    tree->fill_ids();
  }
  // Copied before state.apply(), because save() compares against the tree without clicks.
  file_layout = *tree;

  layout_sync::State state = layout_sync::load_state(state_path(name));
  // When the file could not be used, file_layout is the default tree, and measuring the saved
  // state against it would drop entries that belong to the real file. The state file is left
  // unwritten below for the same reason.
  if (layout_writable) state.forget_since_saved(file_layout);
  theme_choice = state.theme;
  state.apply(*tree);
  layout = std::move(*tree);
  state_text.clear();
  if (layout_writable) write_state(std::move(state));
  if (ports.shared) ports.shared->set("layout", json::Value(layout_name));
}

// Takes up an edit made to the layout file from outside. Text equal to layout_text is ignored,
// which also covers what keep_ids() and save() wrote themselves. If the file is missing or
// unreadable, the shown layout stays.
void AppWindow::check_layout_file() {
  FileText file = read_layout_file(layout_path(layout_name));
  if (file.how != Read::Ok || file.text == layout_text) return;
  auto parsed = layout::Node::parse(file.text);
  // Kept even when parsing failed, so the same broken text is reported once and not at every
  // check.
  layout_text = std::move(file.text);
  if (!parsed) {
    // The layout on screen stays, but save() writes neither clicks nor structure until a later
    // edit parses.
    layout_writable = false;
    report_layout(parsed.error());
    return;
  }
  const bool was_writable = layout_writable;
  layout_writable = true;
  layout::Node tree = std::move(*parsed);
  keep_ids(tree);

  layout_sync::State state;
  // If saving was allowed, the clicks in memory are the newest, so they are taken from the shown
  // tree and those the edit overrides are dropped. Otherwise save() has been holding back,
  // file_layout may be just the default tree, and the state file is the one to go by.
  // forget_edited() needs the old file_layout, so this runs before it is replaced.
  if (was_writable) {
    state = layout_sync::State::between(file_layout, layout);
    state.theme = theme_choice;
    state.forget_edited(file_layout, tree);
  } else {
    state = layout_sync::load_state(state_path(layout_name));
    state.forget_since_saved(tree);
  }
  file_layout = tree;
  theme_choice = state.theme;
  state.apply(tree);
  layout = std::move(tree);
  write_state(std::move(state));
  std::error_code ec;
  fs::remove(home_file("layout.error"), ec);
  apply_look();
  sync();
}

// Saves against file_layout, which must already be the tree the state belongs to. On failure,
// attempted carries the text to write_failed() and save_pending_ marks the save as still owed.
void AppWindow::write_state(layout_sync::State state) {
  const std::string path = state_path(layout_name);
  std::string attempted;
  if (auto saved = layout_sync::save_state(path, std::move(state), file_layout, state_text, &attempted); !saved) {
    write_failed(path, attempted, saved.error().message);
    save_pending_ = true;
  } else {
    write_landed(path);
  }
}

// Writes three things: the click state, the structure of a layout that is not shipped, and the
// view. Once quitting has begun it does nothing.
void AppWindow::save() {
  if (quitting().load(std::memory_order_acquire)) return;
  // Cleared first, because write_state() and the branches below set it again when something could
  // not be written.
  save_pending_ = false;

  // Note each terminal pane's live folder; forget the panes that are gone.
  std::map<std::string, std::string> kept;
  for (const model::Space& space : model.spaces)
    for (const model::Tab& tab : space.tabs)
      for (const layout::Node* pane : tab.root.panes()) {
        const std::string* address = model::terminal_address(*pane);
        if (!address) continue;
        // A live folder wins. A terminal whose address has no known folder yet keeps the one
        // remembered for its pane, so it is not lost before the terminal reports.
        if (auto known = folders.find(*address); known != folders.end()) kept[pane->id] = known->second;
        else if (auto old = model.pane_folders.find(pane->id); old != model.pane_folders.end())
          kept[pane->id] = old->second;
      }
  model.pane_folders = std::move(kept);

  layout_sync::State state = layout_sync::State::between(file_layout, layout);
  state.theme = theme_choice;
  if (layout_writable) write_state(std::move(state));

  layout::Node plain = layout_sync::without_clicks(file_layout, layout);
  // With the clicks taken out, any difference from file_layout is a structural edit. Such edits to
  // a shipped layout are not written here.
  if (!(plain == file_layout) && layout_writable && !is_shipped_layout(layout_name)) {
    const std::string path = layout_path(layout_name);
    auto on_disk = persist::read_text_file(path);
    const std::string disk = on_disk ? *on_disk : std::string();
    // The file changed since it was last read, so the outside edit wins and this save stays
    // pending. A file that cannot be read counts as empty text, so a deleted one is not written
    // again here either.
    if (!layout_text.empty() && layout_text != disk) {
      MIRVO_INFO(kLayoutsLog, "layouts/{}.json changed meanwhile: not overwritten", layout_name);
      save_pending_ = true;
    } else {
      const std::string text = layout_sync::text_of(plain);
      if (write_file(path, text)) {
        layout_text = text;
        // Moves along with the file, so the next save() finds no structural difference.
        file_layout = std::move(plain);
      } else {
        save_pending_ = true;
      }
    }
  }
  save_view();
}

// Returns the refusal text, or nothing when the switch was made or no layout was there to switch
// to. Without a name it steps to the next one.
std::optional<std::string> AppWindow::switch_layout(std::optional<std::string_view> name) {
  std::string target;
  if (name) {
    std::error_code ec;
    if (!valid_layout_name(*name) || !fs::exists(layout_path(*name), ec)) {
      std::string refused = "no layout " + support::text::quote(*name) + " in layouts/";
      MIRVO_WARN(kLayoutsLog, "{}", refused);
      return refused;
    }
    target = std::string(*name);
  } else {
    const std::vector<std::string> names = layout_names();
    if (names.empty()) return std::nullopt;
    auto at = std::ranges::find(names, layout_name);
    // With grid, main and mine, main leads to mine and mine wraps round to grid. A current layout
    // missing from the list leads to the first.
    target = at == names.end() || std::next(at) == names.end() ? names.front() : *std::next(at);
  }

  // Must come before load_layout(), while layout_name and the trees still describe the old layout.
  save();
  // Drags and float animations name nodes of the layout shown until now.
  float_drag.reset();
  pane_drag_state.reset();
  peek_animations.clear();
  settle_animations.clear();
  hovered_floats.clear();
  const bool changed = target != layout_name;
  if (changed) {
    // The ids are copied out first, because remove_overlay() changes the list being walked.
    // Windows with their own screen stay open.
    std::vector<std::string> windows;
    for (const Overlay& o : overlays)
      if (o.kind == OverlayKind::Window && !o.own_screen) windows.push_back(o.id);
    for (const std::string& id : windows) remove_overlay(id);
    drop_layout_copies();
  }
  load_layout(target);
  apply_look();
  focused_pane.reset();
  last_shown_agent.reset();
  sync();
  if (changed) open_kept_windows();
  return std::nullopt;
}

// Parses the source before writing, so a broken layout is refused, not copied. Code 0 marks
// failures that carry no system error number.
std::expected<void, persist::IoError> AppWindow::clone_layout(std::string_view source, std::string_view name) const {
  if (!valid_layout_name(source) || !valid_layout_name(name))
    return std::unexpected(persist::IoError{0, "names use letters, digits, - or _"});
  auto text = persist::read_text_file(layout_path(source));
  if (!text) return std::unexpected(persist::IoError{0, text.error().message});
  auto tree = layout::Node::parse(*text);
  if (!tree) return std::unexpected(persist::IoError{0, tree.error()});
  tree->cloned_from = layout::ClonedFrom{std::string(source), app_version};

  const std::string path = layout_path(name);
  const std::string contents = layout_sync::text_of(*tree);
  // A layout of that name already there is never written over.
  if (auto written = persist::create_atomic(path, contents); !written) {
    const int code = written.error().code;
    return std::unexpected(persist::IoError{code, support::Error::os(code).message()});
  }
  // The click state goes along, as the source's file stands.
  if (auto copied = mods::copy_layout_state(ports.home, source, name); !copied) {
    // Takes back the half-made clone. This call created the file at path, so no older layout is
    // removed.
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(state_path(name), ec);
    return std::unexpected(copied.error());
  }
  return {};
}

// Does not call save(), so unsaved clicks are dropped. The current files must be moved away before
// install_layouts(), which then writes the shipped ones anew, and "main" is shown whichever layout
// was open.
void AppWindow::reset() {
  std::error_code ec;
  const std::string path = layout_path(layout_name);
  if (fs::exists(path, ec)) fs::rename(path, persist::aside(path, "reset"), ec);
  const std::string keys = home_file("keys.json");
  if (fs::exists(keys, ec)) fs::rename(keys, persist::aside(keys, "reset"), ec);
  fs::remove(state_path(layout_name), ec);
  MIRVO_WARN(kLayoutsLog, "escape hatch: layouts/{}.json and keys.json set aside as *.reset-<time>", layout_name);

  install_layouts();
  drop_layout_copies();
  load_layout("main");
  apply_look();
  focused_pane.reset();
  last_shown_agent.reset();
  std::vector<std::string> open;
  for (const Overlay& o : overlays) open.push_back(o.id);
  // Open overlays are closed before show_layout_notes(), so that whatever it opens stays on
  // screen.
  for (const std::string& id : open) close_overlay(id);
  show_layout_notes();
  reload_config();
}

void AppWindow::layout_notice(std::string title, std::string body, std::optional<int> timeout_ms) {
  json::Value notification = json::Value::object();
  notification.set("title", std::move(title));
  notification.set("body", std::move(body));
  notification.set("level", "info");
  // Without a timeout the key is left out of the request altogether.
  if (timeout_ms) notification.set("timeout", *timeout_ms);
  json::Value request = json::Value::object();
  request.set("kind", "toast");
  request.set("notification", std::move(notification));
  open_overlay(fresh_overlay_id(), request);
}

}  // namespace mirvo_app::window
