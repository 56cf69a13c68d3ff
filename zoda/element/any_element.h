// Elements of any type: `AnyElement` is a handle to a drawable in the element arena, reached
// through its `ElementObject` table. Conversions (`into_any`, `into_any_element`) move an element
// into the current element arena; parents (`ParentElement`) convert and append children; `Empty`
// takes a layout node and draws nothing. UI thread only.
#pragma once

#include <bit>
#include <cstddef>
#include <iterator>
#include <optional>
#include <ranges>
#include <type_traits>
#include <utility>

#include "zoda/base/arena.h"
#include "zoda/element/drawable.h"
#include "zoda/window/frame/element_arena.h"
#include "zoda/window/input/focus.h"

namespace zoda::element::any_element {

using drawable::AvailableSize;
using drawable::LayoutId;
using inspector::InspectorElementId;

[[noreturn]] void element_downcast_mismatch(std::string_view held, std::string_view wanted);
[[noreturn]] void child_capacity_overflow();  // "capacity overflow"

// A handle to one element of this frame. It owns only its reference to the arena's validity:
// the element is destroyed by the arena's clear, never by the handle. Every operation first
// checks that the arena was not cleared since the element was made.
class AnyElement {
 public:
  using ui_thread_only = void;

  explicit AnyElement(ArenaRef<ElementObject> drawable) : drawable_(std::move(drawable)) {}
  AnyElement(AnyElement&&) noexcept = default;
  AnyElement& operator=(AnyElement&&) noexcept = default;
  AnyElement(const AnyElement&) = delete;
  AnyElement& operator=(const AnyElement&) = delete;

  LayoutId request_layout(Window& window, App& app) { return drawable_->request_layout(window, app); }
  Size<Pixels> layout_as_root(AvailableSize available, Window& window, App& app) {
    return drawable_->layout_as_root(available, window, app);
  }
  // Prepaints the element; answers the window's focused element when this subtree holds it and
  // nothing earlier in the frame did.
  std::optional<FocusHandle> prepaint(Window& window, App& app);
  // The same, placed at `origin` (window coordinates, not added to the current offset).
  std::optional<FocusHandle> prepaint_at(Point<Pixels> origin, Window& window, App& app);
  // Laid out as a root for `available`, then prepainted at `origin`.
  std::optional<FocusHandle> prepaint_as_root(Point<Pixels> origin, AvailableSize available, Window& window,
                                              App& app);
  void paint(Window& window, App& app) { drawable_->paint(window, app); }

  // The element itself when it is an E.
  template <class E>
  E& downcast() {
    ElementRef inner = drawable_->inner_element();
    if (inner.type != type_id<E>()) element_downcast_mismatch(inner.type->name, type_name_v<E>);
    return *static_cast<E*>(inner.element);
  }
  bool is_valid() const { return drawable_.is_valid(); }

 private:
  std::optional<FocusHandle> prepaint_checked(Window& window, App& app);

