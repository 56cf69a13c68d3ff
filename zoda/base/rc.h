// Single-thread shared ownership: `Rc<T>` (strong), `WeakRc<T>` (weak) and `RefCell<T>`, a cell
// whose borrows are checked at run time. Counts are plain integers: these types never leave the
// UI thread. Copying an Rc shares the value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "zoda/base/block_pool.h"

namespace zoda::rc {

[[noreturn]] void already_borrowed();          // "already borrowed"
[[noreturn]] void already_mutably_borrowed();  // "already mutably borrowed"

namespace detail {
// A value type made and dropped by the thousand per frame says `using rc_pooled = void;`: its
// boxes then come from the thread's block pool instead of the general allocator.
template <class T>
concept RcPooled = requires { typename T::rc_pooled; };

template <class T>
struct RcBox {
  template <class... Args>
  explicit RcBox(Args&&... args) : value(std::forward<Args>(args)...) {}
  ~RcBox() {}  // the value is destroyed by hand when the last strong handle goes
  size_t strong = 1;
  size_t weak = 1;  // one for all strong handles together
  union {
    T value;
  };
};

template <class T, class... Args>
RcBox<T>* new_rc_box(Args&&... args) {
  if constexpr (RcPooled<T>) {
    static_assert(alignof(RcBox<T>) <= alignof(std::max_align_t), "pooled blocks have the default alignment");
    void* block = block_pool::allocate(sizeof(RcBox<T>));
    try {
      return new (block) RcBox<T>(std::forward<Args>(args)...);
    } catch (...) {
      block_pool::release(block, sizeof(RcBox<T>));
      throw;
    }
  } else {
    return new RcBox<T>(std::forward<Args>(args)...);
  }
}

template <class T>
void delete_rc_box(RcBox<T>* box) {
  if constexpr (RcPooled<T>) {
    box->~RcBox();
    block_pool::release(box, sizeof(RcBox<T>));
  } else {
    delete box;
  }
}
}  // namespace detail

template <class T>
class WeakRc;

template <class T>
class Rc {
 public:
  using ui_thread_only = void;

  Rc() = default;
  Rc(const Rc& other) : box_(other.box_) {
    if (box_) ++box_->strong;
  }
  Rc(Rc&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  Rc& operator=(Rc other) noexcept {
    std::swap(box_, other.box_);
    return *this;
  }
  ~Rc() { release(); }

  template <class... Args>
  static Rc make(Args&&... args) {
    return Rc(detail::new_rc_box<T>(std::forward<Args>(args)...));
  }

  explicit operator bool() const { return box_ != nullptr; }
  T& operator*() const { return box_->value; }
  T* operator->() const { return &box_->value; }
  T* get() const { return box_ ? &box_->value : nullptr; }
  size_t strong_count() const { return box_ ? box_->strong : 0; }
  WeakRc<T> downgrade() const { return WeakRc<T>(box_); }
  friend bool ptr_eq(const Rc& a, const Rc& b) { return a.box_ == b.box_; }

 private:
  friend class WeakRc<T>;
  explicit Rc(detail::RcBox<T>* box) : box_(box) {}

  // The test for an empty handle stays inline: moved-from handles are released often.
  void release() {
    if (box_) release_box(std::exchange(box_, nullptr));
  }
  static void release_box(detail::RcBox<T>* box) {
    if (--box->strong == 0) {
      box->value.~T();
      if (--box->weak == 0) detail::delete_rc_box(box);
    }
  }

  detail::RcBox<T>* box_ = nullptr;
};

template <class T, class... Args>
Rc<T> make_rc(Args&&... args) {
  return Rc<T>::make(std::forward<Args>(args)...);
}

template <class T>
class WeakRc {
 public:
  using ui_thread_only = void;

  WeakRc() = default;
  WeakRc(const WeakRc& other) : box_(other.box_) {
    if (box_) ++box_->weak;
  }
  WeakRc(WeakRc&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  WeakRc& operator=(WeakRc other) noexcept {
    std::swap(box_, other.box_);
    return *this;
  }
  ~WeakRc() {
    if (box_ && --box_->weak == 0) detail::delete_rc_box(box_);
  }

  // A strong handle while the value lives, else an empty one.
  Rc<T> upgrade() const {
    if (!box_ || box_->strong == 0) return Rc<T>();
    ++box_->strong;
    return Rc<T>(box_);
  }
  bool expired() const { return !box_ || box_->strong == 0; }

 private:
  friend class Rc<T>;
  explicit WeakRc(detail::RcBox<T>* box) : box_(box) {
    if (box_) ++box_->weak;
  }

  detail::RcBox<T>* box_ = nullptr;
};

template <class T>
class RefCell;

// A shared borrow; the cell cannot be borrowed mutably while one lives.
template <class T>
class Ref {
 public:
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { --*borrows_; }
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_; }

 private:
  friend class RefCell<T>;
  Ref(const T* value, intptr_t* borrows) : value_(value), borrows_(borrows) { ++*borrows_; }
  const T* value_;
  intptr_t* borrows_;
};

// The one mutable borrow of a cell.
template <class T>
class RefMut {
 public:
  RefMut(const RefMut&) = delete;
  RefMut& operator=(const RefMut&) = delete;
  ~RefMut() { *borrows_ = 0; }
  T& operator*() const { return *value_; }
  T* operator->() const { return value_; }

 private:
  friend class RefCell<T>;
  RefMut(T* value, intptr_t* borrows) : value_(value), borrows_(borrows) { *borrows_ = -1; }
  T* value_;
  intptr_t* borrows_;
};

template <class T>
class RefCell {
 public:
  using ui_thread_only = void;

  template <class... Args>
  explicit RefCell(Args&&... args) : value_(std::forward<Args>(args)...) {}
  RefCell(const RefCell&) = delete;
  RefCell& operator=(const RefCell&) = delete;

  Ref<T> borrow() const {
    if (borrows_ < 0) already_mutably_borrowed();
    return Ref<T>(&value_, &borrows_);
  }
  RefMut<T> borrow_mut() const {
    if (borrows_ != 0) already_borrowed();
    return RefMut<T>(&value_, &borrows_);
  }
  bool is_borrowed() const { return borrows_ != 0; }

 private:
  mutable T value_;
  mutable intptr_t borrows_ = 0;  // > 0 shared borrows, -1 a mutable one
};

}  // namespace zoda::rc

namespace zoda {
using rc::make_rc;
using rc::Rc;
using rc::Ref;
using rc::RefCell;
using rc::RefMut;
using rc::WeakRc;
}  // namespace zoda
