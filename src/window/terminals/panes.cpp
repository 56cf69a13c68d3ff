// Splitting panes with a terminal or a mod, swapping them, moving the keyboard to the pane or
// focusable block drawn in a direction, and dragging the divider between two neighbours.
#include <cmath>

#include "src/mods/commands.h"
#include "src/persist/persist.h"
#include "src/settings/effective.h"
#include "src/window/internal.h"
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

// Two neighbours are never squeezed below this many layout pixels each.
constexpr float divider_floor = 24;

std::string no_pane_error(std::string_view id) { return "no pane " + support::text::quote(id); }

// Makes the leaf node of a pane that shows a terminal. split passes an empty address, since no
// terminal runs yet, and uses these blocks just for the refusal check and for measuring.
layout::Node terminal_block(std::string id, std::string address) {
  return layout::Node(std::move(id), layout::Kind::block(layout::Content{layout::Content::Terminal{std::move(address)}}));
}

// How a candidate lies from the start rectangle in a direction.
struct Placement {
  // Distance from the start's edge to the candidate's facing edge, along the direction. It goes
  // negative when the two overlap on that axis or the candidate lies behind.
  float gap = 0;
  // Length the two share on the other axis, 0 when they lie diagonally.
  float overlap = 0;
};

// Measures candidate c from start s, with y growing downwards. Whatever is not right, left or up
// counts as down. With s at x 0 and width 100, c at x 104 and both spanning y 0 to 50, "right"
// gives a gap of 4 and an overlap of 50.
Placement placement_of(const Rect& s, const Rect& c, std::string_view direction) {
  auto overlap = [](float a0, float a1, float b0, float b1) { return std::max(0.0f, std::min(a1, b1) - std::max(a0, b0)); };
  if (direction == "right") return {c.x - (s.x + s.width), overlap(s.y, s.y + s.height, c.y, c.y + c.height)};
  if (direction == "left") return {s.x - (c.x + c.width), overlap(s.y, s.y + s.height, c.y, c.y + c.height)};
  if (direction == "up") return {s.y - (c.y + c.height), overlap(s.x, s.x + s.width, c.x, c.x + c.width)};
  return {c.y - (s.y + s.height), overlap(s.x, s.x + s.width, c.x, c.x + c.width)};
}

// Tells go whether an open dialog or popup holds the keyboard. The focused block still changes
// beneath it, but the keyboard is not handed over.
bool takes_keyboard_overlay(const std::vector<Overlay>& overlays) {
  for (const Overlay& o : overlays)
    if (o.kind == OverlayKind::Dialog || o.kind == OverlayKind::Popup) return true;
  return false;
}

// A node without a size, or with a pixel size, weighs 1, so drag_to can add up the weights of two
// neighbours where one was never sized.
float weight_of(const layout::Node& node) { return node.size && !node.size->is_px() ? node.size->value : 1.0f; }
bool fixed(const layout::Node& node) { return node.size && node.size->is_px(); }

}  // namespace

