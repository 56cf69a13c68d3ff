// A bump allocator for the values of one frame (elements) or one effect flush (events).
//
// Values are stored in chunks of a fixed size and never freed one by one: a clear destroys
// every stored value, oldest first, rewinds the chunks for reuse and starts a new generation, so
// every `ArenaRef` handed out before it fails its next dereference with a fixed message instead
// of reading reused memory. While a scope is open, `clear` only logs (a draw nested in another
// must not clear the outer one's elements); `force_clear` clears anyway. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "zoda/base/rc.h"
#include "zoda/base/type_tag.h"

namespace zoda::arena {

[[noreturn]] void stale_arena_ref();  // "attempted to dereference an ArenaRef after its Arena was cleared"
[[noreturn]] void arena_downcast_mismatch(std::string_view held, std::string_view wanted);

// One block of `chunk_size` bytes; `offset` is the bump pointer.
struct Chunk {
  std::byte* start = nullptr;
  std::byte* end = nullptr;
  std::byte* offset = nullptr;

  // A block of `size` bytes aligned to `align` (a power of two), or null when it does not fit.
  // Bytes skipped for the alignment stay unused until the next clear.
  std::byte* allocate(size_t align, size_t size);
};

// The generation counter shared by an arena and its handles; it outlives the arena while
// handles hold it.
struct Generation {
  uint64_t current = 0;
};

template <class T>
class ArenaRef;

// A handle to a stored value of a type known only by its tag (an emitted event, say).
class AnyArenaRef {
 public:
  AnyArenaRef() = default;

  TypeId type() const { return type_; }
  bool is_valid() const { return generation_ && generation_->current == stamp_; }

  template <class T>
  T& downcast() const {
    if (!is_valid()) stale_arena_ref();
    if (type_ != type_id<T>()) arena_downcast_mismatch(type_->name, type_name_v<T>);
    return *static_cast<T*>(value_);
  }

 private:
  template <class T>
  friend class ArenaRef;
  AnyArenaRef(Rc<Generation> generation, uint64_t stamp, void* value, TypeId type)
      : generation_(std::move(generation)), stamp_(stamp), value_(value), type_(type) {}

  Rc<Generation> generation_;
  uint64_t stamp_ = 0;
  void* value_ = nullptr;
  TypeId type_ = nullptr;
};

// A handle to one stored value. It does not own the value; every use checks that the arena
// has not been cleared since the value was stored.
template <class T>
class ArenaRef {
 public:
  ArenaRef() = default;

  // A handle to a stored value of a derived type, seen as its base.
  template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>)
  ArenaRef(ArenaRef<U> other)  // NOLINT: converts like the pointer it holds
      : generation_(std::move(other.generation_)), stamp_(other.stamp_), value_(other.value_) {}

  bool is_valid() const { return generation_ && generation_->current == stamp_; }
  T& get() const {
    if (!is_valid()) stale_arena_ref();
    return *value_;
  }
  T& operator*() const { return get(); }
  T* operator->() const { return &get(); }

  AnyArenaRef into_any() const {
    if (!is_valid()) stale_arena_ref();
    return AnyArenaRef(generation_, stamp_, value_, type_id<T>());
  }

 private:
  friend class Arena;
  template <class U>
  friend class ArenaRef;
  ArenaRef(Rc<Generation> generation, uint64_t stamp, T* value)
      : generation_(std::move(generation)), stamp_(stamp), value_(value) {}

  Rc<Generation> generation_;
  uint64_t stamp_ = 0;
  T* value_ = nullptr;
};

template <class T>
void drop_in_arena(void* value) {
  static_cast<T*>(value)->~T();
}

class Arena {
 public:
  using ui_thread_only = void;

  // `chunk_size` between 1 and 2^63 - 1 bytes.
  explicit Arena(size_t chunk_size);
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Builds a T in place from `args` and keeps it until the next effective clear.
  // A value of an empty type takes no room: it sits at the current position.
  template <class T, class... Args>
  ArenaRef<T> alloc(Args&&... args) {
    void* block = allocate_block(alignof(T), std::is_empty_v<T> ? 0 : sizeof(T));
    T* value = ::new (block) T(std::forward<Args>(args)...);
    try {
      push_drop(value, &drop_in_arena<T>);
    } catch (...) {  // the drop list could not grow: nothing would ever destroy the value
      value->~T();
      throw;
    }
    return ArenaRef<T>(generation_, generation_->current, value);
  }

  // Clears unless a scope is open (then logs at debug level and keeps everything).
  void clear();
  void force_clear();
  void begin_scope() { ++scope_depth_; }
  void end_scope();

  size_t chunk_size() const { return chunk_size_; }
  size_t chunk_count() const { return chunks_.size(); }
  size_t current_chunk_index() const { return current_chunk_; }
  size_t scope_depth() const { return scope_depth_; }
  size_t len() const { return elements_.size(); }
  const Chunk& chunk(size_t index) const { return chunks_[index]; }

  // Reserves a block in the current chunk or, when it has no room, in the next one.
  std::byte* allocate_block(size_t align, size_t size);

 private:
  struct Element {
    void* value;
    void (*drop)(void* value);
  };

  std::byte* allocate_next_chunk(size_t align, size_t size);
  void push_drop(void* value, void (*drop)(void*));

  std::vector<Chunk> chunks_;
  std::vector<Element> elements_;
  Rc<Generation> generation_;
  size_t chunk_size_;
  size_t current_chunk_ = 0;
  size_t scope_depth_ = 0;
  bool dropping_ = false;  // running drop routines: storing now is refused
};

}  // namespace zoda::arena

namespace zoda {
using arena::AnyArenaRef;
using arena::Arena;
using arena::ArenaRef;
}  // namespace zoda
