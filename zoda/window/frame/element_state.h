// Element state that outlives a frame: one value per pair of an element's global id and a state
// type, lent to the element whenever it asks and dropped at the end of the first frame in which
// nothing asked for it (or replayed it from a cached view). Keyed state keeps a whole entity this
// way, observed for the view that created it. Defines the window's element-state templates;
// include it where elements keep state. UI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/base/box.h"
#include "zoda/element/identity.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/type_tag.h"
#include "zoda/window/window.h"

namespace zoda::window::element_state {

using element::GlobalElementId;

// An element's state of one type.
struct ElementStateKey {
  GlobalElementId id;
  TypeId type = nullptr;
  friend bool operator==(const ElementStateKey& a, const ElementStateKey& b) { return a.type == b.type && a.id == b.id; }
};
// The path's hash (kept by the path) mixed with the type identity.
struct ElementStateKeyHash {
  size_t operator()(const ElementStateKey& key) const noexcept;
};
// One stored state: a Box of an optional S, and whether its value is lent out (by value or in
// place) to an access that has not returned yet.
struct ElementStateCell : Box {
  ElementStateCell(Box value) : Box(std::move(value)) {}  // NOLINT: a Box is stored as it is
  bool lent = false;
  uint64_t frame = 0;  // the last frame that kept it (a number the frame's end hands out)
};
using ElementStateMap = std::unordered_map<ElementStateKey, ElementStateCell, ElementStateKeyHash>;

// One access of a frame's list: the key, and the cell it reached when known. A map's nodes never
// move (not even from one map to the other), so the end of the frame, and the frames that replay
// the access, reach the cell without looking the key up.
struct AccessedElementState : ElementStateKey {
  AccessedElementState() = default;
  AccessedElementState(ElementStateKey key, ElementStateCell* cell = nullptr)  // NOLINT: a key is an access
      : ElementStateKey(std::move(key)), cell(cell) {}
  ElementStateCell* cell = nullptr;
};

namespace detail {
[[noreturn]] void wrong_state_type(std::string_view requested);  // "invalid element state type for id, requested \"S\""
[[noreturn]] void reentrant_access();  // "reentrant call to with_element_state for the same state type and element id": an empty cell
[[noreturn]] void no_state_returned();  // "you must return some state when you pass some element id"
// Called wherever a frame's map may drop entries: hints taken before then are no longer used.
void invalidate_element_state_hints();
}  // namespace detail

// The key forms of keyed state: a name, a parent id with a name, or an id as it is.
inline ElementId keyed_state_id(SharedString name) { return ElementId::name(std::move(name)); }
inline ElementId keyed_state_id(std::string_view name) { return ElementId::name(SharedString(name)); }
inline ElementId keyed_state_id(const char* name) { return ElementId::name(SharedString(name)); }
inline ElementId keyed_state_id(std::pair<ElementId, SharedString> child) {
  return ElementId(std::move(child.first), std::move(child.second));
}
inline ElementId keyed_state_id(ElementId id) { return id; }

}  // namespace zoda::window::element_state

