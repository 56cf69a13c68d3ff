#include "zoda/window/input/dispatch.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "zoda/keymap/action.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"
#include "zoda/keymap/keymap.h"
#include "zoda/window/window.h"

namespace zoda::window::dispatch {

namespace {

[[noreturn]] void no_active_node() { fatal("called `Option::unwrap()` on a `None` value"); }

[[noreturn]] void index_out_of_bounds(size_t len, size_t index) {
  fatal("index out of bounds: the len is " + std::to_string(len) + " but the index is " + std::to_string(index));
}

// After a truncation: index entries that point at a dropped node move to the last surviving
// node that declares the same id, or go when none does. The entries are found in the index, not
// through the dropped nodes: a node whose id was replaced leaves its old id pointing at it.
template <class Id, class Map, class Declared>
void repoint_index(Map& index, const std::vector<DispatchNode>& nodes, size_t len, Declared declared) {
  std::unordered_set<Id, typename Map::hasher> stale;
  for (auto entry = index.begin(); entry != index.end();) {
    if (entry->second < len) {
      ++entry;
      continue;
    }
    stale.insert(entry->first);
    entry = index.erase(entry);
  }
  // One walk back over the survivors re-points them all: the first declaration met is the last.
  for (size_t i = len; i-- > 0 && !stale.empty();) {
    const std::optional<Id>& id = declared(nodes[i]);
    if (!id) continue;
    if (stale.erase(*id) != 0) index.emplace(*id, i);
  }
}

}  // namespace

DispatchTree::DispatchTree(Rc<RefCell<keymap::Keymap>> keymap) : keymap_(std::move(keymap)) {}
DispatchTree::DispatchTree(DispatchTree&&) noexcept = default;
DispatchTree& DispatchTree::operator=(DispatchTree&&) noexcept = default;
DispatchTree::~DispatchTree() = default;

void DispatchTree::clear() {
  node_stack_.clear();
  context_stack_.clear();
  view_stack_.clear();
  nodes_.clear();
  focus_index_.clear();
  view_index_.clear();
}

DispatchNodeIndex DispatchTree::push_node() {
  DispatchNodeIndex index = nodes_.size();
  std::optional<DispatchNodeIndex> parent;
  if (!node_stack_.empty()) parent = node_stack_.back();
  nodes_.emplace_back(parent, std::vector<KeyListener>(), std::vector<DispatchActionListener>(),
                      std::vector<ModifiersChangedListener>(), std::nullopt, std::nullopt, std::nullopt);
  node_stack_.push_back(index);
  return index;
}

void DispatchTree::pop_node() {
  if (node_stack_.empty()) no_active_node();
  const DispatchNode& node = nodes_[node_stack_.back()];
  if (node.key_context && !context_stack_.empty()) context_stack_.pop_back();
  if (node.view_id && !view_stack_.empty()) view_stack_.pop_back();
  node_stack_.pop_back();
}

DispatchNode& DispatchTree::active_node() {
  if (node_stack_.empty()) no_active_node();
  return nodes_[node_stack_.back()];
}

void DispatchTree::set_key_context(KeyContext context) {
  DispatchNode& node = active_node();
  node.key_context = context;
  context_stack_.push_back(std::move(context));
}

void DispatchTree::set_focus_id(FocusId id) {
  DispatchNode& node = active_node();
  node.focus_id = id;
  focus_index_.insert_or_assign(id, node_stack_.back());
}

void DispatchTree::set_view_id(EntityId view) {
  DispatchNode& node = active_node();
  if (!view_stack_.empty() && view_stack_.back() == view) return;
  node.view_id = view;
  view_index_.insert_or_assign(view, node_stack_.back());
  view_stack_.push_back(view);
}

void DispatchTree::set_active_node(DispatchNodeIndex index) {
  const DispatchNode& target = node(index);
  std::optional<DispatchNodeIndex> parent = target.parent;

  if (!node_stack_.empty()) {
    if (parent) {
      while (!node_stack_.empty() && node_stack_.back() != *parent) pop_node();
    } else {
      while (!node_stack_.empty()) pop_node();
    }
  }

  bool on_parent = parent ? !node_stack_.empty() && node_stack_.back() == *parent : node_stack_.empty();
  if (on_parent) {
    node_stack_.push_back(index);
    if (target.view_id) view_stack_.push_back(*target.view_id);
    if (target.key_context) context_stack_.push_back(*target.key_context);
    return;
  }

  // The parent is not on the stack: rebuild the whole chain, root first.
  for (std::optional<DispatchNodeIndex> at = index; at;) {
    const DispatchNode& chain = nodes_[*at];
    if (chain.key_context) context_stack_.push_back(*chain.key_context);
    if (chain.view_id) view_stack_.push_back(*chain.view_id);
    node_stack_.push_back(*at);
    at = chain.parent;
  }
  std::reverse(context_stack_.begin(), context_stack_.end());
  std::reverse(view_stack_.begin(), view_stack_.end());
  std::reverse(node_stack_.begin(), node_stack_.end());
}

void DispatchTree::on_key_event(KeyListener listener) { active_node().key_listeners.push_back(std::move(listener)); }

void DispatchTree::on_modifiers_changed(ModifiersChangedListener listener) {
  active_node().modifier_listeners.push_back(std::move(listener));
}

void DispatchTree::on_action(TypeId action_type, ActionListener listener) {
  active_node().action_listeners.push_back(DispatchActionListener{action_type, std::move(listener)});
}

ReusedDispatchRange DispatchTree::reuse_subtree(DispatchRange old_range, DispatchTree& source,
                                                std::optional<FocusId> focused) {
  DispatchRange new_range{nodes_.size(), nodes_.size() + old_range.size()};
  if (old_range.empty()) return ReusedDispatchRange{old_range, new_range, false};
  if (old_range.end > source.nodes_.size()) {
    fatal("range end index " + std::to_string(old_range.end) + " out of range for slice of length " +
          std::to_string(source.nodes_.size()));
  }

  // What pushing each node on the active node, declaring its ids and popping it again would do,
  // without the stacks: a node whose parent lies before the range hangs on the active node, one
  // whose parent is in the range on that parent's copy. A view id already innermost where the
  // node sits is not declared again; `view_after` holds the innermost view below each open node.
  std::optional<DispatchNodeIndex> active = active_node_index();
  std::optional<EntityId> outer_view;
  if (!view_stack_.empty()) outer_view = view_stack_.back();
  small_vec::SmallVec<DispatchNodeIndex, 32> open;
  small_vec::SmallVec<std::optional<EntityId>, 32> view_after;
  if (nodes_.capacity() < new_range.end) nodes_.reserve(std::max(new_range.end, 2 * nodes_.capacity()));
  bool contains_focus = false;
  for (DispatchNodeIndex at = old_range.start; at < old_range.end; ++at) {
    DispatchNode& from = source.nodes_[at];
    while (!open.empty() && from.parent != open.back()) {
      open.pop_back();
      view_after.pop_back();
    }
    std::optional<EntityId> view_here = view_after.empty() ? outer_view : view_after.back();
    DispatchNodeIndex index = nodes_.size();
    std::optional<DispatchNodeIndex> parent = open.empty() ? active : std::optional(index - (at - *from.parent));
    std::optional<EntityId> view_id = from.view_id && from.view_id != view_here ? from.view_id : std::nullopt;
    if (from.focus_id) {
      if (from.focus_id == focused) contains_focus = true;
      focus_index_.insert_or_assign(*from.focus_id, index);
    }
    if (view_id) view_index_.insert_or_assign(*view_id, index);
    open.push_back(at);
    view_after.push_back(view_id ? view_id : view_here);
    // Each field made in place: a value-initialised node would be zeroed in a slow string store.
    // Most nodes carry no listener and no context: their source node is only read, not emptied.
    DispatchNode& to = nodes_.emplace_back(parent, std::vector<KeyListener>(), std::vector<DispatchActionListener>(),
                                           std::vector<ModifiersChangedListener>(), std::nullopt, from.focus_id, view_id);
    if (!from.key_listeners.empty()) to.key_listeners = std::move(from.key_listeners);
    if (!from.action_listeners.empty()) to.action_listeners = std::move(from.action_listeners);
    if (!from.modifier_listeners.empty()) to.modifier_listeners = std::move(from.modifier_listeners);
    if (from.key_context) to.key_context = std::move(from.key_context);
  }

  return ReusedDispatchRange{old_range, new_range, contains_focus};
}

void DispatchTree::truncate(size_t len) {
  if (len > nodes_.size()) {
    fatal("range start index " + std::to_string(len) + " out of range for slice of length " +
          std::to_string(nodes_.size()));
  }
  repoint_index<FocusId>(focus_index_, nodes_, len, [](const DispatchNode& n) -> const auto& { return n.focus_id; });
  repoint_index<EntityId>(view_index_, nodes_, len, [](const DispatchNode& n) -> const auto& { return n.view_id; });
  nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(len), nodes_.end());
}

