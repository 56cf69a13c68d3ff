/*
 * Builds a tree of nodes carrying key contexts, focus ids, view ids and listeners, then answers
 * what lies between its root and a target. push_node and pop_node keep a stack of open nodes; the
 * setters and on_* methods write to the innermost one, so one has to be open. Nodes hold only
 * positions into side arrays shared by the whole tree, which is why reuse_subtree has to carry
 * contexts and listeners over along with the nodes. Lookups by id use indexes that truncate keeps
 * in step with the nodes.
 */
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
  // Ids whose entry pointed at or past len. Say focus id F is declared on nodes 2 and 4 and len is
  // 3: F's entry (4) is dropped here, then the walk below meets node 2 and sets F to 2.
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

// Listeners of all nodes share one array, and each node's list is threaded through it. If node A
// adds one, then B, then A again, they take slots 0, 1 and 2: A's chain runs from 0 to 2 and B's
// is 1 alone.
template <class Listener>
using ListenerLinks = std::vector<detail::ChainedListener<Listener>>;

template <class Listener>
void append_listener(ListenerLinks<Listener>& links, ListenerChain& chain, Listener listener) {
  // Links are positions rather than pointers, so they survive the array's growth. Keeping
  // chain.last makes the append constant time and preserves the order of registration.
  auto at = static_cast<uint32_t>(links.size());
  links.push_back({std::move(listener), kNoDispatchEntry});
  if (chain.empty()) chain.first = at;
  else links[chain.last].next = at;
  chain.last = at;
}

template <class Listener>
std::vector<Listener> chain_copies(const ListenerLinks<Listener>& links, ListenerChain chain) {
  std::vector<Listener> copies;
  for (uint32_t at = chain.first; at != kNoDispatchEntry; at = links[at].next) copies.push_back(links[at].listener);
  return copies;
}

// Moves a chain's listeners to the end of `to`; the chain is left empty.
template <class Listener>
ListenerChain move_chain(ListenerLinks<Listener>& from, ListenerChain& chain, ListenerLinks<Listener>& to) {
  ListenerChain moved;
  for (uint32_t at = chain.first; at != kNoDispatchEntry; at = from[at].next)
    append_listener(to, moved, std::move(from[at].listener));
  // The emptied slots stay in `from`; resetting the chain keeps the old node from reaching
  // listeners that were moved out.
  chain = {};
  return moved;
}

// Lets a dropped node's listeners go now rather than at the next clear.
template <class Listener>
void release_chain(ListenerLinks<Listener>& links, ListenerChain& chain) {
  for (uint32_t at = chain.first; at != kNoDispatchEntry; at = links[at].next) {
    Listener released = std::move(links[at].listener);
  }
  chain = {};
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
  contexts_.clear();
  key_listeners_.clear();
  action_listeners_.clear();
  modifier_listeners_.clear();
  focus_declared_.clear();
  focus_index_.clear();
  focus_scans_ = 0;
  view_index_.clear();
}

// With no node open, the new one becomes a root. A parent is already in nodes_, so its index is
// lower than its child's; reuse_subtree counts on this.
DispatchNodeIndex DispatchTree::push_node() {
  DispatchNodeIndex index = nodes_.size();
  std::optional<DispatchNodeIndex> parent;
  if (!node_stack_.empty()) parent = node_stack_.back();
  nodes_.push_back(DispatchNode{.parent = parent});
  node_stack_.push_back(index);
  return index;
}

void DispatchTree::pop_node() {
  if (node_stack_.empty()) no_active_node();
  const DispatchNode& node = nodes_[node_stack_.back()];
  if (node.key_context != kNoDispatchEntry && !context_stack_.empty()) context_stack_.pop_back();
  if (node.view_id && !view_stack_.empty()) view_stack_.pop_back();
  node_stack_.pop_back();
}

