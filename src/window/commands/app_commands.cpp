// The commands of layouts, mods, overlays, the application and the window.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "src/layout_sync/layout_sync.h"
#include "src/persist/persist.h"
#include "src/settings/effective.h"
#include "src/settings/person.h"
#include "src/settings/theme.h"
#include "src/mods/clone.h"
#include "src/mods/scan.h"
#include "src/window/commands/commands.h"
#include "src/window/commands/handlers.h"
#include "src/window/internal.h"

namespace mirvo_app::window {

namespace json = support::json;
namespace fs = std::filesystem;

namespace {

// Returns an owned copy, so the result outlives `call`. The fallback applies only when
// `AppWindow::arg` gives no string; an empty string that was given is kept as it is.
std::string app_text_or(const CommandCall& call, std::string_view name, std::string_view fallback) {
  const std::string* text = AppWindow::arg(call.args, name);
  return text ? *text : std::string(fallback);
}

bool app_overlay_open(const AppWindow& w, std::string_view id) {
  return std::ranges::any_of(w.overlays, [&](const Overlay& o) { return o.id == id; });
}

// ---- Layout.

void layout_switch(AppWindow& w, const CommandCall& call) {
  const std::string* name = AppWindow::arg(call.args, "name");
  // A call without a name passes nullopt on, which leaves the choice of layout to `switch_layout`.
  // What comes back is the refusal's text, so a value here means failure.
  if (auto refused = w.switch_layout(name ? std::optional<std::string_view>(*name) : std::nullopt)) w.fail(std::move(*refused));
}

// Without `as` the copy's name comes from the source: "work" becomes "work-copy", and without
// `name` the source is the shown layout. A failed clone returns before the switch, so the shown
// layout stays in place.
void layout_clone(AppWindow& w, const CommandCall& call) {
  w.save();
  const std::string from = app_text_or(call, "name", w.layout_name);
  const std::string to = app_text_or(call, "as", from + "-copy");
  if (auto cloned = w.clone_layout(from, to); !cloned) return w.fail("cannot clone layout: " + cloned.error().message);
  (void)w.switch_layout(to);
}

// The shown layout's root, else its first node with the id, depth first.
layout::Node* app_layout_node(AppWindow& w, std::string_view id) {
  // The result points into `w.layout`, so it must not be kept past an assignment to that tree.
  // Callers test it for null.
  if (w.layout.id == id) return &w.layout;
  return w.layout.find_mut(id);
}

// Serves three commands and tells them apart by `call.name`: whatever is neither show nor hide
// flips the flag. A missing id is searched for as the empty string, and the refusal then quotes
// that.
void layout_visibility(AppWindow& w, const CommandCall& call) {
  const std::string id = app_text_or(call, "id", "");
  layout::Node* node = app_layout_node(w, id);
  if (!node) return w.fail("no node " + quote_value(id) + " in the shown layout");
  if (call.name == "layout.show") node->hidden = false;
  else if (call.name == "layout.hide") node->hidden = true;
  else node->hidden = !node->hidden;
  w.sync();
}

// A size the screen can show, when the argument is given; the error names it otherwise.
std::optional<std::string> app_size_refusal(const json::Value* value, layout::Size::Unit unit) {
  // The returned text is the refusal, so nullopt means the value may be used. An absent value and
  // an explicit null both pass, which lets a caller send both keys and fill in only one.
  const char* name = unit == layout::Size::Unit::Px ? "px" : "weight";
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_number()) return "layout.resize " + std::string(name) + " must be a number (or null to omit it)";
  if (auto refused = layout::Size::refusal(unit, *value)) return "layout.resize " + *refused;
  return std::nullopt;
}

// Both values are checked before a node is looked up or changed, so one bad value refuses the
// whole command: px 200 with a weight of "wide" leaves the size as it was.
void layout_resize(AppWindow& w, const CommandCall& call) {
  const std::string id = app_text_or(call, "id", "");
  const json::Value* px = call.args.find("px");
  const json::Value* weight = call.args.find("weight");
  for (auto [value, unit] : {std::pair{px, layout::Size::Unit::Px}, std::pair{weight, layout::Size::Unit::Weight}})
    if (auto refused = app_size_refusal(value, unit)) return w.fail(*refused);
  layout::Node* node = app_layout_node(w, id);
  // The shown layout wins when an id occurs in both places. After it the tabs' trees are searched,
  // space by space and tab by tab; once `node` is set the inner test keeps the first match while
  // the loops run out.
  if (!node)
    for (model::Space& space : w.model.spaces)
      for (model::Tab& tab : space.tabs)
        if (!node) node = tab.root.id == id ? &tab.root : tab.root.find_mut(id);
  if (!node) return w.fail("no node " + quote_value(id));
  // Pixels win when both are numbers: px 200 with weight 2 gives 200 px, while a null px with
  // weight 2 gives weight 2. With neither, the size stays and the command still succeeds. The
  // `is_number` test has to come before `as_f64` is dereferenced.
  if (px && px->is_number()) node->size = layout::Size::px(static_cast<float>(*px->as_f64()));
  else if (weight && weight->is_number()) node->size = layout::Size::weight(static_cast<float>(*weight->as_f64()));
  w.sync();
}

void layout_select(AppWindow& w, const CommandCall& call) {
  const std::string stack = app_text_or(call, "stack", "");
  const std::string child = app_text_or(call, "child", "");
  // `select` does the change itself and reports whether it found the pair, so one message covers
  // an unknown stack and an unknown child.
  if (!w.layout.select(stack, child)) return w.fail("no stack " + quote_value(stack) + " with a child " + quote_value(child));
  w.sync();
}

// Replaces the shown layout by a whole tree, in one of two ways. For a shipped layout only the
// difference from its file is kept, as a state applied over `file_layout`; for any other layout
// the tree becomes the new file.
void layout_set(AppWindow& w, const CommandCall& call) {
  const json::Value* given = call.args.find("layout");
  // A missing argument is read as a default JSON value, so it goes through the same reading and
  // error path as a malformed layout.
  auto read = layout::Node::deserialize(given ? *given : json::Value());
  if (!read) return w.fail("layout: " + read.error().message);
  layout::Node tree = std::move(*read);
  if (is_shipped_layout(w.layout_name)) {
    // The tree passes only if it equals the shown layout once `without_clicks` has been applied to
    // it; any difference that remains refuses the command before anything is changed.
    if (!(layout_sync::without_clicks(w.layout, tree) == w.layout))
      return w.fail(
          "Only supported click/look fields can change on Mirvo's own layouts: clone one for other changes");
    // The difference is taken from the file's tree, not from the shown one, because it is applied
    // to a copy of the file's tree below. Measured from the shown layout, changes made earlier
    // would be missing from the result.
    layout_sync::State state = layout_sync::State::between(w.file_layout, tree);
    // A tree that carries the theme already shown has not chosen a new one, so the existing
    // `theme_choice` is carried over. Otherwise the theme that `between` found becomes the choice.
    if (tree.look.theme == w.layout.look.theme) state.theme = w.theme_choice;
    layout::Node shown = w.file_layout;
    state.apply(shown);
    w.layout = std::move(shown);
    w.theme_choice = state.theme;
    w.apply_look();
    return w.sync();
  }
  // Ids are filled in before the text is made, so the file and the trees in memory carry the same
  // ones.
  tree.fill_ids();
  const std::string text = layout_sync::text_of(tree);
  // The write comes before any member changes: when it fails, the shown layout, its text and the
  // theme choice are still the previous ones.
  if (auto written = persist::write_atomic(w.layout_path(w.layout_name), text); !written)
    return w.fail("cannot write layouts/" + w.layout_name + ".json: " + written.error().message);
  // From here the members are brought in line with the file just written. `file_layout` takes its
  // copy before `tree` is moved into `layout`; the other way round it would copy a moved-from
  // tree.
  w.layout_text = text;
  w.layout_writable = true;
  w.file_layout = tree;
  w.layout = std::move(tree);
  // The new file already holds the whole layout, so the earlier theme choice is dropped and an
  // empty state replaces the stored one; otherwise old differences could be laid over the new
  // tree.
  w.theme_choice.reset();
  w.write_state(layout_sync::State{});
  w.apply_look();
  w.sync();
}

void layout_reset(AppWindow& w, const CommandCall& call) {
  const std::string name = app_text_or(call, "name", w.layout_name);
  // This test comes before the name is made into a path, so a name that is not a shipped layout's
  // touches no file.
  if (!is_shipped_layout(name)) return w.fail(quote_value(name) + " isn't a layout Mirvo ships");
  const std::string path = w.layout_path(name);
  std::error_code ec;
  // An existing file is renamed, not overwritten, so its contents remain under the name
  // `persist::aside` gives. If the rename fails the command stops, since the write below would
  // replace that file.
  if (fs::exists(path, ec)) {
    fs::rename(path, persist::aside(path, "old"), ec);
    if (ec) return w.fail("cannot set layouts/" + name + ".json aside: " + ec.message());
  }
  if (auto written = persist::write_atomic(path, shipped_layout_text(name)); !written)
    return w.fail("cannot write layouts/" + name + ".json: " + written.error().message);
  // The state holds differences from the old file and goes with it. `fs::remove` does not count a
  // missing file as an error, and `ec` is not looked at afterwards.
  fs::remove(w.state_path(name), ec);
  // Another layout is reset on disk only. The shown one is loaded again, which has to follow both
  // the write and the removal of its state.
  if (name == w.layout_name) {
    w.load_layout(name);
    w.apply_look();
  }
  w.sync();
}

// ---- Mods.

void mod_open(AppWindow& w, const CommandCall& call) {
  const std::string name = app_text_or(call, "name", "");
  auto folder = w.mods.find(name);
  // A folder made since the folders were last looked at is found by looking now.
  if (folder == w.mods.end() && !name.empty()) {
    // The lookup is repeated after the folders are read, as the earlier iterator says nothing
    // about a changed map. An empty name skips this work and is refused below.
    w.sync_folders();
    folder = w.mods.find(name);
  }
  if (folder == w.mods.end()) return w.fail("no mod folder " + quote_value(name));
  // The overlay's id is derived from the mod's name, "mod-clock" for "clock", so a second call
  // with the same name finds the overlay open and closes it.
  const std::string id = "mod-" + name;
  if (app_overlay_open(w, id)) {
    w.close_overlay(id);
  } else {
    json::Value request = mod_overlay(folder->second.folder);
    request.set("mod", name);
    w.open_overlay(id, request);
  }
  w.sync();
}

void mod_clone(AppWindow& w, const CommandCall& call) {
  const std::string name = app_text_or(call, "name", "");
  const std::string to = app_text_or(call, "as", name + "-copy");
  if (auto cloned = mods::clone_mod(w.ports.home, name, to); !cloned)
    return w.fail("cannot clone mod: " + cloned.error());
  // The folders are scanned again at once, so the copy can be found by name in `w.mods` as soon as
  // the command ends.
  w.mods = w.scan_mods();
  w.sync();
}

// ---- Overlays.

// An id that names no open overlay is refused: the caller asked for something that is not there.
void overlay_close(AppWindow& w, const CommandCall& call) {
  std::optional<std::string> id;
  if (const std::string* given = AppWindow::arg(call.args, "id")) {
    const bool open = std::ranges::any_of(w.overlays, [&](const Overlay& o) { return o.id == *given; });
    if (!open) return w.fail("no overlay " + quote_value(*given) + " is open");
    id = *given;
  } else {
    // Without an id the search runs from the back of the list and stops at the first dialog or
    // popup. With a dialog followed by an overlay of another kind, the dialog closes; with neither
    // kind open, nothing happens and nothing is reported.
    for (auto o = w.overlays.rbegin(); o != w.overlays.rend() && !id; ++o)
      if (o->kind == OverlayKind::Dialog || o->kind == OverlayKind::Popup) id = o->id;
  }
  if (id) w.close_overlay(*id);
}

// ---- The application.

void app_toggle(AppWindow& w, const std::string& id, std::string_view request_text) {
  // The fixed id is what makes this a toggle: the same command finds its own overlay and closes
  // it. A request text that does not parse opens nothing.
  if (app_overlay_open(w, id)) return w.close_overlay(id);
  auto request = json::parse(request_text);
  if (request) w.open_overlay(id, *request);
}

void app_help(AppWindow& w, const CommandCall&) {
  app_toggle(w, "help", R"({"mod": "help", "kind": "dialog", "width": 640, "height": 520})");
}

void app_palette(AppWindow& w, const CommandCall&) {
  app_toggle(w, "palette",
             R"({"mod": "frame-palette", "kind": "popup", "at": "top", "offset": 60, "width": 620, "height": 0.85})");
}

void app_settings(AppWindow& w, const CommandCall& call) {
  const std::string* section = AppWindow::arg(call.args, "section");
  // Not a toggle: settings already open stay open when no section is named. With a section they
  // are closed and opened again, since the section is handed over in the props of the opening
  // request.
  if (app_overlay_open(w, "settings")) {
    if (!section) return;
    w.close_overlay("settings");
  }
  json::Value props = json::Value::object();
  props.set("section", section ? json::Value(*section) : json::Value());
  json::Value request = json::Value::object();
  request.set("mod", "frame-settings");
  request.set("kind", "dialog");
  request.set("width", 880);
  request.set("props", std::move(props));
  w.open_overlay("settings", request);
}

void app_feedback(AppWindow& w, const CommandCall& call) {
  const std::string from = app_text_or(call, "from", "person");
  if (from != "person" && from != "agent") return w.fail("from must be person or agent");
  json::Value props = json::Value::object();
  props.set("message", app_text_or(call, "message", ""));
  props.set("from", from);
  props.set("layout", w.layout_name);
  json::Value request = json::Value::object();
  request.set("mod", "frame-feedback");
  request.set("kind", "window");
  request.set("key", "feedback");
  request.set("width", 680);
  request.set("props", std::move(props));
  // Each call asks for a fresh id instead of using a fixed one, so this command never closes a
  // feedback window the way the help and palette commands close theirs.
  w.open_overlay(w.fresh_overlay_id(), request);
}

void app_welcome(AppWindow& w, const CommandCall&) { w.open_welcome(); }

void app_whats_new(AppWindow& w, const CommandCall&) { w.open_whats_new(true); }

void app_theme(AppWindow& w, const CommandCall& call) {
  const std::string name = app_text_or(call, "name", "");
  // The name becomes a file name under themes/: one plain name, never a path.
  if (!valid_file_stem(name) || !settings::theme_exists(name)) return w.fail("no theme " + quote_value(name));
  std::shared_ptr<const settings::Settings> now = settings::get();
  // `with_theme` starts from the light and dark themes in effect now, so the result builds on what
  // is shown even when the layout names no theme itself.
  const layout::ThemeChoice current = layout::ThemeChoice{layout::ThemeChoice::Pair{now->theme_light, now->theme_dark}};
  layout::ThemeChoice choice = with_theme(current, name);
  // The choice is stored both in the tree's look and in `theme_choice`, and before `save`.
  // `layout_set` relies on the pair: it compares the look and then carries `theme_choice` over.
  w.layout.look.theme = choice;
  w.theme_choice = std::move(choice);
  w.save();
  w.apply_look();
  w.sync();
}

void app_zoom(AppWindow& w, const CommandCall& call) {
  // Reset has no branch of its own: a name other than the two zoom steps gives step 0.
  const int step = call.name == "app.zoom_in" ? 1 : call.name == "app.zoom_out" ? -1 : 0;
  const float zoom = settings::next_zoom(step);
  // The person's settings are loaded afresh and only the zoom is changed, so the other values are
  // written back as just read. When they cannot be loaded nothing is written, and the zoom changes
  // in memory alone.
  if (auto person = settings::load_person()) {
    person->zoom = zoom;
    w.person = *person;
    // The zoom still applies to this run; settings.json keeps the previous one.
    if (auto written = settings::write_person(*person); !written)
      w.fail("cannot write settings.json: " + written.error().message);
    // The time is read after the write, so `settings_stamp` describes the file as this command
    // left it; it is empty when the time cannot be read.
    std::error_code ec;
    const auto stamp = fs::last_write_time(settings::path(), ec);
    w.settings_stamp = ec ? std::nullopt : std::optional<int64_t>(stamp.time_since_epoch().count());
  } else {
    w.person.zoom = zoom;
  }
  w.apply_look();
  w.sync();
}

void app_check_updates(AppWindow& w, const CommandCall&) {
  // Hooks may be unset, so each is tested before it is called.
  if (w.ports.hooks.update_check) w.ports.hooks.update_check();
  w.sync();
}

// A ready release is installed, and a failed update tried again.
void app_update_core(AppWindow& w, const CommandCall&) {
  const Hooks::CoreUpdate core = w.ports.hooks.core_update ? w.ports.hooks.core_update() : Hooks::CoreUpdate{};
  if (!core.ready && !core.failed) return w.fail("mirvo-core is up to date");
  if (w.ports.hooks.update_core) w.ports.hooks.update_core();
  w.sync();
}

// The new version starts once this process has ended, with the layout documents written.
void app_update(AppWindow& w, const CommandCall&) {
  // An unset hook and a refusing one give the same answer, and nothing has been stopped by then.
  // After success the order matters: documents are drained first, then the relaunch is arranged,
  // and quitting comes last.
  if (!w.ports.hooks.apply_update || !w.ports.hooks.apply_update()) return w.fail("no update is ready yet");
  w.drain_documents();
  if (w.ports.hooks.relaunch) w.ports.hooks.relaunch();
  if (w.ports.hooks.quit) w.ports.hooks.quit();
}

// Closing the window quits on Linux, where the application has nothing to show without it: by
// the same quit as app.quit, which notes the window's place before anything goes.
void app_quit(AppWindow& w, const CommandCall&) {
  if (w.ports.hooks.quit) w.ports.hooks.quit();
  w.sync();
}

void app_reset(AppWindow& w, const CommandCall&) {
  w.reset();
  w.sync();
}

// Hiding belongs to the platform's own menu actions, which their keys reach directly.
void app_platform_action(AppWindow&, const CommandCall&) {}

void window_command(AppWindow& w, const CommandCall& call) {
  // The command's name is passed on unchanged, so the entries that share this handler are told
  // apart by the `ui` port. Without that port the command does nothing.
  if (w.ports.ui) w.ports.ui->window_command(call.name);
}

// Handlers listed more than once tell their commands apart by comparing `call.name` with these
// strings, so a name must change in both places: renaming only "app.zoom_in" here would make it
// act as a zoom reset.
constexpr CommandEntry app_table[] = {
    {"layout.switch", layout_switch},
    {"layout.clone", layout_clone},
    {"layout.show", layout_visibility},
    {"layout.hide", layout_visibility},
    {"layout.toggle", layout_visibility},
    {"layout.resize", layout_resize},
    {"layout.select", layout_select},
    {"layout.set", layout_set},
    {"layout.reset", layout_reset},
    {"mod.open", mod_open},
    {"mod.clone", mod_clone},
    {"overlay.close", overlay_close},
    {"app.help", app_help},
    {"app.palette", app_palette},
    {"app.settings", app_settings},
    {"app.feedback", app_feedback},
    {"app.welcome", app_welcome},
    {"app.whats_new", app_whats_new},
    {"app.theme", app_theme},
    {"app.zoom_in", app_zoom},
    {"app.zoom_out", app_zoom},
    {"app.zoom_reset", app_zoom},
    {"app.check_updates", app_check_updates},
    {"app.update_core", app_update_core},
    {"app.update", app_update},
    {"app.quit", app_quit},
    {"app.reset", app_reset},
    {"app.hide", app_platform_action},
    {"app.hide_others", app_platform_action},
    {"app.show_all", app_platform_action},
    {"window.close", app_quit},
    {"window.minimize", window_command},
    {"window.maximize", window_command},
};

}  // namespace

// The handlers have internal linkage, so this lookup is how code outside reaches them; a new
// command needs an entry in the table.
CommandHandler app_handler(std::string_view name) { return find_handler(app_table, name); }

}  // namespace mirvo_app::window
