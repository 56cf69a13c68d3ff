// Newly installed mods: the mod folders are rescanned, copies that failed to load get another
// chance once their folder changed (or any new folder appeared), copies whose folder went stop,
// and a mod seen for the first time
// is docked as a block into the shown personal layout, once, at the place its mod.json asks for.
// The names already handled stay in seen.json, so a mod the person removed stays removed.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "src/settings/effective.h"
#include "src/window/internal.h"
#include "src/window/window.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

constexpr float new_mod_default_size = 320;
// A docked block takes at most this share of the window along its side, and leaves the rest the
// fixed parts beside it and at least `new_mod_terminals_least` px for the panes; in a window too
// small for that it still gets `new_mod_least` px.
constexpr float new_mod_share = 0.5f;
constexpr float new_mod_terminals_least = 320;
constexpr float new_mod_least = 120;

// seen.json: the names in byte order, compact.
std::string new_mods_seen_text(const std::set<std::string>& seen) {
  json::Value names = json::Value::array();
  for (const std::string& name : seen) names.push_back(name);
  return json::to_string(names);
}

bool new_mods_shown(const layout::Node& tree, const std::string& mod) {
  for (const layout::Node* node : tree.walk())
    if (const layout::ModCopy* copy = block_mod(*node); copy && copy->name == mod) return true;
  return false;
}

// The most a block docked at a side of the root may take of the window's `extent` px along that
// side beside `fixed_px` of fixed-size parts.
float new_mods_room(float extent, float fixed_px) {
  return std::max(std::min(extent * new_mod_share, extent - fixed_px - new_mod_terminals_least), new_mod_least);
}

// The fixed-size extent of the root's shown children other than `except`.
float new_mods_fixed(const layout::Node& root, const layout::Node* except) {
  float fixed = 0;
  for (const layout::Node& child : root.children())
    if (&child != except && !child.hidden && child.size && child.size->is_px()) fixed += std::max(child.size->value, 0.0f);
  return fixed;
}

// The window's size in layout pixels (width, height), none before it is known.
std::optional<std::pair<float, float>> new_mods_window(const Ports& ports) {
  if (!ports.ui) return std::nullopt;
  const float zoom = settings::zoom() > 0 ? settings::zoom() : 1;
  return std::pair(ports.ui->content_width() / zoom, ports.ui->content_height() / zoom);
}

// The root's own settings, which the window reads on the root only, go to the node that takes
// its place.
void new_mods_hand_root_settings(layout::Node& from, layout::Node& to) {
  to.cloned_from = std::exchange(from.cloned_from, std::nullopt);
  to.titlebar = std::exchange(from.titlebar, std::nullopt);
  to.traffic_lights = std::exchange(from.traffic_lights, std::nullopt);
  to.preview = std::exchange(from.preview, std::nullopt);
  to.terminal_menu = std::exchange(from.terminal_menu, std::nullopt);
  to.look = std::exchange(from.look, layout::Look{});
  to.background = std::exchange(from.background, std::nullopt);
  to.floating = std::exchange(from.floating, {});
}

// Docks a block showing the mod at one side of the tree's root, in a window of `window` px
// (width, height before zoom) when known.
void new_mods_dock(layout::Node& root, const mods::Found& mod, std::optional<std::pair<float, float>> window) {
  const std::string place = mod.place.value_or("right");
  const bool first = place == "left" || place == "top";
  const bool vertical = place == "top" || place == "bottom";
  const layout::Kind::Type along = vertical ? layout::Kind::Type::Column : layout::Kind::Type::Row;
  const bool joins = root.kind.type == along;
  float size = mod.size ? std::clamp(static_cast<float>(*mod.size), 0.0f, layout::max_px) : new_mod_default_size;
  if (std::isnan(size)) size = new_mod_default_size;
  // Beside the root's children it shares the window with their fixed parts; wrapping the root,
  // with none.
  if (window && (vertical ? window->second : window->first) > 0)
    size = std::min(size, new_mods_room(vertical ? window->second : window->first, joins ? new_mods_fixed(root, nullptr) : 0));
  layout::Node block(model::Model::fresh_id("b"), layout::Kind::block(layout::Content{layout::ModCopy{mod.name, {}}}));
  block.size = layout::Size::px(size);
  if (joins) {
    auto& children = root.children();
    children.insert(first ? children.begin() : children.end(), std::move(block));
    return;
  }
  layout::Node old = std::move(root);
  layout::Node wrapped(model::Model::fresh_id("r"), vertical ? layout::Kind::column() : layout::Kind::row());
  new_mods_hand_root_settings(old, wrapped);
  std::vector<layout::Node>& children = wrapped.children();
  if (first) {
    children.push_back(std::move(block));
    children.push_back(std::move(old));
  } else {
    children.push_back(std::move(old));
    children.push_back(std::move(block));
  }
  wrapped.divider = layout::Line{1, "border"};
  root = std::move(wrapped);
}

}  // namespace

