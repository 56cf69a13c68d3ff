/*
 * Records a description as flat arrays indexed by node id, together with a running hash. A node is
 * pushed first and then takes operations and children; attaching it freezes it, while claiming it
 * only reserves its place. nodes_ may be longer than live_, because reset empties nodes where they
 * lie, but attached_, claimed_ and up_ hold one item per live node. graft copies a template's body
 * behind the current nodes, and write_slot then fills in that copy's arguments. Checks come before
 * changes, so a refused call leaves the recorded nodes and the hash as they were.
 */
#include "kit/shell/description/arena.h"

#include <bit>
#include <cstddef>

#include <fmt/core.h>

namespace rizi_vivuz::spec {

namespace {

// Both multipliers are odd, so multiplying modulo 2^64 maps different inputs to different results.
constexpr uint64_t MIX_G = 0x9e3779b97f4a7c15ull;
constexpr uint64_t MIX_M = 0xbf58476d1ce4e5b9ull;

// Folding domains: each kind of recording step mixes its datum under its own constant.
constexpr uint64_t DOMAIN_NULLARY = 1;
constexpr uint64_t DOMAIN_PARAM = 2;
constexpr uint64_t DOMAIN_BEHAVIOR = 3;
constexpr uint64_t DOMAIN_HANDLER = 4;
constexpr uint64_t DOMAIN_ACTION = 5;
constexpr uint64_t DOMAIN_STATE_STYLE = 6;
constexpr uint64_t DOMAIN_SLOT = 7;
constexpr uint64_t DOMAIN_CLAIM = 8;
constexpr uint64_t DOMAIN_GRAFT = 9;
constexpr uint64_t DOMAIN_REGISTERED = 59;

// Names are interned, so their address and length identify them.
uint64_t name_datum(std::string_view name) {
  // Equal text at two addresses gives two data, so every name passed here must be interned, and
  // hashes built from it mean nothing in another process.
  return spec_mix(reinterpret_cast<uintptr_t>(name.data()), name.size());
}

// Only what shapes the description enters: a Handler contributes its name but not its callback, so
// a new callback in the next pass leaves the hash alone.
uint64_t op_datum(const SpecOp& op) {
  struct Visit {
    uint64_t operator()(const NullaryStyle& s) const { return spec_mix(DOMAIN_NULLARY, s.style); }
    uint64_t operator()(const ParamStyle& s) const { return spec_mix(DOMAIN_PARAM, name_datum(s.name)); }
    uint64_t operator()(const BehaviorCall& c) const { return spec_mix(DOMAIN_BEHAVIOR, name_datum(c.name)); }
    // Shares the domain of BehaviorCall, so both forms with the same name fold alike.
    uint64_t operator()(const RegisteredCallback& c) const { return spec_mix(DOMAIN_BEHAVIOR, name_datum(c.name)); }
    uint64_t operator()(const Handler& h) const { return spec_mix(DOMAIN_HANDLER, name_datum(h.name)); }
    // Mixes the characters, not the address, so equal action names match wherever they are stored.
    // The cast keeps bytes above 127 the same whether char is signed or not.
    uint64_t operator()(const ActionHandler& a) const {
      std::string_view name = a.action;
      uint64_t t = spec_mix(0, name.size());
      for (char c : name) t = spec_mix(t, static_cast<unsigned char>(c));
      return spec_mix(DOMAIN_ACTION, t);
    }
    uint64_t operator()(const StateStyle& s) const {
      return spec_mix(spec_mix(DOMAIN_STATE_STYLE, name_datum(s.state)), s.target);
    }
    uint64_t operator()(const Slot& s) const { return spec_mix(spec_mix(DOMAIN_SLOT, name_datum(s.name)), s.target); }
  };
  return std::visit(Visit{}, op.op);
}

SpecResult refused(SpecError::Kind kind, std::string_view component = {}) { return {SpecError{kind, component}}; }

}  // namespace

// The two inputs are treated differently, so order counts when folding. Each step can be undone,
// hence two different values under one state never give the same result. Zero for both gives zero.
uint64_t spec_mix(uint64_t state, uint64_t value) {
  uint64_t x = (value * MIX_G) ^ std::rotr(state, 41);
  x ^= x >> 30;
  x *= MIX_M;
  x ^= x >> 27;
  return x;
}

std::string SpecError::message() const {
  switch (kind) {
    case Kind::SlotTargetTaken:
      return "this element was given to a method that takes one — a state style's declarations, or a named slot "
             "such as content — and cannot also be added to the tree";
    case Kind::StaleElement:
      return "this element belongs to a previous render pass; elements are single-use values and must be rebuilt "
             "each time render runs";
    case Kind::AlreadyAttached:
      return fmt::format("element `{}` was already added to a parent; elements are single-use values", component);
    case Kind::AttachToSelf:
      return "an element cannot be added to itself";
    case Kind::ChildViewMountedTwice:
      return "a child view handle can be mounted only once in one snapshot; create a second Entity for a second "
             "position";
    case Kind::InsideItself:
      return "this element holds the element it would be put into (as a child, or in a slot such as content); an "
             "element cannot be placed inside itself";
  }
  return {};
}

// Points each visited node at its grandparent while climbing. With 3 under 2 under 1 under 0,
// top(3) sets up_[3] to 1, moves to 1 and then to 0, so the next climb is shorter. It ends at the
// node that is its own entry; `id` must be live.
NodeId SpecArena::top(NodeId id) {
  while (up_[id] != id) {
    up_[id] = up_[up_[id]];
    id = up_[id];
  }
  return id;
}

// The returned reference holds only until the next append, which may move nodes_.
SpecNode& SpecArena::append(Component component) {
  grow_into(attached_, false);
  grow_into(claimed_, false);
  // A new node starts as its own top; live_ is still its index at this point.
  grow_into(up_, static_cast<NodeId>(live_));
  if (live_ < nodes_.size()) {
    SpecNode& reused = nodes_[live_++];
    // Its operation and child lists were cleared by reset and need no further work.
    reused.component = std::move(component);
    return reused;
  }
  grow_into(nodes_, SpecNode{std::move(component), {}, {}});
  ++live_;
  return nodes_.back();
}

NodeId SpecArena::push(Component component) {
  // Registered components share one kind, so the registry id tells them apart in the hash. Folding
  // comes before append, which moves the component away.
  if (component.kind == Kind::Registered) {
    const RegisteredSpec* spec = component.registered_spec();
    fold(spec_mix(DOMAIN_REGISTERED, spec ? spec->registry_id : 0));
  } else {
    fold(spec_mix(0, static_cast<uint64_t>(component.kind)));
  }
  append(std::move(component));
  return static_cast<NodeId>(live_ - 1);
}

const SpecNode* SpecArena::node(NodeId id) const { return is_live(id) ? &nodes_[id] : nullptr; }

SpecResult SpecArena::push_op(NodeId id, SpecOp op) {
  if (!is_live(id)) return refused(SpecError::Kind::StaleElement);
  // A claimed node still takes operations: a state style's declarations arrive after its claim.
  if (attached_[id]) return refused(SpecError::Kind::AlreadyAttached, nodes_[id].component.name());
  // Must precede the next line, which moves the operation out.
  fold(op_datum(op));
  grow_into(nodes_[id].ops, std::move(op));
  return {};
}

SpecResult SpecArena::attach(NodeId parent, NodeId child) {
  if (!is_live(parent)) return refused(SpecError::Kind::StaleElement);
  // An element already placed in the tree is frozen.
  if (attached_[parent]) return refused(SpecError::Kind::AlreadyAttached, nodes_[parent].component.name());
  if (!is_live(child)) return refused(SpecError::Kind::StaleElement);
  if (attached_[child]) return refused(SpecError::Kind::AlreadyAttached, nodes_[child].component.name());
  if (claimed_[child]) return refused(SpecError::Kind::SlotTargetTaken);
  if (parent == child) return refused(SpecError::Kind::AttachToSelf);
  // The child is neither attached nor claimed, so it is its own top. If node 0 already holds node
  // 1, attach(1, 0) finds top(1) == 0 and is refused; accepting it would close a loop and top
  // would never end.
  if (top(parent) == child) return refused(SpecError::Kind::InsideItself);
  fold(parent);
  // Ids have 32 bits, so the added bit 32 keeps a child's datum from equalling a parent's.
  fold(static_cast<uint64_t>(child) + (uint64_t{1} << 32));
  attached_[child] = true;
  up_[child] = parent;
  grow_into(nodes_[parent].children, child);
  return {};
}

// Without an owner the element stays its own top until hold names one.
SpecResult SpecArena::claim(NodeId id, std::optional<NodeId> owner) {
  if (!is_live(id)) return refused(SpecError::Kind::StaleElement);
  if (attached_[id]) return refused(SpecError::Kind::AlreadyAttached, nodes_[id].component.name());
  if (claimed_[id]) return refused(SpecError::Kind::SlotTargetTaken);
  if (owner) {
    if (!is_live(*owner)) return refused(SpecError::Kind::StaleElement);
    // An id given as its own owner is refused here too, being its own top.
    if (top(*owner) == id) return refused(SpecError::Kind::InsideItself);
  }
  fold(spec_mix(DOMAIN_CLAIM, id));
  claimed_[id] = true;
  if (owner) up_[id] = *owner;
  return {};
}

void SpecArena::hold(NodeId owner, NodeId element) {
  // A fresh node holds nothing yet: it cannot be inside what it is given.
  if (is_live(owner) && element < live_ && up_[element] == element && owner != element) up_[element] = owner;
}

std::expected<NodeId, SpecError> SpecArena::push_child_view(ChildViewSpec spec) {
  const uint64_t handle = spec.handle;
  return push_mounted(handle, Component::child_view(std::move(spec)));
}

std::expected<NodeId, SpecError> SpecArena::push_mounted(uint64_t handle, Component component) {
  // The handle is entered before the push, so a second mount is refused with nothing recorded or
  // folded.
  if (!child_views_.insert(handle).second) return std::unexpected(SpecError{SpecError::Kind::ChildViewMountedTwice, {}});
  return push(std::move(component));
}

// The body must belong to another arena: append may move nodes_, which would leave `source`
// dangling.
NodeId SpecArena::graft(const Template& tmpl) {
  const SpecArena& body = tmpl.body;
  auto base = static_cast<NodeId>(live_);
  for (size_t i = 0; i < body.live_; ++i) {
    const SpecNode& source = body.nodes_[i];
    SpecNode& copy = append(source.component);
    for (const SpecOp& op : source.ops) {
      grow_into(copy.ops, op);
      // Ids inside operations shift just like child ids: with base 10, a target of 2 becomes 12.
      if (uint32_t* target = copy.ops.back().target()) *target += base;
    }
    for (NodeId child : source.children) grow_into(copy.children, child + base);
    attached_.back() = body.attached_[i];
    claimed_.back() = body.claimed_[i];
    up_.back() = body.up_[i] + base;
  }
  NodeId root = tmpl.root + base;
  // The body recorded its root as consumed by the definition; the copy is free to be placed.
  if (root < attached_.size()) {
    attached_[root] = false;
    up_[root] = root;
  }
  // The whole body enters as one datum, so a graft hashes differently from the same nodes recorded
  // one by one.
  fold(spec_mix(DOMAIN_GRAFT, body.hash_));
  return root;
}

// `base` is the id of the copy's first node. graft returns the root's id, which equals it only
// when the template's root is 0. Nothing is folded here, so argument values leave the hash
// unchanged.
SpecResult SpecArena::write_slot(NodeId base, const SlotTarget& target, SlotValue value) {
  // Added in 64 bits, so a large sum cannot wrap round to a live id.
  uint64_t index = uint64_t{target.node} + base;
  if (index >= live_) return refused(SpecError::Kind::StaleElement);
  // Relies on the variant's order matching SlotTarget::Kind; once this holds, the std::get calls
  // below cannot throw.
  if (value.value.index() != static_cast<size_t>(target.kind)) return refused(SpecError::Kind::StaleElement);
  SpecNode& node = nodes_[index];
  switch (target.kind) {
    case SlotTarget::Kind::Text:
      node.component = Component::Text(std::move(std::get<std::string>(value.value)));
      return {};
    case SlotTarget::Kind::Value: {
      if (target.operation >= node.ops.size()) return refused(SpecError::Kind::StaleElement);
      OpArguments* args = node.ops[target.operation].arguments();
      if (!args || target.argument >= args->size()) return refused(SpecError::Kind::StaleElement);
      (*args)[target.argument] = std::move(std::get<value::Bridged>(value.value));
      return {};
    }
    case SlotTarget::Kind::Handler: {
      if (target.operation >= node.ops.size()) return refused(SpecError::Kind::StaleElement);
      auto* handler = std::get_if<Handler>(&node.ops[target.operation].op);
      if (!handler) return refused(SpecError::Kind::StaleElement);
      handler->callback = std::get<SlotValue::Handler>(value.value).callback;
      return {};
    }
  }
  return refused(SpecError::Kind::StaleElement);
}

void SpecArena::trim() {
  constexpr size_t slack = 64;
  // With 100 live nodes, room for up to 264 is kept and anything larger is given back.
  if (nodes_.capacity() <= 2 * live_ + slack) return;
  // shrink_to_fit goes no lower than the size, which still counts the emptied nodes, so they are
  // erased first. The other lists already have one item per live node.
  nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(live_), nodes_.end());
  nodes_.shrink_to_fit();
  attached_.shrink_to_fit();
  claimed_.shrink_to_fit();
  up_.shrink_to_fit();
}

void SpecArena::reset() {
  // The nodes are emptied where they lie: their payloads go now, their lists' storage stays.
  for (size_t i = 0; i < live_; ++i) {
    SpecNode& n = nodes_[i];
    n.component = Component::free_slot();
    n.ops.clear();
    n.children.clear();
  }
  // The emptied nodes stay in nodes_ for append to reuse. growths_ is not reset, as it counts over
  // the arena's whole life.
  live_ = 0;
  attached_.clear();
  claimed_.clear();
  up_.clear();
  child_views_.clear();
  hash_ = 0;
  lazy_list_items = 0;
}

}  // namespace rizi_vivuz::spec
