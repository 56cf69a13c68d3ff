// One render pass's element description: nodes with their recorded operations and children,
// the single-use marks that keep every element in one place, the child views mounted in the
// pass, and a running fingerprint of everything recorded except argument values.
//
// Refusals are `SpecError` values; a refused call changes nothing, hash included.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "kit/shell/runtime/application_generation.h"
#include "kit/shell/description/component.h"
#include "kit/shell/description/description_op.h"
#include "zoda/base/small_vec.h"

namespace rizi_vivuz::spec {

using NodeId = uint32_t;

struct SpecNode {
  Component component;
  zoda::SmallVec<SpecOp, 8> ops;
  zoda::SmallVec<NodeId, 4> children;
};

struct SpecError {
  enum class Kind : uint8_t {
    SlotTargetTaken,
    StaleElement,
    AlreadyAttached,
    AttachToSelf,
    ChildViewMountedTwice,
    InsideItself,
  };
  Kind kind = Kind::StaleElement;
  // AlreadyAttached: the script-facing name of the node's kind.
  std::string_view component;

  std::string message() const;
  friend bool operator==(const SpecError&, const SpecError&) = default;
};

struct SpecResult {
  std::optional<SpecError> error;
  explicit operator bool() const { return !error; }
};

// The fixed mixing step every fold uses.
uint64_t spec_mix(uint64_t state, uint64_t value);

// Where a template argument lands in an instance. Twelve bytes.
struct SlotTarget {
  enum class Kind : uint8_t { Text, Value, Handler };
  Kind kind = Kind::Text;
  uint8_t argument = 0;     // value slot: index into the operation's arguments
  uint16_t operation = 0;   // value and handler slots: index into the node's ops
  NodeId node = 0;          // within the body
  uint32_t parameter = 0;   // which call argument fills it (low 16 bits used)
};
static_assert(sizeof(SlotTarget) == 12);

struct SlotValue {
  struct Handler {
    uint64_t callback = 0;
  };
  // In this order, matching `SlotTarget::Kind`: text, value, handler.
  std::variant<std::string, value::Bridged, Handler> value;
};


struct Template;

class SpecArena {
 public:
  SpecArena() = default;
  SpecArena(SpecArena&&) noexcept = default;
  SpecArena& operator=(SpecArena&&) noexcept = default;
  SpecArena(const SpecArena&) = delete;
  SpecArena& operator=(const SpecArena&) = delete;

  NodeId push(Component component);
  SpecResult push_op(NodeId id, SpecOp op);
  SpecResult attach(NodeId parent, NodeId child);
  // Marks `id` as given to a method that takes an element: a slot or state style of `owner`, or
  // an argument of the registered component `owner`. Without an owner (a registered component's
  // constructor, whose node comes after its arguments) `hold` names it once it exists.
  SpecResult claim(NodeId id, std::optional<NodeId> owner = std::nullopt);
  // `owner`, pushed after it claimed `element`, holds it.
  void hold(NodeId owner, NodeId element);
  std::expected<NodeId, SpecError> push_child_view(ChildViewSpec spec);
  // `component`, drawing the retained entity `handle`, which one description mounts once.
  std::expected<NodeId, SpecError> push_mounted(uint64_t handle, Component component);
  // Copies a template's body after the current nodes; the id of the copy's root.
  NodeId graft(const Template& body);
  SpecResult write_slot(NodeId base, const SlotTarget& target, SlotValue value);
  // Empties the arena keeping its storage (the nodes' operation and child lists included); hash
  // and the lazy-list total go back to 0.
  void reset();
  // Moves the description out, leaving this arena fresh and empty.
  SpecArena take() { return std::exchange(*this, SpecArena()); }
  // Gives back the room beyond the nodes it holds when that is more than they take: a
  // description kept for drawing holds what it describes, not what a larger pass before it
  // needed.
  void trim();

  // Null past the end or for a free slot.
  const SpecNode* node(NodeId id) const;
  // Appends the subtree at `id` to `out` as indented text, one line per node: kind, payload,
  // operations (never callback indexes), then "@name" slot lines and the children. A free slot or
  // an id past the end writes nothing.
  void write_tree(NodeId id, size_t depth, std::string& out) const;
  // Asks the processor for a node's record before it is read: a walk over a large description
  // reads every node once, each far from the one before.
  void prefetch(NodeId id) const {
    if (id >= live_) return;
    __builtin_prefetch(&nodes_[id].component);
    __builtin_prefetch(&nodes_[id].children);
  }
  size_t node_count() const { return live_; }
  // How many nodes the arena holds room for without growing.
  size_t node_capacity() const { return nodes_.size(); }
  // How often recording has had to grow the arena's own storage since it was made.
  uint64_t storage_growths() const { return growths_; }
  uint64_t hash() const { return hash_; }
  bool is_attached(NodeId id) const { return id < attached_.size() && attached_[id]; }
  bool is_claimed(NodeId id) const { return id < claimed_.size() && claimed_[id]; }
  bool has_child_views() const { return !child_views_.empty(); }

  // The items all lazy lists of this description describe, for the per-render limit.
  uint64_t lazy_list_items = 0;

 private:
  bool is_live(NodeId id) const { return id < live_ && !nodes_[id].component.is_free(); }
  // The outermost node holding `id` (`id` itself when nothing holds it), halving the path on the
  // way. A new child, slot element or argument always stands alone, so it would go inside itself
  // exactly when it is the top of what it would be put into: every walk of a description may then
  // take it for a tree.
  NodeId top(NodeId id);
  void fold(uint64_t datum) { hash_ = spec_mix(hash_, datum); }
  // The next node, reusing an emptied one (and its lists' storage) when there is one.
  SpecNode& append(Component component);
  template <class List, class Item>
  void grow_into(List& list, Item&& item) {
    if (list.size() == list.capacity()) ++growths_;
    list.push_back(std::forward<Item>(item));
  }

  // Nodes past `live_` were emptied by a reset and wait to be reused.
  std::vector<SpecNode> nodes_;
  size_t live_ = 0;
  uint64_t growths_ = 0;
  std::vector<bool> attached_;
  std::vector<bool> claimed_;
  // Per node: the node it was put under (a parent, a slot's or state style's owner, a registered
  // component holding it as an argument), or an ancestor of that one; itself when none.
  std::vector<NodeId> up_;
  std::unordered_set<uint64_t> child_views_;
  uint64_t hash_ = 0;
};

// A subtree recorded once and copied into later passes.
struct Template {
  SpecArena body;
  std::vector<SlotTarget> slots;
  uint32_t parameter_count = 0;
  // The application load that recorded it; it refuses to run once that load is unloaded.
  runtime::ApplicationGenerationRef owner;
  NodeId root = 0;
};

}  // namespace rizi_vivuz::spec
