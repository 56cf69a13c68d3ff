#include "zoda/element/identity.h"

#include <cstddef>
#include <new>
#include <utility>

#include "support/siphash.h"
#include "zoda/base/block_pool.h"
#include "zoda/base/error.h"
#include "zoda/inspector/conditional.h"
#include "zoda/window/window.h"

namespace zoda::element::identity {

namespace {

// The path length, then each id's hash folded in root first.
size_t global_id_path_hash_step(size_t h, size_t entry) { return (h ^ entry) * 0x100000001b3ULL; }

size_t global_id_path_hash_of_entries(std::span<const size_t> entry_hashes) {
  size_t h = entry_hashes.size();
  for (size_t entry : entry_hashes) h = global_id_path_hash_step(h, entry);
  return h;
}

size_t global_id_path_hash(std::span<const ElementId> ids) {
  size_t h = ids.size();
  window::ElementIdHash hash;
  for (const ElementId& entry : ids) h = global_id_path_hash_step(h, hash(entry));
  return h;
}

[[noreturn]] void global_id_hashes_mismatch() { fatal("a global id needs one hash per id"); }

}  // namespace

namespace {

constexpr size_t global_id_ids_offset() {
  return (sizeof(GlobalElementIdBlock) + alignof(ElementId) - 1) / alignof(ElementId) * alignof(ElementId);
}
constexpr size_t global_id_block_bytes(size_t size) { return global_id_ids_offset() + size * sizeof(ElementId); }

}  // namespace

GlobalElementId::GlobalElementId() : hash_(global_id_path_hash({})) {}

GlobalElementId::GlobalElementId(std::span<const ElementId> ids) : size_(ids.size()), hash_(global_id_path_hash(ids)) {
  copy_ids(ids);
}

GlobalElementId::GlobalElementId(std::span<const ElementId> ids, std::span<const size_t> entry_hashes)
    : size_(ids.size()), hash_(global_id_path_hash_of_entries(entry_hashes)) {
  if (entry_hashes.size() != ids.size()) global_id_hashes_mismatch();
  copy_ids(ids);
}

void GlobalElementId::copy_ids(std::span<const ElementId> ids) {
  if (ids.empty()) return;
  static_assert(alignof(ElementId) <= alignof(std::max_align_t));
  size_t bytes_needed = global_id_block_bytes(ids.size());
  std::byte* bytes = new (block_pool::allocate(bytes_needed)) std::byte[bytes_needed];
  block_ = new (bytes) GlobalElementIdBlock{1, static_cast<uint32_t>(ids.size())};
  std::byte* at = bytes + global_id_ids_offset();
  ElementId* first = new (at) ElementId(ids[0]);
  for (size_t i = 1; i < ids.size(); ++i) new (at + i * sizeof(ElementId)) ElementId(ids[i]);
  ids_ = first;
}

void GlobalElementId::destroy_block() noexcept {
  GlobalElementIdBlock* block = std::exchange(block_, nullptr);
  size_t size = block->size;
  for (size_t i = 0; i < size; ++i) ids_[i].~ElementId();
  block->~GlobalElementIdBlock();
  block_pool::release(block, global_id_block_bytes(size));
}

uint64_t GlobalElementId::accessibility_node_id() const {
  support::siphash::SipHasher13 hasher(0, 0);
  hasher.write_u64(size_);
  for (const ElementId& id : ids()) id.hash_into(hasher);
  return hasher.finish();
}

bool GlobalElementId::same_ids(const GlobalElementId& a, const GlobalElementId& b) {
  for (size_t i = 0; i < a.size_; ++i)
    if (!(a.ids_[i] == b.ids_[i])) return false;
  return true;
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
