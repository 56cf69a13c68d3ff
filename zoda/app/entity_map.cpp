#include "zoda/app/entity_map.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "zoda/base/error.h"
#include "zoda/base/rc.h"

namespace zoda::app::entity_map {

namespace detail {

namespace {
std::atomic<void (*)()> count_zero_hook{nullptr};
}  // namespace

void set_count_zero_hook(void (*hook)()) { count_zero_hook.store(hook); }

// The strong counts of all entities: a slot table (counts in chunks that never move, versions
// and a free list) behind one reader-writer lock. Clones and upgrades take it shared, drops too
// until a count reaches zero; reserve and take_dropped take it exclusively.
class EntityRefCounts {
 public:
  static constexpr uint32_t kChunkBits = 10;
  static constexpr uint32_t kChunkSize = 1u << kChunkBits;
  static constexpr uint32_t kMaxSlots = 0xFFFFFFFFu;  // index 2^32 - 1 is never handed out

  struct Slot {
    std::atomic<uint64_t> count{0};
    uint32_t version = 0;    // odd while live
    uint32_t next_free = 0;  // free-list link; 0 ends the list (slot 0 is never free)
  };

  EntityRefCounts() { append_slot(); }  // slot 0, never handed out

  // What keeps the table's memory: the store (one reference while it lives), weak handles,
  // and, once the store is gone, the strong handles left over. While the store lives, strong
  // handles are counted in their slots only, which spares each clone and drop one atomic
  // operation on a shared cache line.
  void retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // Under the lock (either mode).
  Slot* find(EntityId id) {
    if (id.index >= len_) return nullptr;
    Slot& slot = chunks_[id.index >> kChunkBits][id.index & (kChunkSize - 1)];
    return slot.version == id.version ? &slot : nullptr;
  }

  EntityId reserve() {
    std::unique_lock lock(lock_);
    uint32_t index;
    if (free_head_ != 0) {
      index = free_head_;
      Slot& slot = at(index);
      free_head_ = slot.next_free;
      slot.version |= 1;
      slot.count.store(1, std::memory_order_relaxed);
    } else {
      if (len_ == kMaxSlots) fatal("SlotMap is full");
      index = append_slot();
      at(index).version = 1;
      at(index).count.store(1, std::memory_order_relaxed);
    }
    return {index, at(index).version};
  }

  // A strong handle is copied.
  void increment(EntityId id) {
    std::shared_lock lock(lock_);
    if (!alive_) {  // the store is gone: nothing is counted but the table's own lifetime
      retain();
      return;
    }
    Slot* slot = find(id);
    if (!slot) fatal("detected over-release of a entity");
    if (slot->count.fetch_add(1) == 0) fatal("Detected over-release of a entity.");
  }

  // A strong handle goes.
  void decrement(EntityId id) {
    {
      std::shared_lock lock(lock_);
      if (alive_) {
        Slot* slot = find(id);
        if (!slot) fatal("detected over-release of a handle.");
        uint64_t old = slot->count.fetch_sub(1);
        if (old == 0) fatal("Detected over-release of a entity.");
        if (old != 1) return;
        // The store may go between this lock and the exclusive one below, and with it the
        // table's last reference: this thread keeps the table until it is done with it.
        retain();
      } else {
        lock.unlock();
        return release();  // counted among the left-over handles when the store went
      }
    }
    if (void (*hook)() = count_zero_hook.load(std::memory_order_relaxed)) hook();
    // The count reached zero: nothing can raise it again (upgrades refuse zero), and the slot
    // stays until take_dropped has seen the id. If the store went meanwhile, nothing is owed.
    {
      std::unique_lock lock(lock_);
      if (alive_) {
        dropped_.push_back(id);
        has_dropped_.store(true, std::memory_order_release);
      }
    }
    release();
  }

  bool try_upgrade(EntityId id) {
    std::shared_lock lock(lock_);
    if (!alive_) return false;
    Slot* slot = find(id);
    if (!slot) return false;
    uint64_t count = slot->count.load();
    do {
      if (count == 0) return false;
    } while (!slot->count.compare_exchange_weak(count, count + 1));
    return true;
  }

  // Frees the slots of every dropped id; answers the ids in the order they were dropped.
  std::vector<EntityId> take_dropped() {
    // Every flush asks, and most find nothing: that answer needs no lock. A drop racing with
    // this look is taken by the next flush, as if it had come after this one.
    if (!has_dropped_.load(std::memory_order_acquire)) return {};
    std::unique_lock lock(lock_);
    has_dropped_.store(false, std::memory_order_relaxed);
    std::vector<EntityId> ids = std::move(dropped_);
    dropped_.clear();
    for (EntityId id : ids) {
      Slot* slot = find(id);
      if (!slot) fatal("dropped entity has no slot");
      slot->version += 1;
      slot->next_free = free_head_;
      free_head_ = id.index;
    }
    return ids;
  }