DispatchNode& DispatchTree::active_node() {
  if (node_stack_.empty()) no_active_node();
  return nodes_[node_stack_.back()];
}

void DispatchTree::set_key_context(KeyContext context) {
  DispatchNode& node = active_node();
  if (node.key_context == kNoDispatchEntry) {
    node.key_context = static_cast<uint32_t>(contexts_.size());
    contexts_.push_back(context);
  } else {
    contexts_[node.key_context] = context;
  }
  context_stack_.push_back(std::move(context));
}

void DispatchTree::set_focus_id(FocusId id) {
  DispatchNode& node = active_node();
  node.focus_id = id;
  focus_declared_.emplace_back(id, node_stack_.back());
}

void DispatchTree::set_view_id(EntityId view) {
  DispatchNode& node = active_node();
  // A node inside the same view leaves its view_id unset, so view_index_ keeps naming the outer
  // node and pop_node leaves the view stack alone.
  if (!view_stack_.empty() && view_stack_.back() == view) return;
  node.view_id = view;
  view_index_.insert_or_assign(view, node_stack_.back());
  view_stack_.push_back(view);
}

// Reopens a node already in the tree so that later declarations land on it. With 0, 1, 3 open and
// node 4 a child of 1, node 3 is popped and 4 pushed: 0, 1, 4. Were 4 a child of 2, itself under 0
// and not open, everything would be popped and the chain rebuilt as 0, 2, 4.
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
    if (target.key_context != kNoDispatchEntry) context_stack_.push_back(contexts_[target.key_context]);
    return;
  }

  // The parent is not on the stack: rebuild the whole chain, root first.
  for (std::optional<DispatchNodeIndex> at = index; at;) {
    // Goes from the target up to the root, so the three stacks fill innermost first and have to be
    // reversed below.
    const DispatchNode& chain = nodes_[*at];
    if (chain.key_context != kNoDispatchEntry) context_stack_.push_back(contexts_[chain.key_context]);
    if (chain.view_id) view_stack_.push_back(*chain.view_id);
    node_stack_.push_back(*at);
    at = chain.parent;
  }
  std::reverse(context_stack_.begin(), context_stack_.end());
  std::reverse(view_stack_.begin(), view_stack_.end());
  std::reverse(node_stack_.begin(), node_stack_.end());
}

void DispatchTree::on_key_event(KeyListener listener) {
  append_listener(key_listeners_, active_node().key_listeners, std::move(listener));
}

void DispatchTree::on_modifiers_changed(ModifiersChangedListener listener) {
  append_listener(modifier_listeners_, active_node().modifier_listeners, std::move(listener));
}

void DispatchTree::on_action(TypeId action_type, ActionListener listener) {
  append_listener(action_listeners_, active_node().action_listeners,
                  DispatchActionListener{action_type, std::move(listener)});
}