// Works in two steps: everything that can refuse is checked now, then the terminal is started and
// the pane is added in the callback. Until the start succeeds the model stays unchanged.
void AppWindow::split(std::optional<std::string> pane, layout::Direction direction,
                      std::optional<std::vector<std::string>> argv, std::optional<std::string> folder,
                      ReplyDone done) {
  if (!pane) pane = model.focused_pane();
  if (!pane) return done(std::unexpected(std::string("no pane to split")));
  const model::Tab* tab = model.tab_of(*pane);
  const model::Space* space = tab ? model.space_of(tab->id) : nullptr;
  if (!tab || !space) return done(std::unexpected(no_pane_error(*pane)));

  // With no folder given, the live folder of the terminal shown in the pane comes first, then the
  // space's folder. If neither is known it stays unset and spawn passes none on.
  const std::optional<std::string> shown = model.address_of(*pane);
  if (!folder) {
    if (auto live = shown ? folders.find(*shown) : folders.end(); live != folders.end()) folder = live->second;
    else if (!space->folder.empty()) folder = space->folder;
  }
  // A terminal's new neighbour runs on the terminal's machine, whatever the space's is.
  std::optional<std::string> machine = space->machine;
  // An address such as "box/t3" names its machine before the slash. One without a slash leaves the
  // space's machine in place.
  if (shown && shown->find('/') != std::string::npos) machine = address_machine(*shown);
  // The id is chosen before the start because the refusal check, the measured tree, the final
  // split and the reply must all name the same pane.
  const std::string pane_id = model::Model::fresh_id_on("p", machine);
  // Asked before spawn, so a split the model would refuse does not start a terminal first.
  if (auto refused = model.split_refusal(*pane, direction, terminal_block(pane_id, ""))) return done(std::unexpected(*refused));

  std::optional<GridSize> size;
  if (const model::Tab* active = model.active_tab(); active == tab && ports.ui) {
    // Splits a copy of the tree to learn which grid the new pane will get, so the program can
    // start at that size. For a tab that is not active, or without a UI, the size stays empty.
    layout::Node tree = tab->root;
    if (tree.split(*pane, direction, terminal_block(pane_id, ""), "initial-size"))
      size = ports.ui->initial_size(tree, pane_id);
  }

  // The callback holds ids and a weak window, not the tab and space pointers above: the model can
  // change before the answer comes, and those pointers could dangle.
  spawn({std::move(argv), std::move(folder), space->id, tab->id, machine, size},
        [weak = weak(), pane = *pane, tab_id = tab->id, direction, pane_id, done = std::move(done)](auto started) mutable {
          auto self = weak.lock();
          if (!self || !started) return done(std::unexpected(started ? "the window closed" : started.error()));
          // The pane may have gone while the core started the terminal: nothing is added then.
          const model::Tab* now = self->model.tab_of(pane);
          // A pane that has moved to another tab meanwhile counts as gone too. The terminal is
          // then killed, because no pane would show it.
          if (!now || now->id != tab_id || !self->model.split(pane, direction, pane_id, *started)) {
            self->kill({*started});
            return done(std::unexpected(no_pane_error(pane)));
          }
          json::Value reply = json::Value::object();
          reply.set("pane", pane_id);
          reply.set("terminal", *started);
          done(std::move(reply));
        });
}

// Unlike split this needs no terminal, so it finishes at once and returns the reply directly.
AppWindow::Reply AppWindow::split_mod(std::optional<std::string> pane, layout::Direction direction,
                                      const std::string& mod, json::Value props) {
  if (!pane) pane = model.focused_pane();
  if (!pane) return std::unexpected(std::string("no pane to split"));
  if (!model.tab_of(*pane)) return std::unexpected(no_pane_error(*pane));
  if (!mods.contains(mod)) return std::unexpected("no mod " + support::text::quote(mod) + " in mods/");
  const model::Space* space = model.space_of(*pane);
  const std::optional<std::string> machine = space ? space->machine : std::nullopt;
  if (auto unavailable = require_document(machine)) return std::unexpected(*unavailable);
  const std::string pane_id = model::Model::fresh_id_on("p", machine);
  layout::Node block(pane_id, layout::Kind::block(layout::Content{layout::ModCopy{mod, std::move(props)}}));
  // The refusal has to be asked for first, since the result of split_with below is not looked at.
  if (auto refused = model.split_refusal(*pane, direction, block)) return std::unexpected(*refused);
  model.split_with(*pane, direction, std::move(block));
  json::Value reply = json::Value::object();
  reply.set("pane", pane_id);
  return reply;
}

