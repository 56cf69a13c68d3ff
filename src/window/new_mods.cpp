// Newly installed mods: the mod folders are rescanned, copies that failed to load get another
// chance once their folder changed (or any new folder appeared), copies whose folder went stop,
// and a mod seen for the first time
// is docked as a block into the shown personal layout, once, at the place its mod.json asks for.
// The names already handled stay in seen.json, so a mod the person removed stays removed.
#include <algorithm>

#include "src/window/internal.h"
#include "src/window/window.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

constexpr float new_mod_default_size = 320;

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

// Docks a block showing the mod at one side of the tree's root.
void new_mods_dock(layout::Node& root, const mods::Found& mod) {
  const std::string place = mod.place.value_or("right");
  const bool first = place == "left" || place == "top";
  const bool vertical = place == "top" || place == "bottom";
  layout::Node block(model::Model::fresh_id("b"), layout::Kind::block(layout::Content{layout::ModCopy{mod.name, {}}}));
  // Within what a screen shows, so that the layout reads back.
  block.size = layout::Size::px(mod.size ? std::clamp(static_cast<float>(*mod.size), 0.0f, layout::max_px) : new_mod_default_size);
  const layout::Kind::Type along = vertical ? layout::Kind::Type::Column : layout::Kind::Type::Row;
  if (root.kind.type == along) {
    auto& children = root.children();
    children.insert(first ? children.begin() : children.end(), std::move(block));
    return;
  }
  layout::Node old = std::move(root);
  std::vector<layout::Node> children;
  if (first) {
    children.push_back(std::move(block));
    children.push_back(std::move(old));
  } else {
    children.push_back(std::move(old));
    children.push_back(std::move(block));
  }
  root = layout::Node(model::Model::fresh_id("r"), vertical ? layout::Kind::column(std::move(children))
                                                            : layout::Kind::row(std::move(children)));
  root.divider = layout::Line{1, "border"};
}

}  // namespace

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
  bool stopped = false;
  for (const auto& [key, copy] : copies) {
    const bool gone = listed && went.contains(copy.instance.name);
    if (copy.view ? gone : (added || gone || changed.contains(copy.instance.name))) again.push_back(key);
    stopped |= copy.view && gone;
  }
  for (const std::string& key : again) {
    const mods::Instance instance = copies.at(key).instance;
    remove_copy(key);
    // Sync makes the others again; an overlay's own copy it keeps as it is, so it loads here.
    if (key.starts_with("overlay:")) copies[key] = load(instance);
  }
  if (stopped) memory_freed();

  const bool personal = !is_shipped_layout(layout_name);
  // One write for all the mods seen now: a fresh home finds every shipped mod at once.
  bool seen_more = false;
  for (const std::string& name : fresh) {
    const mods::Found& mod = mods.at(name);
    const bool unplaced = mod.place == "none";
    if (!personal && !unplaced) continue;  // looked at again once a personal layout shows
    seen_more |= seen.insert(name).second;
    if (unplaced || new_mods_shown(layout, name)) continue;
    new_mods_dock(layout, mod);
    added = true;  // the layout changed: sync makes the copy and saves
  }
  if (seen_more) (void)write_file(home_file("seen.json"), new_mods_seen_text(seen));

  if (!again.empty() || added || removed) sync();
}

}  // namespace mirvo_app::window
