// The pieces element families bind into their `Element` hooks, so that every family answers the
// phase machine the same way:
//
// - id: none (the default); the element's optional id, asked afresh in every phase (return a copy
//   from `id()`); always one; a named child of the element's own id and an axis word
//   (`axis_child_id`); a wrapper's id standing for the wrapped element's (the wrapper answers its
//   own id and calls the wrapped element's passes directly, so the wrapped id is never pushed).
// - build location: only elements that record where they were built (`BuildLocation`) make
//   inspector ids.
// - accessibility role: none (the default); a container's optional role, where the generic
//   container role counts as none (`container_a11y_role`); an inline object's fixed generic
//   container role with its label and read-only flag (`write_inline_object_a11y`).
// - steps an element carries itself: sharing its child's layout node (answer the child's
//   `request_layout`), taking one-shot callbacks (`OneShot`), painting children under a clip
//   (`paint_clipped`), placing a cover one element height up (`cover_bounds`).
#pragma once

#include <optional>
#include <source_location>
#include <utility>

#include "zoda/element/any_element.h"
#include "zoda/base/shared_string.h"

namespace zoda::element::family_hooks {

using drawable::A11yNode;
using drawable::A11yRole;

[[noreturn]] void one_shot_taken();  // "one-shot callback already taken"

// The id of one axis of a two-axis element: a named child of the element's own id, named
// "horizontal" or "vertical", so that the two axes keep separate element state.
ElementId axis_child_id(const ElementId& own, bool horizontal);

// A container publishes a node only for a role of its own: the generic container role groups
// nothing for an assistive client and counts as none.
std::optional<A11yRole> container_a11y_role(std::optional<A11yRole> role);

// The role every inline object publishes.
A11yRole inline_object_a11y_role();
// An inline object's node: its label (empty stays an empty label) and the read-only flag.
void write_inline_object_a11y(A11yNode& node, const SharedString& label);

// The bounds of the same size one element height above `bounds`.
Bounds<Pixels> cover_bounds(const Bounds<Pixels>& bounds);

// Paints `child` clipped to `bounds` within the window's current clip; the content-mask stack is
// left as it was found, also when the paint unwinds.
void paint_clipped(AnyElement& child, const Bounds<Pixels>& bounds, Window& window, App& app);

// Where an element was built, recorded by its constructor, for inspector ids.
struct BuildLocation {
  std::source_location where;
  std::optional<std::source_location> build_location() const { return where; }
};

// A callback an element carries for one call of one phase; a second take is fatal.
template <class F>
class OneShot {
 public:
  explicit OneShot(F f) : f_(std::move(f)) {}
  F take() {
    if (!f_) one_shot_taken();
    F f = std::move(*f_);
    f_.reset();
    return f;
  }
  bool taken() const { return !f_; }

 private:
  std::optional<F> f_;
};

}  // namespace zoda::element::family_hooks