// Appends a range of `source`'s nodes under the active node and reports where they went and
// whether one declares `focused`. `source` has to be another tree, since a vector cannot insert a
// range of its own elements.
ReusedDispatchRange DispatchTree::reuse_subtree(DispatchRange old_range, DispatchTree& source,
                                                std::optional<FocusId> focused) {
  DispatchRange new_range{nodes_.size(), nodes_.size() + old_range.size()};
  if (old_range.empty()) return ReusedDispatchRange{old_range, new_range, false};
  if (old_range.end > source.nodes_.size()) {
    fatal("range end index " + std::to_string(old_range.end) + " out of range for slice of length " +
          std::to_string(source.nodes_.size()));
  }

  // The nodes come over as one block, then each is fixed up to what pushing it on the active
  // node, declaring its ids and popping it again would have made, without the stacks. Nodes are
  // in pre-order, so a node whose parent lies in the range hangs on that parent's copy and any
  // other on the active node. A view id already innermost where the node sits is not declared
  // again.
  std::optional<DispatchNodeIndex> active = active_node_index();
  auto source_nodes = source.nodes_.begin();
  nodes_.insert(nodes_.end(), source_nodes + static_cast<std::ptrdiff_t>(old_range.start),
                source_nodes + static_cast<std::ptrdiff_t>(old_range.end));
  // For an old range starting at 10 that lands at 4, the shift is -6 in wrapped form: parent 11
  // becomes 5, and index 4 minus the shift leads back to source node 10.
  const DispatchNodeIndex shift = new_range.start - old_range.start;  // modular: the range may move down
  bool contains_focus = false;
  for (DispatchNodeIndex index = new_range.start; index < new_range.end; ++index) {
    DispatchNode& to = nodes_[index];  // still the source's values
    // A parent's index is below its child's, so testing against the start of the range is enough.
    if (to.parent && *to.parent >= old_range.start) *to.parent += shift;
    else to.parent = active;
    bool plain = !to.view_id && !to.focus_id && to.key_context == kNoDispatchEntry && to.key_listeners.empty() &&
                 to.action_listeners.empty() && to.modifier_listeners.empty();
    if (plain) continue;  // most nodes: a box that only holds others

    if (to.view_id) {
      if (to.view_id == innermost_view_above(index, new_range.start)) to.view_id.reset();
      else view_index_.insert_or_assign(*to.view_id, index);
    }
    if (to.focus_id) {
      if (to.focus_id == focused) contains_focus = true;
      focus_declared_.emplace_back(*to.focus_id, index);
    }
    // The lists and the context move: the source tree is done with once its subtree is reused.
    if (to.key_context != kNoDispatchEntry) {
      uint32_t slot = std::exchange(to.key_context, static_cast<uint32_t>(contexts_.size()));
      contexts_.push_back(std::move(source.contexts_[slot]));
    }
    DispatchNode& from = source.nodes_[index - shift];
    if (!to.key_listeners.empty())
      to.key_listeners = move_chain(source.key_listeners_, from.key_listeners, key_listeners_);
    if (!to.action_listeners.empty())
      to.action_listeners = move_chain(source.action_listeners_, from.action_listeners, action_listeners_);
    if (!to.modifier_listeners.empty())
      to.modifier_listeners = move_chain(source.modifier_listeners_, from.modifier_listeners, modifier_listeners_);
  }

  return ReusedDispatchRange{old_range, new_range, contains_focus};
}

// Needs the ancestors of `index` to have their new parents already, which fixing nodes in
// ascending order ensures. A copied ancestor whose view id was reset is passed over, as the same
// view is found further up. Above the copied block, the view stack answers.
std::optional<EntityId> DispatchTree::innermost_view_above(DispatchNodeIndex index, DispatchNodeIndex copied_from) const {
  for (std::optional<DispatchNodeIndex> at = nodes_[index].parent; at && *at >= copied_from; at = nodes_[*at].parent) {
    if (nodes_[*at].view_id) return nodes_[*at].view_id;
  }
  if (view_stack_.empty()) return std::nullopt;
  return view_stack_.back();
}

// Drops the nodes from len on. The stack of open nodes is not trimmed, so no dropped node may
// still be open.
void DispatchTree::truncate(size_t len) {
  if (len > nodes_.size()) {
    fatal("range start index " + std::to_string(len) + " out of range for slice of length " +
          std::to_string(nodes_.size()));
  }
  // Queued focus declarations enter the index first: repoint_index sees only the index, and a
  // leftover in the queue could still name a dropped node.
  index_focus_declarations();
  repoint_index<FocusId>(focus_index_, nodes_, len, [](const DispatchNode& n) -> const auto& { return n.focus_id; });
  repoint_index<EntityId>(view_index_, nodes_, len, [](const DispatchNode& n) -> const auto& { return n.view_id; });
  // The side arrays keep their slots until the next clear; only the dropped nodes' values go.
  for (size_t i = len; i < nodes_.size(); ++i) {
    DispatchNode& dropped = nodes_[i];
    if (dropped.key_context != kNoDispatchEntry) contexts_[dropped.key_context] = KeyContext();
    release_chain(key_listeners_, dropped.key_listeners);
    release_chain(action_listeners_, dropped.action_listeners);
    release_chain(modifier_listeners_, dropped.modifier_listeners);
  }
  nodes_.resize(len);
}

