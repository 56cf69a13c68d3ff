// A value or an error, for the terminal library's internal results. The library also builds
// with clang 14 (its fuzz targets need libFuzzer), whose use of the g++ 12 standard library has
// no std::expected; this is the part of that interface the library uses.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace terminal {

template <class E>
struct Unexpected {
  E error;
  explicit Unexpected(E e) : error(std::move(e)) {}
};

template <class T, class E>
class [[nodiscard]] Expected {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  Expected() : v_(std::in_place_index<0>) {}
  template <class U = Stored>
    requires(!std::is_void_v<T> && std::is_constructible_v<Stored, U &&> &&
             !std::is_same_v<std::remove_cvref_t<U>, Expected>)
  Expected(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class G>
  Expected(Unexpected<G> u) : v_(std::in_place_index<1>, std::move(u.error)) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  template <class U = T>
    requires(!std::is_void_v<U>)
  U& value() & { return std::get<0>(v_); }
  template <class U = T>
    requires(!std::is_void_v<U>)
  const U& value() const& { return std::get<0>(v_); }
  template <class U = T>
    requires(!std::is_void_v<U>)
  U&& value() && { return std::get<0>(std::move(v_)); }
  template <class U = T>
    requires(!std::is_void_v<U>)
  U& operator*() & { return std::get<0>(v_); }
  template <class U = T>
    requires(!std::is_void_v<U>)
  const U& operator*() const& { return std::get<0>(v_); }
  template <class U = T>
    requires(!std::is_void_v<U>)
  U&& operator*() && { return std::get<0>(std::move(v_)); }
  template <class U = T>
    requires(!std::is_void_v<U>)
  U* operator->() { return &std::get<0>(v_); }
  template <class U = T>
    requires(!std::is_void_v<U>)
  const U* operator->() const { return &std::get<0>(v_); }

  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

  template <class U>
    requires(!std::is_void_v<T>)
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<Stored, E> v_;
};

}  // namespace terminal
