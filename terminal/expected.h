// A value or an error, for the terminal library's internal results. The library also builds
// with clang 14 (its fuzz targets need libFuzzer), whose use of the g++ 12 standard library has
// no std::expected; this is the part of that interface the library uses.
//
// The storage is a plain union and a flag rather than a std::variant: a result of trivially
// copyable parts stays trivially copyable and comes back from a call in registers. (Compilers
// build a variant in memory, a byte at a time, and read it back whole: a stall on every
// return of the hot printing and page paths.)
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace terminal {

template <class E>
struct Unexpected {
  E error;
  explicit Unexpected(E e) : error(std::move(e)) {}
};

namespace expected_detail {

struct Empty {};

template <class S, class E>
inline constexpr bool trivial_v = std::is_trivially_copyable_v<S> && std::is_trivially_copyable_v<E> &&
                                  std::is_trivially_destructible_v<S> && std::is_trivially_destructible_v<E>;

// The union and its flag. The primary template copies, moves and destroys whichever member is
// alive; the trivial one leaves all of that to the compiler.
template <class S, class E, bool Trivial = trivial_v<S, E>>
struct Storage {
  union {
    S value;
    E error;
  };
  bool has;

  template <class... A>
  explicit Storage(std::in_place_index_t<0>, A&&... a) : value(std::forward<A>(a)...), has(true) {}
  template <class... A>
  explicit Storage(std::in_place_index_t<1>, A&&... a) : error(std::forward<A>(a)...), has(false) {}
  Storage(const Storage& o) : has(o.has) {
    if (has) {
      std::construct_at(&value, o.value);
    } else {
      std::construct_at(&error, o.error);
    }
  }
  Storage(Storage&& o) noexcept(std::is_nothrow_move_constructible_v<S> && std::is_nothrow_move_constructible_v<E>)
      : has(o.has) {
    if (has) {
      std::construct_at(&value, std::move(o.value));
    } else {
      std::construct_at(&error, std::move(o.error));
    }
  }
  Storage& operator=(const Storage& o) {
    if (this != &o) {
      destroy();
      has = o.has;
      if (has) {
        std::construct_at(&value, o.value);
      } else {
        std::construct_at(&error, o.error);
      }
    }
    return *this;
  }
  Storage& operator=(Storage&& o) noexcept(std::is_nothrow_move_constructible_v<S> &&
                                           std::is_nothrow_move_constructible_v<E>) {
    if (this != &o) {
      destroy();
      has = o.has;
      if (has) {
        std::construct_at(&value, std::move(o.value));
      } else {
        std::construct_at(&error, std::move(o.error));
      }
    }
    return *this;
  }
  ~Storage() { destroy(); }

 private:
  void destroy() {
    if (has) {
      std::destroy_at(&value);
    } else {
      std::destroy_at(&error);
    }
  }
};

template <class S, class E>
struct Storage<S, E, true> {
  union {
    S value;
    E error;
  };
  bool has;

  template <class... A>
  explicit Storage(std::in_place_index_t<0>, A&&... a) : value(std::forward<A>(a)...), has(true) {}
  template <class... A>
  explicit Storage(std::in_place_index_t<1>, A&&... a) : error(std::forward<A>(a)...), has(false) {}
};

}  // namespace expected_detail

template <class T, class E>
class [[nodiscard]] Expected {
  using Stored = std::conditional_t<std::is_void_v<T>, expected_detail::Empty, T>;

 public:
  Expected() : s_(std::in_place_index<0>) {}
  template <class U = Stored>
    requires(!std::is_void_v<T> && std::is_constructible_v<Stored, U &&> &&
             !std::is_same_v<std::remove_cvref_t<U>, Expected>)
  Expected(U&& value) : s_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class G>
  Expected(Unexpected<G> u) : s_(std::in_place_index<1>, std::move(u.error)) {}

  bool has_value() const { return s_.has; }
  explicit operator bool() const { return has_value(); }

  template <class U = T>
    requires(!std::is_void_v<U>)
  U& value() & { return s_.value; }
  template <class U = T>
    requires(!std::is_void_v<U>)
  const U& value() const& { return s_.value; }
  template <class U = T>
    requires(!std::is_void_v<U>)
  U&& value() && { return std::move(s_.value); }
  template <class U = T>
    requires(!std::is_void_v<U>)
  U& operator*() & { return s_.value; }
  template <class U = T>
    requires(!std::is_void_v<U>)
  const U& operator*() const& { return s_.value; }
  template <class U = T>
    requires(!std::is_void_v<U>)
  U&& operator*() && { return std::move(s_.value); }
  template <class U = T>
    requires(!std::is_void_v<U>)
  U* operator->() { return &s_.value; }
  template <class U = T>
    requires(!std::is_void_v<U>)
  const U* operator->() const { return &s_.value; }

  E& error() & { return s_.error; }
  const E& error() const& { return s_.error; }
  E&& error() && { return std::move(s_.error); }

  template <class U>
    requires(!std::is_void_v<T>)
  T value_or(U&& fallback) const& {
    return has_value() ? s_.value : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  expected_detail::Storage<Stored, E> s_;
};

}  // namespace terminal