  // The store is going: from now on handles count nothing, and the strong handles left over
  // keep the table's memory instead. Then the store lets go of its own reference.
  void kill() {
    {
      std::unique_lock lock(lock_);
      alive_ = false;
      uint64_t left = 0;
      for (uint32_t i = 1; i < len_; ++i) left += at(i).count.load(std::memory_order_relaxed);
      refs_.fetch_add(left, std::memory_order_relaxed);
    }
    release();
  }

 private:
  Slot& at(uint32_t index) { return chunks_[index >> kChunkBits][index & (kChunkSize - 1)]; }
  uint32_t append_slot() {
    if ((len_ & (kChunkSize - 1)) == 0) chunks_.push_back(std::make_unique<Slot[]>(kChunkSize));
    return len_++;
  }

  // The lock and the liveness flag share a cache line: a clone touches that line and the
  // slot's.
  alignas(64) std::shared_mutex lock_;
  bool alive_ = true;
  std::atomic<uint64_t> refs_{1};
  std::vector<std::unique_ptr<Slot[]>> chunks_;
  uint32_t len_ = 0;
  uint32_t free_head_ = 0;
  std::vector<EntityId> dropped_;
  std::atomic<bool> has_dropped_{false};  // dropped_ is not empty
};

struct ValueSlot {
  uint32_t version = 0;
  Box value;
};

struct EntityMapState {
  EntityRefCounts* counts = new EntityRefCounts();
  std::vector<ValueSlot> values;  // by index
  // The entities accessed since the last clear, and the changes of that set in order: an id
  // added, or one dropped from it. Whether an id was in the set at a mark is told by its first
  // change after the mark, so asking costs the changes since, not the whole set.
  struct AccessedChange {
    EntityId id;
    bool dropped = false;
  };
  struct Accessed {
    AccessedSet set;
    std::vector<AccessedChange> changes;
    // The last frame's set, handed back: its nodes are reused by later additions instead of
    // allocating one per entity per frame. Its ids mean nothing.
    AccessedSet spare;
    void add(EntityId id) {
      if (set.contains(id)) return;
      if (spare.empty()) {
        set.insert(id);
      } else {
        AccessedSet::node_type node = spare.extract(spare.begin());
        node.value() = id;
        set.insert(std::move(node));
      }
      changes.push_back({id, false});
    }
    void drop(EntityId id) {
      if (set.erase(id) != 0) changes.push_back({id, true});
    }
  };
  RefCell<Accessed> accessed;

