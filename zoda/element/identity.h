// The identities derived for an element from the window's element-id stack: the global id (the
// path of the ids of every named element from the root down to the element), the inspector id
// (which instance of a build location the inspector is looking at) and the accessibility node
// id (a hash of the path, stable across frames and runs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <span>
#include <utility>
#include <vector>

#include "zoda/window/frame/element_id.h"

namespace zoda::window {
class Window;
}
namespace zoda::inspector::conditional {
struct InspectorElementId;
}

namespace zoda::element::identity {

using window::ElementId;

namespace detail {
struct PathTable;
// One interned path: its innermost id under the path of its parent. A thread keeps one node per
// distinct path alive, so equal paths are the same node. The count of references is a plain
// integer: paths stay on the thread that made them (the UI thread).
struct PathNode {
  uint32_t refs = 1;
  uint32_t depth = 0;  // the path's length
  size_t hash = 0;
  PathNode* parent = nullptr;  // holds a reference; null under the root
  PathNode* next_in_bucket = nullptr;
  PathTable* table = nullptr;
  ElementId id;
};
void release_path_node(PathNode* node) noexcept;
}  // namespace detail

// An immutable path of ids, root first. Paths are interned: a path is one node holding its last
// id and a reference to the path before it, and equal paths made on one thread share the node.
// So equality is identity, a copy is a reference, and a path one id longer than a known one costs
// one look-up of that id. Every element with an id makes one in each frame, and the element-state
// maps compare them several times per element and frame.
class GlobalElementId {
 public:
  GlobalElementId() = default;
  GlobalElementId(const GlobalElementId& other) noexcept : node_(other.node_) {
    if (node_) ++node_->refs;
  }
  GlobalElementId(GlobalElementId&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  GlobalElementId& operator=(const GlobalElementId& other) noexcept {
    GlobalElementId copy(other);
    std::swap(node_, copy.node_);
    return *this;
  }
  GlobalElementId& operator=(GlobalElementId&& other) noexcept {
    GlobalElementId taken(std::move(other));
    std::swap(node_, taken.node_);
    return *this;
  }
  ~GlobalElementId() {
    if (node_ && --node_->refs == 0) detail::release_path_node(node_);
  }
  // The path of `ids`, root first.
  explicit GlobalElementId(std::span<const ElementId> ids);
  // The same path when the map hash of each id is already known: `entry_hashes[i]` is
  // `ElementIdHash()(ids[i])`.
  GlobalElementId(std::span<const ElementId> ids, std::span<const size_t> entry_hashes);

  // This path with `id` appended; `entry_hash` is `ElementIdHash()(id)`.
  GlobalElementId child(const ElementId& id) const;
  GlobalElementId child(const ElementId& id, size_t entry_hash) const;
  // The path without its last id (the empty path for the empty path).
  GlobalElementId parent() const;
  // Whether this path is `prefix` with one more id.
  bool is_child_of(const GlobalElementId& prefix) const { return node_ && node_->parent == prefix.node_; }

  // Copies of the ids, root first.
  std::vector<ElementId> ids() const;
  size_t size() const { return node_ ? node_->depth : 0; }
  bool empty() const { return node_ == nullptr; }
  // The id at `i` from the root: a walk from the end.
  const ElementId& operator[](size_t i) const;
  const ElementId& back() const { return node_->id; }

  // SipHash-1-3 with both keys zero over the entry count (64 bits, little-endian) and then each
  // entry's feed, root first: equal paths give equal node ids in every frame and every run.
  uint64_t accessibility_node_id() const;

  // The path's hash for the framework's maps, folded from each id's hash (the ids' process-keyed
  // hasher) root first, so equal paths hash equally.
  size_t hash() const { return node_ ? node_->hash : 0; }

  friend bool operator==(const GlobalElementId& a, const GlobalElementId& b) { return a.node_ == b.node_; }

 private:
  explicit GlobalElementId(detail::PathNode* node) : node_(node) {}

  detail::PathNode* node_ = nullptr;  // null for the empty path
};

struct GlobalElementIdHash {
  size_t operator()(const GlobalElementId& id) const noexcept { return id.hash(); }
};

// Pushes the element's id onto the window's element-id stack and answers the global id; the id
// stays on the stack: the caller pops it after the element's operation.
GlobalElementId prepare_element_id(ElementId id, window::Window& window);

// Numbers the element among those with the same path and build location in the frame being
// drawn (0 for the first). Called only while the window has an inspector installed.
inspector::conditional::InspectorElementId prepare_inspector_id(const std::source_location& location,
                                                                window::Window& window);

}  // namespace zoda::element::identity

namespace zoda::element {
using identity::GlobalElementId;
using identity::GlobalElementIdHash;
using identity::prepare_element_id;
using identity::prepare_inspector_id;
}  // namespace zoda::element

namespace zoda {
using element::GlobalElementId;
}  // namespace zoda
