// The entity store: every piece of UI state is one value in it, named by an `EntityId` and
// reached through handles.
//
// - Creation takes two steps: `reserve<T>()` gives an id and a strong handle (a `Slot<T>`), then
//   `insert` stores the value, so the code building a value can already hold its own handle.
// - An update leases the value out and puts it back; a second update or a read of the same
//   entity meanwhile is fatal ("cannot update T while it is already being updated").
// - When the last strong handle goes, nothing is destroyed: the id joins the dropped list, which
//   the application takes while flushing its effects, runs the release listeners and only then
//   destroys the value.
// - Every read, lease and insertion marks the entity accessed.
//
// Values live on the UI thread. The strong counts live apart, in a table behind a reader-writer
// lock, so handles can be cloned, dropped and upgraded on any thread. Handles hold the table
// weakly: once the store is gone they count nothing and never upgrade.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zoda/base/box.h"
#include "zoda/base/type_tag.h"

namespace zoda::app {
class App;
class AsyncApp;
}

namespace zoda::app::entity_map {

struct EntityId {
  uint32_t index = 0;    // slot of the count table; 0 and 2^32 - 1 are never handed out
  uint32_t version = 0;  // odd while the slot is live; never 0 for a real id

  // Version in the high half, index in the low half (what the debug form prints).
  constexpr uint64_t as_u64() const { return (uint64_t{version} << 32) | index; }
  friend constexpr bool operator==(EntityId, EntityId) = default;
  friend constexpr auto operator<=>(EntityId a, EntityId b) { return a.as_u64() <=> b.as_u64(); }
};

struct EntityIdHash {
  size_t operator()(EntityId id) const { return std::hash<uint64_t>()(id.as_u64()); }
};
using AccessedSet = std::unordered_set<EntityId, EntityIdHash>;

namespace detail {
class EntityRefCounts;
struct EntityMapState;
// Tests only: runs on the dropping thread when a strong count has reached zero, before the id is
// recorded as dropped (null: nothing).
void set_count_zero_hook(void (*hook)());
}  // namespace detail

class AnyWeakEntity;
template <class T>
class Entity;

// A strong, type-erased handle.
class AnyEntity {
 public:
  AnyEntity() = default;
  AnyEntity(const AnyEntity& other);
  AnyEntity(AnyEntity&& other) noexcept
      : id_(other.id_), type_(other.type_), counts_(std::exchange(other.counts_, nullptr)) {}
  AnyEntity& operator=(AnyEntity other) noexcept {
    std::swap(id_, other.id_);
    std::swap(type_, other.type_);
    std::swap(counts_, other.counts_);
    return *this;
  }
  ~AnyEntity();

  EntityId entity_id() const { return id_; }
  TypeId entity_type() const { return type_; }
  AnyWeakEntity downgrade() const;
  // The handle as an Entity<T>, when the entity is a T.
  template <class T>
  std::optional<Entity<T>> downcast() const&;
  template <class T>
  std::optional<Entity<T>> downcast() &&;
  // "AnyEntity { entity_id: 4294967297 }"
  std::string debug_string() const;

 private:
  friend class AnyWeakEntity;
  friend class EntityMap;
  // Adopts one count already taken for `id`.
  AnyEntity(EntityId id, TypeId type, detail::EntityRefCounts* counts);

  EntityId id_;
  TypeId type_ = nullptr;
  detail::EntityRefCounts* counts_ = nullptr;  // a weak reference to the table
};

class AnyWeakEntity {
 public:
  AnyWeakEntity() = default;
  AnyWeakEntity(const AnyWeakEntity& other);
  AnyWeakEntity(AnyWeakEntity&& other) noexcept
      : id_(other.id_), type_(other.type_), counts_(std::exchange(other.counts_, nullptr)) {}
  AnyWeakEntity& operator=(AnyWeakEntity other) noexcept {
    std::swap(id_, other.id_);
    std::swap(type_, other.type_);
    std::swap(counts_, other.counts_);
    return *this;
  }
  ~AnyWeakEntity();

  EntityId entity_id() const { return id_; }
  TypeId entity_type() const { return type_; }
  // A strong handle while the entity's count is above zero.
  std::optional<AnyEntity> upgrade() const;

 private:
  friend class AnyEntity;
  AnyWeakEntity(EntityId id, TypeId type, detail::EntityRefCounts* counts);

  EntityId id_;
  TypeId type_ = nullptr;
  detail::EntityRefCounts* counts_ = nullptr;
};

template <class T>
class WeakEntity;

// A strong handle to an entity of type T (T may be incomplete here).
template <class T>
class Entity {
 public:
  EntityId entity_id() const { return any_.entity_id(); }
  const AnyEntity& any() const& { return any_; }
  AnyEntity into_any() && { return std::move(any_); }
  WeakEntity<T> downgrade() const { return WeakEntity<T>(any_.downgrade()); }
  friend bool operator==(const Entity& a, const Entity& b) { return a.entity_id() == b.entity_id(); }

  // The value, outside of its own update (zoda/app/app.h).
  const T& read(const App& app) const;
  // F(T&, Context<T>&) -> R; runs inside an update of the entity (zoda/app/app.h).
  template <class F>
  decltype(auto) update(App& app, F&& f) const;

