#include "src/mods/world.h"

namespace mirvo_app::mods {

bool World::store(std::string_view slot, support::json::Value value) {
  auto it = slots_.find(slot);
  if (it == slots_.end()) {
    slots_.emplace(std::string(slot), Slot{std::move(value), 0});
    return true;
  }
  if (it->second.value == value) return false;
  it->second.value = std::move(value);
  return true;
}

void World::raise(std::string_view slot) {
  auto it = slots_.find(slot);
  if (it == slots_.end()) it = slots_.emplace(std::string(slot), Slot{}).first;
  ++it->second.count;
}

bool World::store_counted(std::string_view slot, support::json::Value value) {
  if (!store(slot, std::move(value))) return false;
  raise(slot);
  return true;
}

const support::json::Value* World::get(std::string_view slot) const {
  auto it = slots_.find(slot);
  return it == slots_.end() ? nullptr : &it->second.value;
}

uint64_t World::count(std::string_view slot) const {
  auto it = slots_.find(slot);
  return it == slots_.end() ? 0 : it->second.count;
}

const support::json::Value& World::terminals() const {
  static const support::json::Value none;
  const support::json::Value* v = get("terminals");
  return v ? *v : none;
}

void World::note_reads(uint64_t view, const std::set<std::string>& slots) {
  auto& reads = reads_[view];
  reads.clear();
  for (const std::string& slot : slots) reads.emplace(slot, count(slot));
}

bool World::changed(uint64_t view) const {
  auto it = reads_.find(view);
  if (it == reads_.end()) return false;
  for (const auto& [slot, seen] : it->second)
    if (count(slot) != seen) return true;
  return false;
}

void World::forget_view(uint64_t view) { reads_.erase(view); }

}  // namespace mirvo_app::mods
