#include "zoda/element/identity.h"

#include "support/siphash.h"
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

// One allocation holding copies of the ids; none for the empty path.
std::shared_ptr<const ElementId[]> global_id_copy(std::span<const ElementId> ids) {
  if (ids.empty()) return nullptr;
  std::shared_ptr<ElementId[]> copy = std::make_shared<ElementId[]>(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) copy[i] = ids[i];
  return copy;
}

[[noreturn]] void global_id_hashes_mismatch() { fatal("a global id needs one hash per id"); }

}  // namespace

GlobalElementId::GlobalElementId() : hash_(global_id_path_hash({})) {}

GlobalElementId::GlobalElementId(std::span<const ElementId> ids)
    : ids_(global_id_copy(ids)), size_(ids.size()), hash_(global_id_path_hash(ids)) {}

GlobalElementId::GlobalElementId(std::span<const ElementId> ids, std::span<const size_t> entry_hashes)
    : size_(ids.size()), hash_(global_id_path_hash_of_entries(entry_hashes)) {
  if (entry_hashes.size() != ids.size()) global_id_hashes_mismatch();
  ids_ = global_id_copy(ids);
}

uint64_t GlobalElementId::accessibility_node_id() const {
  support::siphash::SipHasher13 hasher(0, 0);
  hasher.write_u64(size_);
  for (const ElementId& id : ids()) id.hash_into(hasher);
  return hasher.finish();
}

bool operator==(const GlobalElementId& a, const GlobalElementId& b) {
  if (a.size_ != b.size_ || a.hash_ != b.hash_) return false;
  if (a.ids_ == b.ids_) return true;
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
