#include "zoda/element/identity.h"

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "support/siphash.h"
#include "zoda/base/block_pool.h"
#include "zoda/base/error.h"
#include "zoda/base/small_vec.h"
#include "zoda/inspector/conditional.h"
#include "zoda/window/window.h"

namespace zoda::element::identity {

namespace detail {

// The interned paths of one thread: an intrusive hash table of nodes keyed by (parent node, id).
// It outlives its thread while paths made there are still held (static objects released late).
struct PathTable {
  std::vector<PathNode*> buckets = std::vector<PathNode*>(64, nullptr);
  size_t count = 0;
  int shift = 64 - 6;  // 64 - log2(buckets)
  bool thread_gone = false;

  size_t bucket_of(size_t hash) const { return (hash * 0x9e3779b97f4a7c15ULL) >> shift; }
  void grow();
  void unlink(PathNode* node) noexcept;
};

void PathTable::grow() {
  std::vector<PathNode*> old(buckets.size() * 2, nullptr);
  old.swap(buckets);
  --shift;
  for (PathNode* head : old) {
    while (PathNode* node = head) {
      head = node->next_in_bucket;
      PathNode*& slot = buckets[bucket_of(node->hash)];
      node->next_in_bucket = slot;
      slot = node;
    }
  }
}

void PathTable::unlink(PathNode* node) noexcept {
  PathNode** at = &buckets[bucket_of(node->hash)];
  while (*at != node) at = &(*at)->next_in_bucket;
  *at = node->next_in_bucket;
  --count;
}

}  // namespace detail

namespace {

using detail::PathNode;
using detail::PathTable;

// Deletes the thread's table when the thread ends, unless paths made there are still held: the
// last of them deletes it then.
struct ThreadPathTable {
  PathTable* table = new PathTable;
  ~ThreadPathTable() {
    if (table->count == 0) delete table;
    else table->thread_gone = true;
  }
};

PathTable& thread_path_table() {
  thread_local ThreadPathTable holder;
  return *holder.table;
}

// Each id's hash folded into its parent path's: a path one id longer hashes in one step.
size_t path_hash_step(size_t parent, size_t entry) {
  return (((parent << 5) | (parent >> 59)) ^ entry) * 0x100000001b3ULL;
}

// The node of `parent`'s path with `id` appended, with one more reference.
PathNode* intern_path_node(PathNode* parent, const ElementId& id, size_t entry_hash) {
  PathTable& table = parent ? *parent->table : thread_path_table();
  const size_t hash = path_hash_step(parent ? parent->hash : 0, entry_hash);
  for (PathNode* node = table.buckets[table.bucket_of(hash)]; node; node = node->next_in_bucket) {
    if (node->hash == hash && node->parent == parent && node->id == id) {
      ++node->refs;
      return node;
    }
  }
  // Whatever throws here (growing, allocating, copying the id) leaves the table as it was.
  if (table.count >= table.buckets.size()) table.grow();
  struct Storage {
    void* block = block_pool::allocate(sizeof(PathNode));
    ~Storage() {
      if (block) block_pool::release(block, sizeof(PathNode));
    }
  } storage;
  PathNode* node = new (storage.block) PathNode{1, parent ? parent->depth + 1 : 1, hash, parent, nullptr, &table, id};
  storage.block = nullptr;
  PathNode*& bucket = table.buckets[table.bucket_of(hash)];
  node->next_in_bucket = bucket;
  bucket = node;
  ++table.count;
  if (parent) ++parent->refs;
  return node;
}

[[noreturn]] void global_id_hashes_mismatch() { fatal("a global id needs one hash per id"); }

}  // namespace

void detail::release_path_node(PathNode* node) noexcept {
  // A node whose last reference goes releases its parent: iteratively, as paths may be long.
  while (node) {
    PathNode* parent = node->parent;
    PathTable* table = node->table;
    table->unlink(node);
    node->~PathNode();
    block_pool::release(node, sizeof(PathNode));
    if (table->thread_gone && table->count == 0) delete table;
    node = parent && --parent->refs == 0 ? parent : nullptr;
  }
}

GlobalElementId::GlobalElementId(std::span<const ElementId> ids) {
  window::ElementIdHash hash;
  for (const ElementId& id : ids) *this = child(id, hash(id));
}

GlobalElementId::GlobalElementId(std::span<const ElementId> ids, std::span<const size_t> entry_hashes) {
  if (entry_hashes.size() != ids.size()) global_id_hashes_mismatch();
  for (size_t i = 0; i < ids.size(); ++i) *this = child(ids[i], entry_hashes[i]);
}

GlobalElementId GlobalElementId::child(const ElementId& id) const { return child(id, window::ElementIdHash()(id)); }

GlobalElementId GlobalElementId::child(const ElementId& id, size_t entry_hash) const {
  return GlobalElementId(intern_path_node(node_, id, entry_hash));
}

GlobalElementId GlobalElementId::parent() const {
  if (!node_ || !node_->parent) return GlobalElementId();
  ++node_->parent->refs;
  return GlobalElementId(node_->parent);
}

std::vector<ElementId> GlobalElementId::ids() const {
  std::vector<ElementId> out(size());
  size_t i = out.size();
  for (const PathNode* node = node_; node; node = node->parent) out[--i] = node->id;
  return out;
}

const ElementId& GlobalElementId::operator[](size_t i) const {
  const PathNode* node = node_;
  for (size_t steps = size() - 1 - i; steps > 0; --steps) node = node->parent;
  return node->id;
}

uint64_t GlobalElementId::accessibility_node_id() const {
  SmallVec<const PathNode*, 32> nodes;
  for (const PathNode* node = node_; node; node = node->parent) nodes.push_back(node);
  support::siphash::SipHasher13 hasher(0, 0);
  hasher.write_u64(nodes.size());
  for (size_t i = nodes.size(); i-- > 0;) nodes[i]->id.hash_into(hasher);
  return hasher.finish();
}

GlobalElementId prepare_element_id(ElementId id, window::Window& window) {
  window.push_element_id(std::move(id));
  return window.element_id_path();
}

inspector::conditional::InspectorElementId prepare_inspector_id(const std::source_location& location,
                                                                window::Window& window) {
  inspector::conditional::InspectorElementPath path{window.element_id_path(),
                                                    window::CodeLocation::from(location)};
  return window.build_inspector_element_id(std::move(path));
}

}  // namespace zoda::element::identity

namespace zoda::inspector::conditional {

size_t InspectorElementPathHash::operator()(const InspectorElementPath& path) const {
  size_t h = element::GlobalElementIdHash()(path.global_id);
  h ^= std::hash<std::string_view>()(path.source_location.file.view()) + 0x9e3779b97f4a7c15ULL + (h << 6);
  return h ^ ((uint64_t{path.source_location.line} << 32) | path.source_location.column);
}

}  // namespace zoda::inspector::conditional
