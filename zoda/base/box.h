// A boxed value of any type: one heap object, its type tag and how to destroy it. Entity values,
// globals and element states are kept this way. Moving a Box moves a pointer, never the value.
#pragma once

#include <new>
#include <string_view>
#include <utility>

#include "zoda/base/type_tag.h"

namespace zoda::box {

// The two operations a boxed value needs, one table per type.
struct BoxOps {
  TypeId type;
  void (*destroy)(void* value);
};

template <class T>
void destroy_boxed(void* value) {
  delete static_cast<T*>(value);
}

template <class T>
inline constexpr BoxOps box_ops_v{type_id<T>(), &destroy_boxed<T>};

[[noreturn]] void downcast_mismatch(std::string_view held, std::string_view wanted);

class Box {
 public:
  Box() = default;
  template <class T, class... Args>
  static Box make(Args&&... args) {
    return Box(new T(std::forward<Args>(args)...), &box_ops_v<T>);
  }

  Box(Box&& other) noexcept : value_(std::exchange(other.value_, nullptr)), ops_(std::exchange(other.ops_, nullptr)) {}
  Box& operator=(Box&& other) noexcept {
    Box moved(std::move(other));
    std::swap(value_, moved.value_);
    std::swap(ops_, moved.ops_);
    return *this;
  }
  ~Box() {
    if (value_) ops_->destroy(value_);
  }

  explicit operator bool() const { return value_ != nullptr; }
  TypeId type() const { return ops_ ? ops_->type : nullptr; }

  template <class T>
  bool is() const {
    return ops_ && ops_->type == type_id<T>();
  }

  // The value as a T; any other type is fatal.
  template <class T>
  T& downcast() const {
    if (!is<T>()) downcast_mismatch(ops_ ? ops_->type->name : std::string_view("nothing"), type_name_v<T>);
    return *static_cast<T*>(value_);
  }

 private:
  Box(void* value, const BoxOps* ops) : value_(value), ops_(ops) {}

  void* value_ = nullptr;
  const BoxOps* ops_ = nullptr;
};

// A borrowed reference to a value of any type, for listeners that take several event types and
// keep to their own: `if (const KeyDownEvent* e = event.downcast<KeyDownEvent>())`.
class AnyRef {
 public:
  template <class T>
  static AnyRef of(const T& value) {
    return AnyRef(&value, type_id<T>());
  }

  TypeId type() const { return type_; }
  template <class T>
  bool is() const {
    return type_ == type_id<T>();
  }
  // The value when it is a T, null otherwise.
  template <class T>
  const T* downcast() const {
    return is<T>() ? static_cast<const T*>(value_) : nullptr;
  }

 private:
  AnyRef(const void* value, TypeId type) : value_(value), type_(type) {}

  const void* value_;
  TypeId type_;
};

}  // namespace zoda::box

namespace zoda {
using box::AnyRef;
using box::Box;
}
