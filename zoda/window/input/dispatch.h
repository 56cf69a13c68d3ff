// The dispatch tree: one frame's record of what keyboard and action dispatch need of a window's
// element tree. Prepaint pushes one node per element in pre-order (a parent always has the
// smaller index) and declares the focus id and view id it tracks; paint makes each node active
// again, sets its key context and registers its key, modifier and action listeners. A cached
// view moves its nodes over from the previous frame's tree. The window dispatches keys and
// actions along the path from a root to the focused node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "zoda/app/entity_map.h"
#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/fwd.h"
#include "zoda/keymap/context.h"
#include "zoda/platform/input.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"
#include "zoda/base/type_tag.h"
#include "zoda/window/input/dispatch_phase.h"
#include "zoda/window/input/focus.h"

namespace zoda::action {
class Action;
}
namespace zoda::keymap {
class Keymap;
}

namespace zoda::window::dispatch {

// zoda/window/input/key_dispatch.h
struct InputMatch;
struct KeyDispatchResult;
struct ReplaySplit;
struct Replay;

// A node's position in its tree; meaningless in any other tree.
using DispatchNodeIndex = size_t;

// Listeners are shared so that a dispatcher can copy a node's list cheaply before calling into
// it, and so that moving a list to the next frame's tree moves no function bodies.
// A key listener gets the event untyped (key-down or key-up) and keeps to its own type.
using KeyListener = Rc<Callback<void(AnyRef event, DispatchPhase, Window&, App&)>>;
using ModifiersChangedListener =
    Rc<Callback<void(const platform::input::ModifiersChangedEvent&, Window&, App&)>>;
// Called only with an action of the type it was registered for.
using ActionListener = Rc<Callback<void(const action::Action&, DispatchPhase, Window&, App&)>>;

struct DispatchActionListener {
  TypeId action_type;
  ActionListener listener;
};

// No entry in a side array.
inline constexpr uint32_t kNoDispatchEntry = UINT32_MAX;

// A node's listeners of one kind, chained through the tree's side array of that kind in the
// order they were added.
struct ListenerChain {
  uint32_t first = kNoDispatchEntry;
  uint32_t last = kNoDispatchEntry;
  bool empty() const { return first == kNoDispatchEntry; }
};

// Plain data: the listeners (closures) and key contexts live in the tree's side arrays, so that
// a frame's nodes are dropped by resetting a size and a cached view's nodes copied as values.
struct DispatchNode {
  std::optional<DispatchNodeIndex> parent;  // none for a root
  std::optional<FocusId> focus_id;
  std::optional<EntityId> view_id;  // the view whose root this node is
  uint32_t key_context = kNoDispatchEntry;  // into the tree's contexts
  ListenerChain key_listeners;
  ListenerChain action_listeners;
  ListenerChain modifier_listeners;
};
static_assert(std::is_trivially_copyable_v<DispatchNode>);

namespace detail {
template <class Listener>
struct ChainedListener {
  Listener listener;
  uint32_t next = kNoDispatchEntry;
};
}  // namespace detail

// A half-open range of node indices.
struct DispatchRange {
  DispatchNodeIndex start = 0;
  DispatchNodeIndex end = 0;
  size_t size() const { return end > start ? end - start : 0; }
  bool empty() const { return end <= start; }
  friend bool operator==(const DispatchRange&, const DispatchRange&) = default;
};

struct ReusedDispatchRange {
  DispatchRange old_range;  // in the source tree
  DispatchRange new_range;  // in this tree
  bool contains_focus = false;
};

// Root first. Ordinary trees fit in the inline room.
using DispatchPath = small_vec::SmallVec<DispatchNodeIndex, 32>;
using FocusPath = small_vec::SmallVec<FocusId, 8>;

namespace detail {
struct FocusIdHash {
  size_t operator()(FocusId id) const { return std::hash<uint64_t>()((uint64_t{id.version} << 32) | id.index); }
};
}  // namespace detail

class DispatchTree {
 public:
  using ui_thread_only = void;

  explicit DispatchTree(Rc<RefCell<keymap::Keymap>> keymap);
  DispatchTree(DispatchTree&&) noexcept;
  DispatchTree& operator=(DispatchTree&&) noexcept;
  ~DispatchTree();

  // Empties the nodes, stacks and indices; the keymap handle stays.
  void clear();

  // ---- building (prepaint)

  // A new node on the active node (a root when there is none), made active.
  DispatchNodeIndex push_node();
  void pop_node();
  // Replaces the active node's context and pushes it on the context stack.
  void set_key_context(KeyContext context);
  void set_focus_id(FocusId id);
  // Nothing when the view is already the innermost one on the stack.
  void set_view_id(EntityId view);

  // ---- paint

  // Makes the node active again, the stacks reading its ancestry. Usually its parent is on the
  // stack already (paint runs in prepaint's order); otherwise the chain is rebuilt from the root.
  void set_active_node(DispatchNodeIndex node);
  void on_key_event(KeyListener listener);
  void on_modifiers_changed(ModifiersChangedListener listener);
  void on_action(TypeId action_type, ActionListener listener);

  // Copies a cached view's nodes from the previous frame's tree onto the active node, moving
  // their listener lists (the source keeps empty ones and is no longer fit for dispatch).
  // `contains_focus` tells whether a copied node declares `focused`.
  ReusedDispatchRange reuse_subtree(DispatchRange old_range, DispatchTree& source, std::optional<FocusId> focused);