 private:
  friend class AnyEntity;
  template <class U>
  friend class WeakEntity;
  template <class U>
  friend class Slot;
  explicit Entity(AnyEntity any) : any_(std::move(any)) {}
  AnyEntity any_;
};

template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  EntityId entity_id() const { return any_.entity_id(); }
  const AnyWeakEntity& any() const { return any_; }
  std::optional<Entity<T>> upgrade() const {
    if (std::optional<AnyEntity> strong = any_.upgrade()) return Entity<T>(std::move(*strong));
    return std::nullopt;
  }
  // As Entity<T>::update, once upgraded; "entity released" when it cannot be (zoda/app/app.h).
  template <class F>
  auto update(App& app, F&& f) const;
  // The same from a task, in an application update of its own (zoda/app/async_app.h).
  template <class F>
  auto update(const AsyncApp& cx, F&& f) const;
  // F(T&, Window&, Context<T>&) -> R inside the window the App records for the entity now;
  // "entity released", else "entity has no current window" (zoda/app/async_app.h).
  template <class F>
  auto update_in(const AsyncApp& cx, F&& f) const;

 private:
  friend class Entity<T>;
  explicit WeakEntity(AnyWeakEntity any) : any_(std::move(any)) {}
  AnyWeakEntity any_;
};

template <class T>
std::optional<Entity<T>> AnyEntity::downcast() const& {
  if (type_ != type_id<T>()) return std::nullopt;
  return Entity<T>(*this);
}

template <class T>
std::optional<Entity<T>> AnyEntity::downcast() && {
  if (type_ != type_id<T>()) return std::nullopt;
  return Entity<T>(std::move(*this));
}

// A reserved entity whose value is not inserted yet. Counts as a strong handle.
template <class T>
class Slot {
 public:
  EntityId entity_id() const { return entity_.entity_id(); }
  const Entity<T>& entity() const { return entity_; }
  WeakEntity<T> downgrade() const { return entity_.downgrade(); }

 private:
  friend class EntityMap;
  explicit Slot(AnyEntity any) : entity_(std::move(any)) {}
  Entity<T> entity_;
};

// A value taken out of the store for one update. It must come back through end_lease_inner;
// when a fatal error unwinds past it, the value is destroyed instead.
class LeaseInner {
 public:
  LeaseInner(EntityId id, Box value);
  LeaseInner(LeaseInner&& other) noexcept;
  LeaseInner& operator=(LeaseInner&&) = delete;
  ~LeaseInner();

  EntityId entity_id() const { return id_; }
  Box& value() { return value_; }

 private:
  friend class EntityMap;
  EntityId id_;
  Box value_;
  int uncaught_at_start_;
};

// "cannot {operation} {type} while it is already being updated"
[[noreturn]] void double_lease_panic(std::string_view operation, std::string_view type_name);

class EntityMap {
 public:
  using ui_thread_only = void;

  EntityMap();
  ~EntityMap();
  EntityMap(const EntityMap&) = delete;
  EntityMap& operator=(const EntityMap&) = delete;

  template <class T>
  Slot<T> reserve() {
    return Slot<T>(reserve_erased(type_id<T>()));
  }
  template <class T>
  Entity<T> insert(Slot<T> slot, T value) {
    insert_erased(slot.entity_id(), Box::make<T>(std::move(value)));
    return std::move(slot.entity_);
  }

  // Takes the value out (marking the id accessed), or nothing while it is leased or gone.
  std::optional<LeaseInner> lease_inner(EntityId id);
  // lease_inner, or double_lease_panic("update", type_name) when there is no value.
  LeaseInner lease(EntityId id, std::string_view type_name);
  void end_lease_inner(LeaseInner lease);
  // The stored value (marking the id accessed), or nothing while it is leased or gone.
  const Box* read_inner(EntityId id) const;
  template <class T>
  const T& read(const Entity<T>& entity) const {
    const Box* value = read_inner(entity.entity_id());
    if (!value || !value->is<T>()) double_lease_panic("read", type_name_v<T>);
    return value->downcast<T>();
  }

  // Every entity whose last strong handle went since the last call, in the order the counts
  // reached zero, with its value when it had one. Their ids are stale from now on.
  std::vector<std::pair<EntityId, Box>> take_dropped();

  void extend_accessed(const AccessedSet& ids);
  AccessedSet accessed() const;
  // A point in the record of accessed entities, for `accessed_since`.
  size_t accessed_mark() const;
  // The entities first accessed after `mark`: one read before it is left out even when read
  // again. Costs what was added since, not the whole record, so that each of a frame's many
  // views can ask.
  AccessedSet accessed_since(size_t mark) const;
  void clear_accessed();
  // The record's set, moved out, and the record cleared: what `accessed` and then
  // `clear_accessed` give, without the copy.
  AccessedSet take_accessed();
  // Gives the record a set it is done with, so that its buckets and nodes serve later fills
  // instead of new allocations; kept only while the record is empty.
  void return_accessed(AccessedSet spare);

 private:
  AnyEntity reserve_erased(TypeId type);
  void insert_erased(EntityId id, Box value);

  detail::EntityMapState* state_;  // owned
};

}  // namespace zoda::app::entity_map

namespace zoda {
using app::entity_map::AnyEntity;
using app::entity_map::AnyWeakEntity;
using app::entity_map::Entity;
using app::entity_map::EntityId;
using app::entity_map::EntityMap;
using app::entity_map::WeakEntity;
}  // namespace zoda