// Finds the nearest drawn block in a direction by comparing the rectangles in geometry. A start
// that has no rectangle there has no neighbour.
std::optional<std::string> AppWindow::neighbor(std::string_view from, std::string_view direction,
                                               bool include_mods) const {
  auto start = geometry.find(std::string(from));
  if (start == geometry.end()) return std::nullopt;

  std::vector<std::string> candidates;
  if (const model::Tab* tab = model.active_tab())
    if (const layout::Node* root = shown_tab_root(*tab))
      for (const layout::Node* block : root->visible_blocks())
        if (model::is_pane(*block)) candidates.push_back(block->id);
  // Blocks of the window layout outside the tab take part just when their mod is focusable.
  // swap_pane passes false, because it can exchange nothing but panes of one tab.
  if (include_mods)
    for (const layout::Node* block : layout.visible_blocks())
      if (focusable(block->id)) candidates.push_back(block->id);
  // Without mods the history is empty, so recency does not influence which pane swap_pane picks.
  // It is static because history only refers to it.
  static const std::vector<std::string> no_history;
  const std::vector<std::string>& history = include_mods ? focus_history : no_history;
  // Position of an id in focus_history, or nothing if it is not there. The comparison below
  // prefers the higher position.
  auto recency = [&](const std::string& id) -> std::optional<size_t> {
    for (size_t i = 0; i < history.size(); ++i)
      if (history[i] == id) return i;
    return std::nullopt;
  };

  struct Best {
    const std::string* id;
    Placement place;
    std::optional<size_t> recent;
  };
  std::optional<Best> best;
  for (const std::string& id : candidates) {
    if (id == from) continue;
    auto rect = geometry.find(id);
    if (rect == geometry.end()) continue;
    const Placement place = placement_of(start->second, rect->second, direction);
    // Neighbours may overlap by a little less than 2 pixels and still count: a gap of -1.5 passes,
    // -2 does not. Without a shared span on the other axis the candidate is diagonal and is
    // skipped.
    if (place.gap <= -2 || place.overlap <= 0) continue;
    const Best candidate{&id, place, recency(id)};
    if (!best) {
      best = candidate;
      continue;
    }
    bool better = false;
    // Gaps less than 1 pixel apart are a tie, so 4 and 4.5 are equal here. Ties go to a block with
    // history over one without, then to the higher history position, then to an overlap larger by
    // at least 1. After that the earlier candidate stays.
    if (std::abs(candidate.place.gap - best->place.gap) >= 1) better = candidate.place.gap < best->place.gap;
    else if (candidate.recent.has_value() != best->recent.has_value()) better = candidate.recent.has_value();
    else if (candidate.recent && *candidate.recent != *best->recent) better = *candidate.recent > *best->recent;
    else if (std::abs(candidate.place.overlap - best->place.overlap) >= 1)
      better = candidate.place.overlap > best->place.overlap;
    if (better) best = candidate;
  }
  if (!best) return std::nullopt;
  // best points into candidates, which ends with this call, so the id is copied out.
  return *best->id;
}

// Reads the mod's mod.json from disk on each call, so an edited flag takes effect without a
// reload. A block with no copy, an unknown mod, an unreadable or malformed file, or a flag other
// than true all give false.
bool AppWindow::focusable(std::string_view block) const {
  auto copy = copies.find(std::string(block));
  if (copy == copies.end()) return false;
  auto folder = mods.find(copy->second.instance.name);
  if (folder == mods.end()) return false;
  auto text = persist::read_text_file(folder->second.folder + "/mod.json");
  if (!text) return false;
  auto manifest = json::parse(*text);
  const json::Value* flag = manifest ? manifest->find("focusable") : nullptr;
  return flag && flag->as_bool() == true;
}

// Exchanges the focused pane with its neighbour in the tab's tree. Without a focused pane or a
// neighbour nothing happens.
void AppWindow::swap_pane(std::string_view direction) {
  const std::optional<std::string> pane = model.focused_pane();
  if (!pane) return;
  const std::optional<std::string> other = neighbor(*pane, direction, false);
  if (!other) return;
  if (model::Tab* tab = model.tab_of_mut(*pane)) tab->root.swap(*pane, *other);
}

// Moves the keyboard one step. The target is either a focusable mod block, which becomes
// focused_block, or an ordinary pane, which clears it.
void AppWindow::go(std::string_view direction) {
  std::optional<std::string> start;
  // focused_block may name a block that has since closed or stopped being focusable. The search
  // then starts from the focused pane.
  if (focused_block && focusable(*focused_block)) start = focused_block;
  else start = model.focused_pane();
  if (!start) return;
  const std::optional<std::string> target = neighbor(*start, direction, true);
  if (!target) return;
  if (focusable(*target)) {
    // A focusable mod can also be a pane in a tab, and then the model's focus follows it. A block
    // of the window layout belongs to no tab, so the model keeps its pane.
    if (model.tab_of(*target)) {
      model.focus_pane(*target);
      focused_pane.reset();
    }
    focused_block = target;
    sync();
    if (!takes_keyboard_overlay(overlays)) {
      if (ports.ui) ports.ui->focus(focus);
      // The mod's own view is told too, so it can react to getting the keyboard. A copy without a
      // view gets no command.
      if (auto copy = copies.find(*target); copy != copies.end() && copy->second.view)
        mods::send_command_to(ports.world->shown(), *copy->second.view, "focus");
    }
    return;
  }
  // Cleared so that the next go starts from this pane and not from the block left behind.
  focused_block.reset();
  model.focus_pane(*target);
  focused_pane.reset();
  sync();
}