const DispatchNode& DispatchTree::node(DispatchNodeIndex index) const {
  if (index >= nodes_.size()) index_out_of_bounds(nodes_.size(), index);
  return nodes_[index];
}

DispatchNode& DispatchTree::node_mut(DispatchNodeIndex index) {
  if (index >= nodes_.size()) index_out_of_bounds(nodes_.size(), index);
  return nodes_[index];
}

std::optional<DispatchNodeIndex> DispatchTree::active_node_index() const {
  if (node_stack_.empty()) return std::nullopt;
  return node_stack_.back();
}

std::optional<DispatchNodeIndex> DispatchTree::focusable_node_id(FocusId id) const {
  auto found = focus_index_.find(id);
  if (found == focus_index_.end()) return std::nullopt;
  return found->second;
}

std::optional<DispatchNodeIndex> DispatchTree::view_node_id(EntityId view) const {
  auto found = view_index_.find(view);
  if (found == view_index_.end()) return std::nullopt;
  return found->second;
}

DispatchPath DispatchTree::dispatch_path(DispatchNodeIndex target) const {
  DispatchPath path;
  for (std::optional<DispatchNodeIndex> at = target; at; at = node(*at).parent) path.push_back(*at);
  std::reverse(path.begin(), path.end());
  return path;
}

FocusPath DispatchTree::focus_path(FocusId id) const {
  FocusPath path;
  std::optional<DispatchNodeIndex> at = focusable_node_id(id);
  for (; at; at = nodes_[*at].parent) {
    if (nodes_[*at].focus_id) path.push_back(*nodes_[*at].focus_id);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

bool DispatchTree::focus_contains(FocusId parent, FocusId child) const {
  if (parent == child) return true;
  std::optional<DispatchNodeIndex> parent_node = focusable_node_id(parent);
  std::optional<DispatchNodeIndex> at = focusable_node_id(child);
  if (!parent_node || !at) return false;
  for (; at; at = nodes_[*at].parent) {
    if (*at == *parent_node) return true;
  }
  return false;
}

bool DispatchTree::is_action_available(const action::Action& action, DispatchNodeIndex target) const {
  TypeId type = action.action_type();
  for (DispatchNodeIndex at : dispatch_path(target)) {
    for (const DispatchActionListener& listener : nodes_[at].action_listeners) {
      if (listener.action_type == type) return true;
    }
  }
  return false;
}

}  // namespace zoda::window::dispatch