bool AppWindow::fit_docked(layout::Node& tree) const {
  const std::optional<std::pair<float, float>> window = new_mods_window(ports);
  if (!window || !tree.kind.is_row_or_column()) return false;
  const float extent = tree.kind.type == layout::Kind::Type::Column ? window->second : window->first;
  if (!(extent > 0)) return false;
  bool changed = false;
  std::vector<layout::Node*> docked;
  for (layout::Node& child : tree.children()) {
    if (!child.is_block() || child.hidden || !child.size || !child.size->is_px() ||
        !std::holds_alternative<layout::ModCopy>(child.kind.content.value))
      continue;
    docked.push_back(&child);
    const float room = std::max(extent * new_mod_share, new_mod_least);
    if (child.size->value > room) {
      child.size = layout::Size::px(room);
      changed = true;
    }
  }
  // Each takes at most its share; together with the other fixed parts they leave the panes
  // their room: the widest give way first, down to the least a block takes to be read.
  float excess = new_mods_fixed(tree, nullptr) - (extent - new_mod_terminals_least);
  while (excess > 0.5f) {
    std::ranges::sort(docked, std::greater{}, [](const layout::Node* n) { return n->size->value; });
    if (docked.empty() || docked.front()->size->value <= new_mod_least) break;
    // The widest ones come down together to the next width, or as far as the excess asks.
    size_t widest = 1;
    while (widest < docked.size() && docked[widest]->size->value == docked.front()->size->value) ++widest;
    const float next = widest < docked.size() ? std::max(docked[widest]->size->value, new_mod_least) : new_mod_least;
    const float to = std::max(next, docked.front()->size->value - excess / static_cast<float>(widest));
    excess -= (docked.front()->size->value - to) * static_cast<float>(widest);
    for (size_t i = 0; i < widest; ++i) docked[i]->size = layout::Size::px(to);
    changed = true;
  }
  return changed;
}

std::map<std::string, mods::Found> AppWindow::scan_mods() {
  mod_problems.clear();
  return mods::scan(ports.home, &mod_problems);
}

void AppWindow::sync_folders() {
  if (!ports.runtime) return;
  std::map<std::string, mods::Found> scanned = scan_mods();

  bool added = false;
  std::set<std::string> changed;
  for (const auto& [name, found] : scanned) {
    auto before = mods.find(name);
    if (before == mods.end()) added = true;
    else if (before->second.stamp != found.stamp) changed.insert(name);
  }
  std::set<std::string> went;
  for (const auto& [name, found] : mods)
    if (!scanned.contains(name)) went.insert(name);
  const bool removed = !went.empty();
  std::vector<std::string> fresh;
  for (const auto& [name, found] : scanned)
    if (!seen.contains(name)) fresh.push_back(name);
  mods = std::move(scanned);

  // A failed copy tries again when its folder changed or a folder came. A copy whose folder went
  // (while mods/ itself could be read) stops, giving back what it held, and says so; so does a
  // failed one, rather than why it failed before.
  const bool listed = std::ranges::none_of(mod_problems, [](const std::string& p) { return p.starts_with("cannot read mods/: "); });
  std::vector<std::string> again;
  for (const auto& [key, copy] : copies) {
    const bool gone = listed && went.contains(copy.instance.name);
    if (copy.view ? gone : (added || gone || changed.contains(copy.instance.name))) again.push_back(key);
  }
  for (const std::string& key : again) {
    const mods::Instance instance = copies.at(key).instance;
    remove_copy(key);
    // Sync makes the others again; an overlay's own copy it keeps as it is, so it loads here.
    if (key.starts_with("overlay:")) copies[key] = load(instance);
  }

  const bool personal = !is_shipped_layout(layout_name);
  const std::optional<std::pair<float, float>> window = new_mods_window(ports);
  // One write for all the mods seen now: a fresh home finds every shipped mod at once.
  bool seen_more = false;
  for (const std::string& name : fresh) {
    const mods::Found& mod = mods.at(name);
    const bool unplaced = mod.place == "none";
    if (!personal && !unplaced) continue;  // looked at again once a personal layout shows
    seen_more |= seen.insert(name).second;
    if (unplaced || new_mods_shown(layout, name)) continue;
    new_mods_dock(layout, mod, window);
    added = true;  // the layout changed: sync makes the copy and saves
  }
  if (added) (void)fit_docked(layout);
  if (seen_more) (void)write_file(home_file("seen.json"), new_mods_seen_text(seen));

  if (!again.empty() || added || removed) sync();
}

}  // namespace mirvo_app::window
