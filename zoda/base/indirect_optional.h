// An optional value kept on the heap: the interface of std::optional at the size of a pointer.
// For members that are large and rarely set, so the structs holding them stay small and cheap
// to move. Copies copy the value; moves move the pointer; equality compares the values.
#pragma once

#include <memory>
#include <optional>
#include <utility>

namespace zoda {

template <class T>
class IndirectOptional {
 public:
  using value_type = T;

  IndirectOptional() = default;
  IndirectOptional(std::nullopt_t) {}
  IndirectOptional(T value) : value_(std::make_unique<T>(std::move(value))) {}
  IndirectOptional(const IndirectOptional& other) : value_(other ? std::make_unique<T>(*other) : nullptr) {}
  IndirectOptional(IndirectOptional&&) noexcept = default;

  IndirectOptional& operator=(const IndirectOptional& other) {
    if (this != &other) *this = IndirectOptional(other);
    return *this;
  }
  IndirectOptional& operator=(IndirectOptional&&) noexcept = default;
  IndirectOptional& operator=(std::nullopt_t) {
    value_.reset();
    return *this;
  }
  IndirectOptional& operator=(T value) {
    if (value_) {
      *value_ = std::move(value);
    } else {
      value_ = std::make_unique<T>(std::move(value));
    }
    return *this;
  }

  template <class... Args>
  T& emplace(Args&&... args) {
    value_ = std::make_unique<T>(std::forward<Args>(args)...);
    return *value_;
  }
  void reset() { value_.reset(); }

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return value_.get(); }
  const T* operator->() const { return value_.get(); }

  friend bool operator==(const IndirectOptional& a, std::nullopt_t) { return !a; }

 private:
  std::unique_ptr<T> value_;
};

// Equal when both are empty or both hold equal values; a template so types without `==` can
// still be held.
template <class T>
bool operator==(const IndirectOptional<T>& a, const IndirectOptional<T>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace zoda