const DispatchNode& DispatchTree::node(DispatchNodeIndex index) const {
  if (index >= nodes_.size()) index_out_of_bounds(nodes_.size(), index);
  return nodes_[index];
}

// Null when the node has no context. The pointer leads into contexts_ and holds only until a
// context is added or the tree is cleared.
const KeyContext* DispatchTree::key_context(DispatchNodeIndex index) const {
  uint32_t slot = node(index).key_context;
  return slot == kNoDispatchEntry ? nullptr : &contexts_[slot];
}

std::vector<KeyListener> DispatchTree::key_listeners(DispatchNodeIndex index) const {
  return chain_copies(key_listeners_, node(index).key_listeners);
}

std::vector<DispatchActionListener> DispatchTree::action_listeners(DispatchNodeIndex index) const {
  return chain_copies(action_listeners_, node(index).action_listeners);
}

std::vector<ModifiersChangedListener> DispatchTree::modifier_listeners(DispatchNodeIndex index) const {
  return chain_copies(modifier_listeners_, node(index).modifier_listeners);
}

std::optional<DispatchNodeIndex> DispatchTree::active_node_index() const {
  if (node_stack_.empty()) return std::nullopt;
  return node_stack_.back();
}

// Runs in order of declaration, so a later node overwrites an earlier one with the same id. It
// changes how lookups are served, not what they answer.
void DispatchTree::index_focus_declarations() const {
  for (const auto& [id, node] : focus_declared_) focus_index_.insert_or_assign(id, node);
  focus_declared_.clear();
  focus_scans_ = 0;
}

std::optional<DispatchNodeIndex> DispatchTree::focusable_node_id(FocusId id) const {
  // The first 8 lookups that find a non-empty queue scan it; the 9th turns it into the index, so a
  // few lookups cost no hashing of the whole queue.
  constexpr uint32_t kScansBeforeIndexing = 8;
  if (!focus_declared_.empty()) {
    if (focus_scans_ < kScansBeforeIndexing) {
      ++focus_scans_;
      // From the back, so the last declaration wins, as it does in the index. The queue is newer
      // than the index and has to be asked first; a miss falls through.
      for (auto at = focus_declared_.rbegin(); at != focus_declared_.rend(); ++at)
        if (at->first == id) return at->second;
    } else {
      index_focus_declarations();
    }
  }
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

// Collects the focus ids from the root down to the node that declares `id`, outermost first. Nodes
// without one are skipped, and an undeclared id gives an empty path.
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
  // An id contains itself even when no node declares it; for two different ids, both have to be in
  // the tree.
  if (parent == child) return true;
  std::optional<DispatchNodeIndex> parent_node = focusable_node_id(parent);
  std::optional<DispatchNodeIndex> at = focusable_node_id(child);
  if (!parent_node || !at) return false;
  for (; at; at = nodes_[*at].parent) {
    if (*at == *parent_node) return true;
  }
  return false;
}

// One listener of the action's type on the target or an ancestor is enough, and none is run. The
// links are walked in place because action_listeners() would copy each node's list.
bool DispatchTree::is_action_available(const action::Action& action, DispatchNodeIndex target) const {
  TypeId type = action.action_type();
  for (DispatchNodeIndex at : dispatch_path(target)) {
    for (uint32_t link = nodes_[at].action_listeners.first; link != kNoDispatchEntry;
         link = action_listeners_[link].next) {
      if (action_listeners_[link].listener.action_type == type) return true;
    }
  }
  return false;
}

}  // namespace zoda::window::dispatch
