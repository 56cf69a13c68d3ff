/*
 * Keeps named values and tells each view whether something it read has changed. Storing a
 * differing value gives it a new version, but only a raised count is seen by views, so a plain
 * store needs a raise after it to cause a render. A view's reads are recorded with the counts of
 * that moment, and the later check compares them with the current ones.
 */
#include "src/mods/world.h"

#include <atomic>

namespace mirvo_app::mods {

namespace {

// Versions of stored values, unique in the process: a version names one value of one slot of
// one world.
std::atomic<uint64_t> world_versions{0};

}  // namespace

bool World::store(std::string_view slot, support::json::Value value) {
  auto it = slots_.find(slot);
  if (it == slots_.end()) {
    // The increment comes first, so the first version handed out is 1 and 0 stays free for a slot
    // never stored.
    slots_.emplace(std::string(slot), Slot{std::move(value), 0, ++world_versions});
    return true;
  }
  if (it->second.value == value) return false;
  it->second.value = std::move(value);
  it->second.version = ++world_versions;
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

namespace {

// The values are static, so the pointers returned stay valid after the call.
const support::json::Value* world_initial(std::string_view slot) {
  static const support::json::Value null_value;
  static const support::json::Value empty_list = support::json::Value::array();
  static const support::json::Value empty_object = support::json::Value::object();
  for (std::string_view name : {"layout", "focused", "window"})
    if (slot == name) return &null_value;
  for (std::string_view name : {"spaces", "machines", "agents", "panes", "terminals"})
    if (slot == name) return &empty_list;
  return slot == "floats" ? &empty_object : nullptr;
}

}  // namespace

const support::json::Value* World::get(std::string_view slot) const {
  auto it = slots_.find(slot);
  return it == slots_.end() ? world_initial(slot) : &it->second.value;
}

uint64_t World::count(std::string_view slot) const {
  auto it = slots_.find(slot);
  return it == slots_.end() ? 0 : it->second.count;
}

uint64_t World::version(std::string_view slot) const {
  auto it = slots_.find(slot);
  return it == slots_.end() ? 0 : it->second.version;
}

// The dereference relies on "terminals" having an initial value, so get never returns null for it.
const support::json::Value& World::terminals() const { return *get("terminals"); }

void World::record(uint64_t view, std::string_view slot) {
  auto& reads = reads_[view];
  // Keeping the first count matters: if a slot read at count 2 rises to 3 and is read again, the
  // view still holds 2 and the change is noticed.
  if (!reads.contains(slot)) reads.emplace(std::string(slot), count(slot));
}

bool World::changed(uint64_t view) {
  auto it = reads_.find(view);
  if (it == reads_.end()) return false;
  bool any = false;
  for (auto& [slot, seen] : it->second) {
    const uint64_t now = count(slot);
    // No early exit, since every slot must be brought up to date. With counts seen 3 and 5 and now
    // 4 and 6, this call returns true and the next one false.
    any |= now != seen;
    seen = now;
  }
  return any;
}

void World::forget_view(uint64_t view) { reads_.erase(view); }

}  // namespace mirvo_app::mods
