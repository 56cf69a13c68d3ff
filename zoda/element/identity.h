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

#include "zoda/window/frame/element_id.h"

namespace zoda::window {
class Window;
}
namespace zoda::inspector::conditional {
struct InspectorElementId;
}

namespace zoda::element::identity {

using window::ElementId;

// A path's block: the count of paths sharing it and the length, followed by the ids.
struct GlobalElementIdBlock {
  uint32_t refs = 1;
  uint32_t size = 0;
};

// An immutable path of ids, root first, shared by its copies (copying copies the reference).
// Every element with an id makes one per frame, so the path's block comes from the thread's
// block pool and its count is a plain integer: paths stay on the UI thread.
class GlobalElementId {
 public:
  GlobalElementId();
  GlobalElementId(const GlobalElementId& other) noexcept
      : block_(other.block_), ids_(other.ids_), size_(other.size_), hash_(other.hash_) {
    if (block_) ++block_->refs;
  }
  GlobalElementId(GlobalElementId&& other) noexcept
      : block_(other.block_), ids_(other.ids_), size_(other.size_), hash_(other.hash_) {
    other.block_ = nullptr;
    other.ids_ = nullptr;
    other.size_ = 0;
    other.hash_ = 0;  // the empty path's hash: its length, nothing folded in
  }
  GlobalElementId& operator=(const GlobalElementId& other) noexcept {
    GlobalElementId copy(other);
    swap(copy);
    return *this;
  }
  GlobalElementId& operator=(GlobalElementId&& other) noexcept {
    GlobalElementId taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~GlobalElementId() {
    if (block_ && --block_->refs == 0) destroy_block();
  }
  // A new path holding copies of `ids` (one pooled block), hashed once here: the element-state
  // maps look a path up several times per element and frame.
  explicit GlobalElementId(std::span<const ElementId> ids);
  // The same path when the map hash of each id is already known: `entry_hashes[i]` is
  // `ElementIdHash()(ids[i])`.
  GlobalElementId(std::span<const ElementId> ids, std::span<const size_t> entry_hashes);

  std::span<const ElementId> ids() const { return {ids_, size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const ElementId& operator[](size_t i) const { return ids_[i]; }
  const ElementId& back() const { return ids_[size_ - 1]; }

  // SipHash-1-3 with both keys zero over the entry count (64 bits, little-endian) and then each
  // entry's feed, root first: equal paths give equal node ids in every frame and every run.
  uint64_t accessibility_node_id() const;

  // The path's hash for the framework's maps: the path length and each id's hash (the ids'
  // process-keyed hasher), so equal paths hash equally.
  size_t hash() const { return hash_; }

  // Lengths and hashes first, then the shared block; only paths in different blocks that agree on
  // both compare id by id (out of line).
  friend bool operator==(const GlobalElementId& a, const GlobalElementId& b) {
    if (a.size_ != b.size_ || a.hash_ != b.hash_) return false;
    return a.ids_ == b.ids_ || same_ids(a, b);
  }

 private:
  void copy_ids(std::span<const ElementId> ids);
  static bool same_ids(const GlobalElementId& a, const GlobalElementId& b);
  void destroy_block() noexcept;
  void swap(GlobalElementId& other) noexcept {
    std::swap(block_, other.block_);
    std::swap(ids_, other.ids_);
    std::swap(size_, other.size_);
    std::swap(hash_, other.hash_);
  }

  GlobalElementIdBlock* block_ = nullptr;  // null for the empty path
  const ElementId* ids_ = nullptr;         // in the block
  size_t size_ = 0;
  size_t hash_ = 0;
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
