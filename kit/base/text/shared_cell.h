// The two kinds of lock-guarded cell a parsed document carries. A document is shared read-only
// between threads; what changes while it is shown sits in these cells.
//
// `SharedCell<T>`: copies share one value behind one lock (inline states, selected flags, code
// highlight caches). `CacheCell<T>`: an optional shared value behind a lock of its own; a copy is a
// new lock holding a second reference to the same value (paragraph and table render caches).
// Every access takes the lock alone and only for the one read or write.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace dedo_rive::text::shared_cell {

template <class T>
class SharedCell;

// Two cells made in one allocation, for an object that carries both: each is a cell of its own
// (its own lock and value), and their memory goes with the last handle on either.
template <class A, class B>
std::pair<SharedCell<A>, SharedCell<B>> make_cell_pair();

// Pairs of cells for many objects made at once (the nodes of a block), in one allocation for the
// batch: each cell is still one of its own, and the batch's memory goes with the last handle on
// any of them. Past the count it was made for, or for a batch of one, each pair is an allocation
// of its own.
template <class A, class B>
class CellPairBatch {
 public:
  explicit CellPairBatch(size_t count);
  std::pair<SharedCell<A>, SharedCell<B>> next();

 private:
  struct Both;
  std::shared_ptr<Both[]> block_;
  size_t next_ = 0;
  size_t count_ = 0;
};

template <class T>
class SharedCell {
 public:
  SharedCell() : inner_(std::make_shared<Inner>()) {}
  explicit SharedCell(T value) : inner_(std::make_shared<Inner>(std::move(value))) {}

  T get() const {
    std::lock_guard lock(inner_->mutex);
    return inner_->value;
  }
  void set(T value) const {
    std::lock_guard lock(inner_->mutex);
    inner_->value = std::move(value);
  }
  // Runs `f` on the value under the lock; `f` must not take another cell's lock.
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(inner_->mutex);
    return std::forward<F>(f)(inner_->value);
  }
  // Whether both handles share one cell.
  bool shares(const SharedCell& other) const { return inner_ == other.inner_; }
  // The cell's identity: equal for handles that share it, for as long as one lives.
  const void* identity() const { return inner_.get(); }
  // A weak handle on the cell, for caches that must not keep it alive.
  std::weak_ptr<const void> watch() const { return inner_; }

 private:
  struct Inner {
    Inner() = default;
    explicit Inner(T v) : value(std::move(v)) {}
    std::mutex mutex;
    T value{};
  };
  explicit SharedCell(std::shared_ptr<Inner> inner) : inner_(std::move(inner)) {}
  template <class A, class B>
  friend std::pair<SharedCell<A>, SharedCell<B>> make_cell_pair();
  template <class A, class B>
  friend class CellPairBatch;

  std::shared_ptr<Inner> inner_;
};

template <class A, class B>
std::pair<SharedCell<A>, SharedCell<B>> make_cell_pair() {
  using InnerA = typename SharedCell<A>::Inner;
  using InnerB = typename SharedCell<B>::Inner;
  struct Both {
    InnerA a;
    InnerB b;
  };
  auto both = std::make_shared<Both>();
  InnerA* a = &both->a;
  InnerB* b = &both->b;
  return {SharedCell<A>(std::shared_ptr<InnerA>(both, a)), SharedCell<B>(std::shared_ptr<InnerB>(std::move(both), b))};
}

template <class A, class B>
struct CellPairBatch<A, B>::Both {
  typename SharedCell<A>::Inner a;
  typename SharedCell<B>::Inner b;
};

template <class A, class B>
CellPairBatch<A, B>::CellPairBatch(size_t count) {
  if (count < 2) return;
  block_.reset(new Both[count]);
  count_ = count;
}

template <class A, class B>
std::pair<SharedCell<A>, SharedCell<B>> CellPairBatch<A, B>::next() {
  if (next_ == count_) return make_cell_pair<A, B>();
  Both& both = block_[next_++];
  return {SharedCell<A>(std::shared_ptr<typename SharedCell<A>::Inner>(block_, &both.a)),
          SharedCell<B>(std::shared_ptr<typename SharedCell<B>::Inner>(block_, &both.b))};
}

template <class T>
class CacheCell {
 public:
  CacheCell() = default;
  CacheCell(const CacheCell& other) : value_(other.get()) {}
  CacheCell(CacheCell&& other) noexcept : value_(other.take()) {}
  CacheCell& operator=(const CacheCell& other) {
    if (this != &other) set(other.get());
    return *this;
  }
  CacheCell& operator=(CacheCell&& other) noexcept {
    if (this != &other) set(other.take());
    return *this;
  }

  std::shared_ptr<const T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  // A cache is filled while its document is shown read-only: setting it is not a change of the node.
  void set(std::shared_ptr<const T> value) const {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  void clear() const { set(nullptr); }

 private:
  std::shared_ptr<const T> take() noexcept {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, nullptr);
  }
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const T> value_;
};

}  // namespace dedo_rive::text::shared_cell

namespace dedo_rive::text {
using shared_cell::CacheCell;
using shared_cell::CellPairBatch;
using shared_cell::make_cell_pair;
using shared_cell::SharedCell;
}  // namespace dedo_rive::text