  ArenaRef<ElementObject> drawable_;
};

namespace detail {
// Runs `make`, which moves the element into the arena; an element the arena never took stays
// with the caller, which destroys it.
ArenaRef<ElementObject> place_in_arena(FnRef<ArenaRef<ElementObject>(Arena&)> make);
}  // namespace detail

// Moves the element into a new drawable in the current element arena.
namespace detail {
// Moves `element` straight into the arena: an element value is large, and every move of it
// counts.
template <Element E>
AnyElement place_element(E& element) {
  bool taken = false;
  ArenaRef<ElementObject> placed = place_in_arena([&](Arena& arena) -> ArenaRef<ElementObject> {
    if (std::exchange(taken, true)) window::element_arena::detail::callback_ran_twice();
    return arena.alloc<Drawable<E>>(std::move(element));
  });
  return AnyElement(std::move(placed));
}
// Makes an `E` from `args` straight in the arena.
template <Element E, class... A>
AnyElement emplace_element(A&&... args) {
  bool taken = false;
  ArenaRef<ElementObject> placed = place_in_arena([&](Arena& arena) -> ArenaRef<ElementObject> {
    if (std::exchange(taken, true)) window::element_arena::detail::callback_ran_twice();
    return arena.alloc<Drawable<E>>(std::in_place, std::forward<A>(args)...);
  });
  return AnyElement(std::move(placed));
}
}  // namespace detail

template <Element E>
AnyElement into_any(E element) {
  return detail::place_element(element);
}

// The conversion of a type that cannot carry it as a member (entity handles and components,
// specialised in element/view_element.h): `IntoElementTrait<T>::into_any_element(T&&)`.
template <class T>
struct IntoElementTrait;

// What a value is drawn as: an element, an `AnyElement` already made, or a value that names its
// element with `into_element()` (a view, say) or converts itself with `into_any_element()`.
template <class T>
concept IntoElement = std::same_as<std::remove_cvref_t<T>, AnyElement> || Element<std::remove_cvref_t<T>> ||
                      requires(std::remove_cvref_t<T>&& v) { std::move(v).into_element(); } ||
                      requires(std::remove_cvref_t<T>&& v) {
                        { std::move(v).into_any_element() } -> std::same_as<AnyElement>;
                      } ||
                      requires(std::remove_cvref_t<T>&& v) {
                        { IntoElementTrait<std::remove_cvref_t<T>>::into_any_element(std::move(v)) } -> std::same_as<AnyElement>;
                      };

template <IntoElement T>
AnyElement into_any_element(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, AnyElement>) {
    return AnyElement(std::move(value));
  } else if constexpr (requires(V&& v) { std::move(v).into_any_element(); }) {
    return V(std::forward<T>(value)).into_any_element();
  } else if constexpr (requires(V&& v) { std::move(v).into_element(); }) {
    return into_any(V(std::forward<T>(value)).into_element());
  } else if constexpr (requires(V&& v) { IntoElementTrait<V>::into_any_element(std::move(v)); }) {
    if constexpr (std::is_rvalue_reference_v<T&&> && !std::is_const_v<std::remove_reference_t<T>>) {
      return IntoElementTrait<V>::into_any_element(std::move(value));
    } else {
      V owned(std::forward<T>(value));
      return IntoElementTrait<V>::into_any_element(std::move(owned));
    }
  } else if constexpr (std::is_rvalue_reference_v<T&&> && !std::is_const_v<std::remove_reference_t<T>>) {
    return detail::place_element<V>(value);
  } else {
    return into_any(V(std::forward<T>(value)));
  }
}

namespace detail {

// How many items a source of children announces at least: 0 or 1 for an optional, the length
// of a sized range, else 0.
template <class Source>
size_t announced_children(const Source& source) {
  if constexpr (requires { source.has_value(); }) return source.has_value() ? 1 : 0;
  else if constexpr (std::ranges::sized_range<const Source>) return static_cast<size_t>(std::ranges::size(source));
  else return 0;
}

// Appends one child; a full list grows to the next power of two above its length.
template <class List>
void append_child(List& list, AnyElement child) {
  if (list.size() == list.capacity()) {
    if (list.size() > (size_t{1} << (sizeof(size_t) * 8 - 2))) child_capacity_overflow();
    list.reserve(std::bit_ceil(list.size() + 1));
  }
  list.emplace_back(std::move(child));
}

// Makes room once for `n` more children: the smallest power of two not below length + n.
template <class List>
void reserve_children(List& list, size_t n) {
  if (list.capacity() - list.size() >= n) return;
  size_t wanted = list.size() + n;
  if (wanted < n || wanted > (size_t{1} << (sizeof(size_t) * 8 - 1))) child_capacity_overflow();
  list.reserve(std::bit_ceil(wanted));
}

}  // namespace detail

// The builder methods of an element with children. `Self` gives its child list with
// `children_list()`: a container with size, capacity, reserve and emplace_back.
template <class Self>
class ParentElement {
 public:
  template <IntoElement C>
  Self&& child(C&& child) && {
    detail::append_child(self().children_list(), into_any_element(std::forward<C>(child)));
    return static_cast<Self&&>(self());
  }

  // Converts and appends every item of `source` in order (an optional counts as zero or one
  // item), converting each as it is appended. The items are moved out of the source.
  template <class Source>
  Self&& children(Source source) && {
    auto& list = self().children_list();
    detail::reserve_children(list, detail::announced_children(source));
    if constexpr (requires { source.has_value(); }) {
      if (source.has_value()) detail::append_child(list, into_any_element(std::move(*source)));
    } else {
      for (auto&& item : source) detail::append_child(list, into_any_element(std::move(item)));
    }
    return static_cast<Self&&>(self());
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

// An element that takes a layout node of the default style and draws nothing.
struct Empty : ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId*, const InspectorElementId*, Window& window,
                                              App& app);
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Window&, App&) {
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, NoState&, Window&, App&) {}
};

}  // namespace zoda::element::any_element

namespace zoda::element {
using any_element::AnyElement;
using any_element::Empty;
using any_element::into_any;
using any_element::into_any_element;
using any_element::IntoElement;
using any_element::ParentElement;
}  // namespace zoda::element

namespace zoda {
using element::AnyElement;
}