  void mark_accessed(EntityId id) const { accessed.borrow_mut()->add(id); }
  ValueSlot* value_slot(EntityId id) {
    if (id.index >= values.size()) return nullptr;
    ValueSlot& slot = values[id.index];
    return slot.value && slot.version == id.version ? &slot : nullptr;
  }
};

}  // namespace detail

// ---- handles

AnyEntity::AnyEntity(EntityId id, TypeId type, detail::EntityRefCounts* counts) : id_(id), type_(type), counts_(counts) {}

AnyEntity::AnyEntity(const AnyEntity& other) : id_(other.id_), type_(other.type_), counts_(other.counts_) {
  if (counts_) counts_->increment(id_);
}

AnyEntity::~AnyEntity() {
  if (counts_) counts_->decrement(id_);
}

AnyWeakEntity AnyEntity::downgrade() const { return AnyWeakEntity(id_, type_, counts_); }

std::string AnyEntity::debug_string() const {
  return "AnyEntity { entity_id: " + std::to_string(id_.as_u64()) + " }";
}

AnyWeakEntity::AnyWeakEntity(EntityId id, TypeId type, detail::EntityRefCounts* counts)
    : id_(id), type_(type), counts_(counts) {
  if (counts_) counts_->retain();
}

AnyWeakEntity::AnyWeakEntity(const AnyWeakEntity& other) : AnyWeakEntity(other.id_, other.type_, other.counts_) {}

AnyWeakEntity::~AnyWeakEntity() {
  if (counts_) counts_->release();
}

std::optional<AnyEntity> AnyWeakEntity::upgrade() const {
  if (!counts_ || !counts_->try_upgrade(id_)) return std::nullopt;
  return AnyEntity(id_, type_, counts_);
}

// ---- leases

LeaseInner::LeaseInner(EntityId id, Box value)
    : id_(id), value_(std::move(value)), uncaught_at_start_(std::uncaught_exceptions()) {}

LeaseInner::LeaseInner(LeaseInner&& other) noexcept
    : id_(other.id_), value_(std::move(other.value_)), uncaught_at_start_(other.uncaught_at_start_) {}

LeaseInner::~LeaseInner() {
  // A failure unwinding past the update destroys the value; anything else lost it by mistake.
  if (value_ && std::uncaught_exceptions() <= uncaught_at_start_)
    fatal("Leases must be ended with EntityMap::end_lease");
}

void double_lease_panic(std::string_view operation, std::string_view type_name) {
  fatal("cannot " + std::string(operation) + " " + std::string(type_name) + " while it is already being updated");
}

// ---- the store

EntityMap::EntityMap() : state_(new detail::EntityMapState()) {}

EntityMap::~EntityMap() {
  state_->counts->kill();
  delete state_;
}

AnyEntity EntityMap::reserve_erased(TypeId type) {
  return AnyEntity(state_->counts->reserve(), type, state_->counts);  // adopts the count reserve set
}

void EntityMap::insert_erased(EntityId id, Box value) {
  state_->mark_accessed(id);
  if (id.index >= state_->values.size()) state_->values.resize(id.index + 1);
  detail::ValueSlot& slot = state_->values[id.index];
  Box previous = std::exchange(slot.value, std::move(value));
  slot.version = id.version;
}

std::optional<LeaseInner> EntityMap::lease_inner(EntityId id) {
  state_->mark_accessed(id);
  detail::ValueSlot* slot = state_->value_slot(id);
  if (!slot) return std::nullopt;
  return LeaseInner(id, std::move(slot->value));
}

LeaseInner EntityMap::lease(EntityId id, std::string_view type_name) {
  std::optional<LeaseInner> lease = lease_inner(id);
  if (!lease) double_lease_panic("update", type_name);
  return std::move(*lease);
}

void EntityMap::end_lease_inner(LeaseInner lease) {
  EntityId id = lease.id_;
  if (id.index >= state_->values.size()) state_->values.resize(id.index + 1);
  detail::ValueSlot& slot = state_->values[id.index];
  Box previous = std::exchange(slot.value, std::move(lease.value_));
  slot.version = id.version;
}

const Box* EntityMap::read_inner(EntityId id) const {
  state_->mark_accessed(id);
  detail::ValueSlot* slot = state_->value_slot(id);
  return slot ? &slot->value : nullptr;
}

std::vector<std::pair<EntityId, Box>> EntityMap::take_dropped() {
  std::vector<std::pair<EntityId, Box>> released;
  for (EntityId id : state_->counts->take_dropped()) {
    state_->accessed.borrow_mut()->drop(id);
    if (detail::ValueSlot* slot = state_->value_slot(id)) released.emplace_back(id, std::move(slot->value));
  }
  return released;
}

void EntityMap::extend_accessed(const AccessedSet& ids) {
  auto accessed = state_->accessed.borrow_mut();
  // Grown at most once for the whole set; most sets fit without it, and asking costs a search of
  // the table sizes.
  AccessedSet& set = accessed->set;
  const size_t wanted = set.size() + ids.size();
  if (static_cast<float>(wanted) > static_cast<float>(set.bucket_count()) * set.max_load_factor()) set.reserve(wanted);
  for (EntityId id : ids) accessed->add(id);
}

AccessedSet EntityMap::accessed() const { return state_->accessed.borrow()->set; }

size_t EntityMap::accessed_mark() const { return state_->accessed.borrow()->changes.size(); }

AccessedSet EntityMap::accessed_since(size_t mark) const {
  auto accessed = state_->accessed.borrow();
  AccessedSet added;
  AccessedSet held_at_mark;  // ids whose first change since the mark drops them
  for (size_t i = mark; i < accessed->changes.size(); ++i) {
    const detail::EntityMapState::AccessedChange& change = accessed->changes[i];
    if (change.dropped) {
      if (!added.contains(change.id)) held_at_mark.insert(change.id);
    } else if (!held_at_mark.contains(change.id) && accessed->set.contains(change.id)) {
      added.insert(change.id);
    }
  }
  return added;
}

void EntityMap::clear_accessed() {
  auto accessed = state_->accessed.borrow_mut();
  accessed->set.clear();
  accessed->changes.clear();
}

AccessedSet EntityMap::take_accessed() {
  auto accessed = state_->accessed.borrow_mut();
  AccessedSet taken = std::exchange(accessed->set, {});
  accessed->changes.clear();
  return taken;
}

void EntityMap::return_accessed(AccessedSet spare) {
  auto accessed = state_->accessed.borrow_mut();
  if (!accessed->set.empty()) return;
  // The buckets of the old set and the nodes of the spare both serve the next fill.
  accessed->set = std::exchange(accessed->spare, std::move(spare));
  accessed->set.clear();
}

}  // namespace zoda::app::entity_map
