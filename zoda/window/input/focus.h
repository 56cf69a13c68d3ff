// Focus handles: the names of focusable elements. A handle is counted in a table shared by the
// application and every handle; handles may be copied, dropped and upgraded on any thread. A
// handle points at its own slot of the table, so copying and dropping one is an atomic count on
// that slot and on the table's owner count, with no lock: a counted slot is never freed or
// reused. Looking an id up (creation, upgrades, the map's own queries) takes the table's lock.
// Once the map is gone, copies and drops count nothing. An id whose count reached zero is freed
// by the application's next effect flush, after the windows focused on it were blurred; the
// slot is then reused under a new version, so the old id never matches again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zoda/fwd.h"

namespace zoda::window::focus {

namespace detail {
struct FocusTable;
struct FocusSlot;
}  // namespace detail

// A versioned key of a focus-map slot: an id of a freed slot never matches the slot's next use.
struct FocusId {
  uint32_t index = 0;
  uint32_t version = 0;
  // Version in the high half, index in the low half.
  constexpr uint64_t as_u64() const { return (uint64_t{version} << 32) | index; }
  // "FocusId(3v1)" for slot 3, version 1.
  std::string debug_string() const;
  // Whether the focused element is this id's element or lies inside it in the rendered frame.
  bool contains_focused(const Window& window, const App& app) const;
  // Whether this id's element is the focused element or lies inside it in the rendered frame.
  bool within_focused(const Window& window, const App& app) const;
  friend constexpr bool operator==(FocusId, FocusId) = default;
};

struct TabSettings {
  int32_t tab_index = 0;
  bool tab_stop = false;
};

class FocusMap {
 public:
  FocusMap();
  ~FocusMap();
  FocusMap(const FocusMap&) = delete;
  FocusMap& operator=(const FocusMap&) = delete;

  // A new id counted once, tab index 0, no tab stop.
  FocusId insert();
  // One more count of a live id; fatal when the id's entry is gone (a broken invariant).
  void increment(FocusId id);
  // One more count when the id's entry exists and its count is above zero; a count that reached
  // zero is never revived.
  bool try_increment(FocusId id);
  void decrement(FocusId id);
  // Whether the id's entry exists and is counted.
  bool is_alive(FocusId id) const;
  // The entry's tab settings; the defaults for an id that is gone.
  TabSettings tab_settings(FocusId id) const;
  void set_tab_index(FocusId id, int32_t tab_index);
  void set_tab_stop(FocusId id, bool tab_stop);

  // Whether a count reached zero since the last `unused_ids` (cheap; no lock).
  bool has_released() const;
  // The ids whose count is zero. Nothing is freed: the caller blurs the windows focused on them
  // first, without holding the lock (that work may copy or drop handles), then frees them.
  std::vector<FocusId> unused_ids();
  // Frees those of `ids` whose count is still zero; their slots are reused under new versions.
  void free_unused(const std::vector<FocusId>& ids);
  size_t len() const;

 private:
  friend class FocusHandle;
  friend class WeakFocusHandle;
  // Shared with the handles, which keep their slots in it; the map marks it gone when it goes.
  std::shared_ptr<detail::FocusTable> table_;
};

class WeakFocusHandle;

// One counted reference to a focus id.
class FocusHandle {
 public:
  // A handle of a fresh id.
  static FocusHandle make(const std::shared_ptr<FocusMap>& map);
  // A handle of `id` when its entry exists with that version and is still counted.
  static std::optional<FocusHandle> for_id(FocusId id, const std::shared_ptr<FocusMap>& map);

  // The copy reads the entry's tab settings.
  FocusHandle(const FocusHandle& other);
  FocusHandle(FocusHandle&& other) noexcept
      : id_(other.id_), slot_(std::exchange(other.slot_, nullptr)), table_(std::move(other.table_)), tab_(other.tab_) {}
  FocusHandle& operator=(FocusHandle other) noexcept {
    std::swap(id_, other.id_);
    std::swap(slot_, other.slot_);
    std::swap(table_, other.table_);
    std::swap(tab_, other.tab_);
    return *this;
  }
  ~FocusHandle();

  FocusId id() const { return id_; }
  int32_t get_tab_index() const { return tab_.tab_index; }
  bool get_tab_stop() const { return tab_.tab_stop; }
  // Builder style: stores the setting in the handle and in the map's entry, which copies made
  // afterwards read.
  FocusHandle tab_index(int32_t tab_index) &&;
  FocusHandle tab_stop(bool tab_stop) &&;
  WeakFocusHandle downgrade() const;

  // `Window::focus` with this handle.
  void focus(Window& window, App& app) const;
  bool contains_focused(const Window& window, const App& app) const { return id_.contains_focused(window, app); }
  bool within_focused(const Window& window, const App& app) const { return id_.within_focused(window, app); }

 private:
  friend class WeakFocusHandle;
  FocusHandle(FocusId id, detail::FocusSlot* slot, std::shared_ptr<detail::FocusTable> table, TabSettings tab)
      : id_(id), slot_(slot), table_(std::move(table)), tab_(tab) {}
  FocusId id_;
  detail::FocusSlot* slot_ = nullptr;  // counted by this handle while the map lives; null once moved from
  std::shared_ptr<detail::FocusTable> table_;  // keeps the slot's memory, not the map
  TabSettings tab_;
};

// Names an id without counting it: keeps neither the map nor the entry alive.
class WeakFocusHandle {
 public:
  WeakFocusHandle(FocusId id, const std::shared_ptr<FocusMap>& map);
  FocusId id() const { return id_; }
  // A handle while the map exists and the id is still counted.
  std::optional<FocusHandle> upgrade() const;

 private:
  friend class FocusHandle;
  WeakFocusHandle(FocusId id, std::weak_ptr<detail::FocusTable> table) : id_(id), table_(std::move(table)) {}
  FocusId id_;
  std::weak_ptr<detail::FocusTable> table_;
};

}  // namespace zoda::window::focus

namespace zoda::window {
using focus::FocusHandle;
using focus::FocusId;
using focus::FocusMap;
using focus::WeakFocusHandle;
}  // namespace zoda::window

namespace zoda {
using window::FocusHandle;
using window::FocusId;
using window::WeakFocusHandle;
}  // namespace zoda
