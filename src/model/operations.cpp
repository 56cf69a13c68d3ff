// The operations that change the model's structure. Each finds its target by the first match in
// model order and leaves the model unchanged when there is none.
#include <algorithm>

#include "src/model/model.h"

namespace mirvo_app::model {

namespace {

// Matches on the name alone: entries with different folders but one name, the empty name included,
// all go.
void ops_forget_recent_name(std::vector<Recent>& recent, const std::string& name) {
  std::erase_if(recent, [&](const Recent& r) { return r.name == name; });
}

// False for a missing id and also for a node that is there but only groups others, such as a tab's
// root row.
bool ops_tree_has_pane(const layout::Node& root, std::string_view id) {
  const layout::Node* node = root.find(id);
  return node && is_pane(*node);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Making tabs

Tab Tab::with_pane(std::string id, std::string name, layout::Node pane) {
  Tab tab;
  // Copied here because the pane is moved into the children next.
  tab.focused = pane.id;
  std::vector<layout::Node> children;
  children.push_back(std::move(pane));
  // The root gets a copy of `id` before the tab takes the string itself. Sharing one id is what
  // lets a search by node id, as in locate, find a tab by its own id.
  tab.root = layout::Node(id, layout::Kind::row(std::move(children)));
  tab.id = std::move(id);
  tab.name = std::move(name);
  return tab;
}

Tab Tab::with_terminal(std::string id, std::string name, std::string pane_id, std::string address) {
  layout::Node pane(std::move(pane_id), layout::Kind::block(layout::Content{layout::Content::Terminal{std::move(address)}}));
  return with_pane(std::move(id), std::move(name), std::move(pane));
}

void Tab::focus(std::string_view pane_id) {
  std::string id(pane_id);  // the caller's text may live in `before`
  if (focused && *focused != id) {
    std::string lost = std::move(*focused);
    // Dropping both ids first keeps the pane that loses the focus from being listed twice and
    // takes the one that gains it off the list. With `before` [a, b] and c focused, focusing a
    // leaves [b, c].
    std::erase_if(before, [&](const std::string& b) { return b == lost || b == id; });
    // Measured after the erasure, so the oldest entry goes only when the list would really grow
    // past the limit.
    const bool full = before.size() >= history_limit;
    before.push_back(std::move(lost));
    if (full) before.erase(before.begin());
  }
  focused = std::move(id);
}

// ---------------------------------------------------------------------------------------------
// Adding

std::pair<Space*, size_t> Model::locate(std::string_view node_id) {
  // The root is searched too, so a tab's id matches as well as a pane's. The pointer and index
  // hold only until `spaces` or the tab list changes; a null space means nothing was found.
  for (Space& s : spaces)
    for (size_t i = 0; i < s.tabs.size(); ++i)
      if (s.tabs[i].root.find(node_id)) return {&s, i};
  return {nullptr, 0};
}

void Model::add_space(std::string id, std::string name, std::string folder, Tab tab) {
  Space space;
  space.active = tab.id;
  space.tabs.push_back(std::move(tab));
  space.id = std::move(id);
  space.name = std::move(name);
  space.folder = std::move(folder);
  ops_forget_recent_name(recent, space.name);
  active = space.id;
  spaces.push_back(std::move(space));
}

bool Model::add_tab(std::string_view space_id, Tab tab) {
  Space* s = space(space_id);
  if (!s) return false;
  // The end is the fallback when no tab is active or the active id names a missing one. With tabs
  // [a, b, c] and a active, the new tab goes to index 1.
  size_t at = s->tabs.size();
  if (s->active)
    for (size_t i = 0; i < s->tabs.size(); ++i)
      if (s->tabs[i].id == *s->active) {
        at = i + 1;
        break;
      }
  // The id has to be read before the tab is moved into the list.
  s->active = tab.id;
  s->tabs.insert(s->tabs.begin() + static_cast<ptrdiff_t>(at), std::move(tab));
  return true;
}

bool Model::split(std::string_view target, layout::Direction direction, std::string pane_id, std::string address) {
  layout::Node pane(std::move(pane_id), layout::Kind::block(layout::Content{layout::Content::Terminal{std::move(address)}}));
  return split_with(target, direction, std::move(pane));
}

bool Model::split_with(std::string_view target, layout::Direction direction, layout::Node pane) {
  const Space* holder = space_of(target);
  std::optional<std::string_view> machine;
  if (holder && holder->machine) machine = *holder->machine;
  // The container that the split may add gets an id qualified like the rest of the space, so it
  // carries the machine's name there too.
  std::string container = fresh_id_on("s", machine);
  Tab* t = tab_of_mut(target);
  if (!t) return false;
  // Kept because the pane is moved into the tree before the focus is set.
  const std::string pane_id = pane.id;
  if (!t->root.split(target, direction, std::move(pane), std::move(container))) return false;
  // A tab left zoomed would go on showing a single pane and hide the new one.
  t->zoomed.reset();
  t->focus(pane_id);
  return true;
}

std::optional<std::string> Model::split_refusal(std::string_view target, layout::Direction direction,
                                                const layout::Node& pane) const {
  // A target in no tab gives none as well, so none by itself does not mean that a split would
  // succeed.
  const Tab* t = tab_of(target);
  return t ? layout::split_refusal(t->root, target, direction, pane) : std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Moving

bool Model::move_pane(std::string_view pane_view, std::string_view target_view, std::optional<layout::Edge> edge) {
  // Copies: the caller's texts may live in the tree that is replaced below.
  const std::string pane(pane_view), target(target_view);
  if (pane == target) return false;
  auto [space_ptr, index] = locate(pane);
  if (!space_ptr) return false;
  Tab& t = space_ptr->tabs[index];
  // locate accepts any node, so this both limits the move to two real panes and requires the
  // target to be in the same tab.
  if (!ops_tree_has_pane(t.root, pane) || !ops_tree_has_pane(t.root, target)) return false;

  // All changes go to a copy: when the split is refused after the pane was already taken out, the
  // tab still has its old tree.
  layout::Node copy = t.root;
  if (!edge) {
    if (!copy.swap(pane, target)) return false;
  } else {
    std::optional<layout::Node> moved = copy.remove(pane);
    if (!moved) return false;
    std::optional<std::string_view> machine;
    if (space_ptr->machine) machine = *space_ptr->machine;
    // Left and Right share one split direction, Top and Bottom the other. Dropping a on the left
    // of b first gives b, a, and the swap then makes it a, b.
    const bool across = *edge == layout::Edge::Left || *edge == layout::Edge::Right;
    const layout::Direction direction = across ? layout::Direction::Right : layout::Direction::Down;
    if (!copy.split(target, direction, std::move(*moved), fresh_id_on("s", machine))) return false;
    // The split puts the pane after the target; top and left want it before.
    if (*edge == layout::Edge::Top || *edge == layout::Edge::Left) copy.swap(pane, target);
  }
  t.root = std::move(copy);
  t.focus(pane);
  return true;
}

void Model::sort_by_machine() {
  // Two local spaces must compare as equal, and do: the first test is true, the second false.
  // Among machines only the machine's name counts, and the stable sort keeps the spaces of one
  // machine in their present order.
  std::stable_sort(spaces.begin(), spaces.end(), [](const Space& a, const Space& b) {
    if (!a.machine || !b.machine) return !a.machine && b.machine;
    return *a.machine < *b.machine;
  });
}

bool Model::move_space(std::string_view space_id, size_t position) {
  // Puts each machine's spaces next to each other; the search for the group's bounds below relies
  // on it.
  sort_by_machine();
  auto found = std::find_if(spaces.begin(), spaces.end(), [&](const Space& s) { return s.id == space_id; });
  if (found == spaces.end()) return false;
  const size_t from = static_cast<size_t>(found - spaces.begin());
  size_t lo = from, hi = from;
  while (lo > 0 && spaces[lo - 1].machine == found->machine) --lo;
  while (hi + 1 < spaces.size() && spaces[hi + 1].machine == found->machine) ++hi;
  // The position counts over all spaces, not within the group, and 0 is treated like 1. If a
  // machine's group fills indexes 2 to 4, position 1 becomes index 0 and is raised to 2.
  const size_t to = std::clamp(position > 0 ? position - 1 : 0, lo, hi);
  // `to` is the index in the finished list, so it needs no correction after the erase: moving
  // index 2 to 4 among five leaves four, and inserting at 4 puts the space last.
  Space moving = std::move(spaces[from]);
  spaces.erase(spaces.begin() + static_cast<ptrdiff_t>(from));
  spaces.insert(spaces.begin() + static_cast<ptrdiff_t>(to), std::move(moving));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Removing

Model::PaneRemoval Model::remove_pane(std::string_view pane_id) {
  auto [space_ptr, index] = locate(pane_id);
  if (!space_ptr) return {};
  Tab& t = space_ptr->tabs[index];
  // The id may view text inside the tree that is about to change.
  const std::string id(pane_id);
  if (!t.root.remove(id)) return {};
  if (t.zoomed == id) t.zoomed.reset();

  const std::vector<const layout::Node*> panes = t.root.panes();
  if (!panes.empty()) {
    std::erase(t.before, id);
    if (t.focused == id) {
      // `before` may name panes that are gone, so these are cleared out before its last entry, the
      // pane focused most recently, takes over. With [a, b] and c removed, b gets the focus and
      // [a] remains.
      std::erase_if(t.before, [&](const std::string& b) { return !ops_tree_has_pane(t.root, b); });
      if (!t.before.empty()) {
        t.focused = std::move(t.before.back());
        t.before.pop_back();
      } else {
        t.focused = panes.front()->id;
      }
    }
    return {};
  }
  // A copy, since remove_tab moves the tab, and its id with it, out of the list while still using
  // the id it was given.
  const std::string tab_id = t.id;
  return {true, remove_tab(tab_id).space};
}

Model::TabRemoval Model::remove_tab(std::string_view tab_id) {
  for (Space& s : spaces)
    for (size_t i = 0; i < s.tabs.size(); ++i) {
      if (s.tabs[i].id != tab_id) continue;
      Tab removed = std::move(s.tabs[i]);
      s.tabs.erase(s.tabs.begin() + static_cast<ptrdiff_t>(i));
      if (s.active == removed.id) {
        // The tab that moved into the freed index takes over, or the new last one: removing active
        // b from [a, b, c] activates c, removing active c activates b.
        if (s.tabs.empty())
          s.active.reset();
        else
          s.active = s.tabs[std::min(i, s.tabs.size() - 1)].id;
      }
      TabRemoval out{addresses(removed), false};
      if (s.tabs.empty()) {
        // remove_space destroys the space that `s` refers to, so the id is copied and `s` is not
        // touched afterwards. The addresses were collected above, because by now the space has no
        // tabs to give any.
        const std::string space_id = s.id;
        remove_space(space_id);
        out.space = true;
      }
      return out;
    }
  return {};
}

std::vector<std::string> Model::remove_space(std::string_view space_id) {
  auto found = std::find_if(spaces.begin(), spaces.end(), [&](const Space& s) { return s.id == space_id; });
  if (found == spaces.end()) return {};
  const size_t i = static_cast<size_t>(found - spaces.begin());
  bool was_active = false;
  if (active) {
    // An active id that names no space leaves this at 0, in line with readers falling back to the
    // first space. Removing the first space then also counts as removing the active one.
    size_t active_index = 0;
    for (size_t k = 0; k < spaces.size(); ++k)
      if (spaces[k].id == *active) {
        active_index = k;
        break;
      }
    was_active = active_index == i;
  }
  Space removed = std::move(spaces[i]);
  spaces.erase(spaces.begin() + static_cast<ptrdiff_t>(i));

  // Clearing the name first leaves it listed once, at the front, with the folder of the space just
  // closed.
  ops_forget_recent_name(recent, removed.name);
  recent.insert(recent.begin(), Recent{removed.name, removed.folder});
  if (recent.size() > recent_limit) recent.resize(recent_limit);

  if (was_active) {
    if (spaces.empty())
      active.reset();
    else
      active = spaces[std::min(i, spaces.size() - 1)].id;
  }

  std::vector<std::string> out;
  for (const Tab& t : removed.tabs)
    for (std::string& a : addresses(t)) out.push_back(std::move(a));
  return out;
}

// ---------------------------------------------------------------------------------------------
// Selecting, focusing and settling

bool Model::select_tab(std::string_view tab_id) {
  for (Space& s : spaces)
    for (Tab& t : s.tabs)
      if (t.id == tab_id) {
        s.active = t.id;
        active = s.id;
        // Selecting a settled tab also unsettles it; focus_pane has the same effect, as it ends
        // here.
        t.settled.reset();
        return true;
      }
  return false;
}

bool Model::focus_pane(std::string_view pane_id) {
  Tab* t = tab_of_mut(pane_id);
  if (!t) return false;
  t->focus(pane_id);
  const std::string tab_id = t->id;
  return select_tab(tab_id);
}

bool Model::settle(std::string_view tab_id, uint64_t time_ms) {
  for (Space& s : spaces)
    for (size_t i = 0; i < s.tabs.size(); ++i) {
      if (s.tabs[i].id != tab_id) continue;
      s.tabs[i].settled = time_ms;
      // Comparing with active_tab() rather than the stored id also covers a first tab that is
      // active only by fallback.
      if (s.active_tab() != &s.tabs[i]) return true;
      const size_t n = s.tabs.size();
      // Searches to the right and wraps round: settling c in [a, b, c] tries a, then b. The tab
      // itself is not tried, and when all the others are settled the active tab stays as it is.
      for (size_t step = 1; step < n; ++step) {
        const Tab& next = s.tabs[(i + step) % n];
        if (!next.settled) {
          s.active = next.id;
          break;
        }
      }
      return true;
    }
  return false;
}

bool Model::unsettle(std::string_view tab_id) {
  Tab* t = tab(tab_id);
  if (!t) return false;
  // The result tells whether the tab had been settled, so false covers both a missing tab and one
  // with no mark to clear.
  const bool was = t->settled.has_value();
  t->settled.reset();
  return was;
}

}  // namespace mirvo_app::model
