// Focus handles: the names of focusable elements. A handle is counted in a table shared by the
// application and every handle; handles may be copied and dropped on any thread (the counts are
// atomic, the table is behind a reader-writer lock). An id whose count reached zero is freed by
// the application's next effect flush, which first blurs any window focused on it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zoda::window::focus {

struct FocusId {
  uint32_t index = 0;
  uint32_t version = 0;
  friend constexpr bool operator==(FocusId, FocusId) = default;
};

class FocusMap {
 public:
  FocusMap();
  ~FocusMap();
  FocusMap(const FocusMap&) = delete;
  FocusMap& operator=(const FocusMap&) = delete;

  // A new id counted once.
  FocusId insert();
  void increment(FocusId id);
  void decrement(FocusId id);
  // Whether a count reached zero since the last take_released (cheap; no lock).
  bool has_released() const;
  // Frees and answers every id whose count is zero.
  std::vector<FocusId> take_released();
  size_t len();

 private:
  struct Table;
  std::unique_ptr<Table> table_;
};

// One counted reference to a focus id.
class FocusHandle {
 public:
  static FocusHandle make(const std::shared_ptr<FocusMap>& map);

  FocusHandle(const FocusHandle& other);
  FocusHandle(FocusHandle&& other) noexcept : id_(other.id_), map_(std::move(other.map_)) {}
  FocusHandle& operator=(FocusHandle other) noexcept {
    std::swap(id_, other.id_);
    std::swap(map_, other.map_);
    return *this;
  }
  ~FocusHandle();

  FocusId id() const { return id_; }

 private:
  FocusHandle(FocusId id, std::weak_ptr<FocusMap> map) : id_(id), map_(std::move(map)) {}
  FocusId id_;
  std::weak_ptr<FocusMap> map_;
};

}  // namespace zoda::window::focus

namespace zoda::window {
using focus::FocusHandle;
using focus::FocusId;
using focus::FocusMap;
}  // namespace zoda::window

namespace zoda {
using window::FocusHandle;
using window::FocusId;
}  // namespace zoda