// Resizes the two neighbours of the dragged divider so that it follows the pointer. If the
// container, a neighbour or its rectangle is missing, the sizes stay untouched.
void AppWindow::drag_to(float x, float y) {
  if (!divider_drag) return;
  const DividerDrag drag = *divider_drag;
  layout::Node* container = find_node_mut(drag.container);
  if (!container) return;
  // drag.index counts shown children, so hidden ones are left out first. Divider 0 lies between
  // the first and second shown child.
  std::vector<const layout::Node*> shown;
  for (const layout::Node& child : container->children())
    if (!child.hidden) shown.push_back(&child);
  if (drag.index + 1 >= shown.size()) return;
  const layout::Node& a_node = *shown[drag.index];
  const layout::Node& b_node = *shown[drag.index + 1];
  auto a_rect = geometry.find(a_node.id);
  auto b_rect = geometry.find(b_node.id);
  if (a_rect == geometry.end() || b_rect == geometry.end()) return;

  // Geometry and pointer are in zoomed pixels while sizes are stored in layout pixels, so both are
  // divided by the zoom: 300 at zoom 1.5 becomes 200. A zoom of 0 or less counts as 1.
  const float zoom = settings::zoom() > 0 ? settings::zoom() : 1;
  auto start = [&](const Rect& r) { return (drag.vertical ? r.y : r.x) / zoom; };
  auto length = [&](const Rect& r) { return (drag.vertical ? r.height : r.width) / zoom; };
  const float a = start(a_rect->second);
  const float e = start(b_rect->second) + length(b_rect->second);
  const float p = (drag.vertical ? y : x) / zoom;
  // Unlike e - a, this leaves out the space between the neighbours. With a from 0 to 100 and b
  // from 104 to 204, e - a is 204 but t is 200.
  const float t = length(a_rect->second) + length(b_rect->second);
  // Too little room to leave each neighbour its floor: the sizes stay as they are.
  if (e - a < 2 * divider_floor || t < 2 * divider_floor) return;

  // The check above ensures e - a is at least twice the floor, so the lower bound of the clamp
  // cannot exceed the upper one.
  float wanted = std::clamp(p - a, divider_floor, e - a - divider_floor);
  if (a_node.min) wanted = std::max(wanted, *a_node.min);
  if (a_node.max) wanted = std::min(wanted, *a_node.max);
  // Comes last so that the second neighbour keeps its floor even when the first one's own minimum
  // asks for more.
  wanted = std::min(wanted, t - divider_floor);

  std::optional<layout::Size> a_size;
  std::optional<layout::Size> b_size;
  // A pixel-sized neighbour keeps its unit and is the one that changes. If both are in pixels,
  // just the first is written.
  if (fixed(a_node)) {
    a_size = layout::Size::px(std::round(wanted));
  } else if (!fixed(b_node)) {
    // The pair's total weight is kept, so its share against other siblings does not change. With
    // weights 1 and 1, t 200 and wanted 150, the new weights are 1.5 and 0.5.
    const float w = weight_of(a_node) + weight_of(b_node);
    a_size = layout::Size::weight(wanted * w / t);
    b_size = layout::Size::weight((t - wanted) * w / t);
  } else {
    b_size = layout::Size::px(std::round(t - wanted));
  }
  const std::string a_id = a_node.id;
  const std::string b_id = b_node.id;
  // Looked up again for writing. The children are matched by the copied ids, and just those given
  // a new size are changed.
  container = find_node_mut(drag.container);
  if (!container || !container->kind.is_container()) return;
  for (layout::Node& child : container->children()) {
    if (a_size && child.id == a_id) child.size = a_size;
    else if (b_size && child.id == b_id) child.size = b_size;
  }
}

// Searches the window's own layout before the tabs of each space, so the layout wins if an id is
// in both. The pointer lasts only until that tree is changed.
layout::Node* AppWindow::find_node_mut(std::string_view id) {
  if (layout::Node* node = layout.find_mut(id)) return node;
  for (model::Space& space : model.spaces)
    for (model::Tab& tab : space.tabs)
      if (layout::Node* node = tab.root.find_mut(id)) return node;
  return nullptr;
}

}  // namespace mirvo_app::window