  // Rolls back a failed drawing step: drops every node from `len` on. Index entries that pointed
  // at a dropped node point at the last surviving node that declared the same id, or go.
  // The stacks are left alone.
  void truncate(size_t len);

  // ---- queries

  size_t len() const { return nodes_.size(); }
  const DispatchNode& node(DispatchNodeIndex index) const;
  // The node's key context, if it has one.
  const KeyContext* key_context(DispatchNodeIndex index) const;
  // Copies of the node's listeners in the order added: a dispatcher calls into them while they
  // may change the tree.
  std::vector<KeyListener> key_listeners(DispatchNodeIndex index) const;
  std::vector<DispatchActionListener> action_listeners(DispatchNodeIndex index) const;
  std::vector<ModifiersChangedListener> modifier_listeners(DispatchNodeIndex index) const;
  std::optional<DispatchNodeIndex> active_node_index() const;
  const std::vector<DispatchNodeIndex>& node_stack() const { return node_stack_; }
  const std::vector<KeyContext>& context_stack() const { return context_stack_; }
  const std::vector<EntityId>& view_stack() const { return view_stack_; }
  std::optional<DispatchNodeIndex> focusable_node_id(FocusId id) const;
  std::optional<DispatchNodeIndex> view_node_id(EntityId view) const;
  const Rc<RefCell<keymap::Keymap>>& keymap() const { return keymap_; }

  // From the root to the node.
  DispatchPath dispatch_path(DispatchNodeIndex target) const;
  // The focus ids from the root to the node that declares `id`, ending with `id`; empty when no
  // node declares it.
  FocusPath focus_path(FocusId id) const;
  // Whether the child's node is the parent's or lies below it (equal ids: always).
  bool focus_contains(FocusId parent, FocusId child) const;
  // Whether a node on the target's path listens for the action's type. Key bindings play no part.
  bool is_action_available(const action::Action& action, DispatchNodeIndex target) const;

  // ---- key dispatch (zoda/window/input/key_dispatch.cpp; results in zoda/window/input/key_dispatch.h)
  //
  // Each reads the keymap for the length of the call (fatal while it is borrowed for writing)
  // and changes nothing. `path` runs from a root to the focused node.

  // The key contexts on the path, outermost first.
  std::vector<KeyContext> context_stack_of(std::span<const DispatchNodeIndex> path) const;
  // The bindings the sequence completes, best first: deeper context first, then later added;
  // a NoAction disables what ranks below it, an Unbind the named action's bindings of the same
  // keystrokes. Pending when the latest binding that the sequence begins, of every longer
  // sequence, is not a NoAction or Unbind and was not added before the best complete match.
  InputMatch bindings_for_input(std::span<const Keystroke> input, std::span<const DispatchNodeIndex> path) const;
  // Matches the pending keystrokes followed by `keystroke`. When that leads nowhere the earlier
  // keystrokes are split into replays until the rest matches or is the new keystroke alone.
  KeyDispatchResult dispatch_key(std::span<const Keystroke> pending, const Keystroke& keystroke,
                                 std::span<const DispatchNodeIndex> path) const;
  // Splits off the first replay: the longest prefix that completes a binding, else the first
  // keystroke alone. Fatal for an empty sequence.
  ReplaySplit replay_prefix(std::span<const Keystroke> input, std::span<const DispatchNodeIndex> path) const;
  // The whole sequence as replays, in typing order (pending keystrokes that timed out).
  SmallVec<Replay, 1> flush_dispatch(std::span<const Keystroke> input, std::span<const DispatchNodeIndex> path) const;

 private:
  DispatchNode& active_node();
  // While copying nodes from `copied_from` on: the view of the nearest copied ancestor that
  // declares one, else the innermost view on the stack.
  std::optional<EntityId> innermost_view_above(DispatchNodeIndex index, DispatchNodeIndex copied_from) const;

  std::vector<DispatchNodeIndex> node_stack_;
  std::vector<KeyContext> context_stack_;
  std::vector<EntityId> view_stack_;
  std::vector<DispatchNode> nodes_;
  std::vector<KeyContext> contexts_;
  std::vector<detail::ChainedListener<KeyListener>> key_listeners_;
  std::vector<detail::ChainedListener<DispatchActionListener>> action_listeners_;
  std::vector<detail::ChainedListener<ModifiersChangedListener>> modifier_listeners_;
  // Focus declarations reach the index only once lookups are frequent: most frames ask for a
  // focused node once or twice, which a scan of the newer declarations answers without filling
  // a map entry per focusable element. `focus_declared_` holds the declarations not in
  // `focus_index_` yet, in order; a later declaration of an id wins.
  void index_focus_declarations() const;
  mutable std::vector<std::pair<FocusId, DispatchNodeIndex>> focus_declared_;
  mutable std::unordered_map<FocusId, DispatchNodeIndex, detail::FocusIdHash> focus_index_;
  mutable uint32_t focus_scans_ = 0;
  std::unordered_map<EntityId, DispatchNodeIndex, app::entity_map::EntityIdHash> view_index_;
  Rc<RefCell<keymap::Keymap>> keymap_;
};

}  // namespace zoda::window::dispatch

namespace zoda::window {
using dispatch::DispatchActionListener;
using dispatch::DispatchNode;
using dispatch::DispatchNodeIndex;
using dispatch::DispatchRange;
using dispatch::DispatchTree;
using dispatch::ReusedDispatchRange;
}  // namespace zoda::window

namespace zoda {
using window::DispatchNodeIndex;
using window::DispatchTree;
}  // namespace zoda