namespace zoda::window {

template <class S, class F>
auto Window::with_element_state(const GlobalElementId& id, F&& f, ElementStateHint* hint) {
  using Cell = std::optional<S>;
  using Out = std::invoke_result_t<F&, std::optional<S>, Window&>;
  using R = typename Out::first_type;
  if (ElementStateCell* cell = find_element_state(id, type_id<S>(), hint)) {
    if (!cell->template is<Cell>()) element_state::detail::wrong_state_type(type_name_v<S>);
    // Asked for again while its value is lent: the lender holds the state, so this access finds
    // none, and what it would keep is replaced when the lender gives its state back.
    if (cell->lent) return R(f(std::optional<S>(), *this).first);
    Cell& slot = cell->template downcast<Cell>();
    if (!slot) element_state::detail::reentrant_access();  // never stored so
    std::optional<S> lent(std::move(*slot));
    slot.reset();
    cell->lent = true;
    // A lend that unwinds takes the state with it, so that the id starts afresh. Only a lend
    // that returns marks itself done (asking for the count of uncaught exceptions instead costs
    // two thread-local look-ups per element and phase).
    struct DropOnUnwind {
      Window* window;
      const GlobalElementId* id;
      bool returned = false;
      ~DropOnUnwind() {
        if (!returned) window->drop_element_state(*id, type_id<S>());
      }
    } guard{this, &id};
    Out out = f(std::move(lent), *this);
    slot.emplace(std::move(out.second));
    cell->lent = false;
    R result(std::move(out.first));
    guard.returned = true;
    return result;
  }
  Out out = f(std::optional<S>(), *this);
  (void)insert_element_state(ElementStateKey{id, type_id<S>()}, Box::make<Cell>(std::move(out.second)));
  return R(std::move(out.first));
}

template <class S, class F>
auto Window::with_optional_element_state(const GlobalElementId* id, F&& f, ElementStateHint* hint) {
  using Out = std::invoke_result_t<F&, std::optional<std::optional<S>>, Window&>;
  using R = typename Out::first_type;
  if (!id) {
    Out out = f(std::optional<std::optional<S>>(), *this);
    return R(std::move(out.first));  // a state returned without an id is dropped
  }
  return with_element_state<S>(*id, [&](std::optional<S> state, Window& window) {
    Out out = f(std::optional<std::optional<S>>(std::move(state)), window);
    if (!out.second) element_state::detail::no_state_returned();
    return std::pair<R, S>(std::move(out.first), std::move(*out.second));
  }, hint);
}

template <class S, class F>
decltype(auto) Window::with_element_state_in_place(const GlobalElementId& id, F&& f, ElementStateHint* hint) {
  using Cell = std::optional<S>;
  ElementStateCell* cell = find_element_state(id, type_id<S>(), hint);
  if (!cell) {
    cell = &create_element_state(ElementStateKey{id, type_id<S>()}, Box::make<Cell>(std::in_place));
    if (hint) hint->cell = cell;
  }
  if (!cell->template is<Cell>()) element_state::detail::wrong_state_type(type_name_v<S>);
  if (cell->lent) {
    // Asked for again while lent: as for a lend by value, this access finds none (it starts from
    // a default state) and what it writes is replaced when the lender gives its state back.
    S fresh{};
    return f(fresh, *this);
  }
  Cell& slot = cell->template downcast<Cell>();
  if (!slot) element_state::detail::reentrant_access();  // never stored so
  // Given back when `f` returns; a lend that unwinds drops the state, so that the id starts
  // afresh.
  struct Loan {
    Window* window;
    ElementStateCell* cell;
    const GlobalElementId* id;
    bool returned = false;
    ~Loan() {
      if (!returned) window->drop_element_state(*id, type_id<S>());
      else cell->lent = false;
    }
  } loan{this, cell, &id};
  cell->lent = true;
  using Result = decltype(f(*slot, *this));
  if constexpr (std::is_void_v<Result>) {
    f(*slot, *this);
    loan.returned = true;
  } else {
    Result result = f(*slot, *this);
    loan.returned = true;
    return result;
  }
}

template <class S, class K, class I, class F>
auto Window::with_keyed_state(K&& key, App& app, I& init, F&& f) {
  using R = std::invoke_result_t<F&, const Entity<S>&>;
  EntityId view = current_view();
  push_element_id(element_state::keyed_state_id(std::forward<K>(key)));
  StackPop pop{this, &Window::pop_element_id};
  GlobalElementId id = element_id_path();
  // Kept state is mostly asked for once a frame, so it lies in the rendered frame: an empty hint
  // looks there first.
  ElementStateHint hint;
  return with_element_state<Entity<S>>(id, [&](std::optional<Entity<S>> state, Window& window) {
    if (!state) {
      state.emplace(app.new_entity<S>([&](app::Context<S>& cx) { return init(window, cx); }));
      observe_keyed_state(state->any(), view, app);
    }
    R result = f(*state);
    return std::pair<R, Entity<S>>(std::move(result), std::move(*state));
  }, &hint);
}

template <class S, class K, class I>
Entity<S> Window::use_keyed_state(K&& key, App& app, I init) {
  return with_keyed_state<S>(std::forward<K>(key), app, init, [](const Entity<S>& kept) { return kept; });
}

template <class S, class K, class I, class F>
auto Window::read_keyed_state(K&& key, App& app, I init, F&& read) {
  return with_keyed_state<S>(std::forward<K>(key), app, init,
                             [&](const Entity<S>& kept) { return read(kept.read(app)); });
}

}  // namespace zoda::window

namespace zoda::window {
using element_state::ElementStateKey;
using element_state::ElementStateKeyHash;
using element_state::ElementStateCell;
using element_state::AccessedElementState;
using element_state::ElementStateMap;
}  // namespace zoda::window
