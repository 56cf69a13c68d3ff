// Stand-in elements for the phase machine's tests: a box with optional id, role and children
// that records what its passes saw, and one stand-in per element family hook.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zoda/accessibility/node.h"
#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/element/family_hooks.h"
#include "zoda/base/small_vec.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"
#include "zoda/window/a11y.h"

namespace zoda_element_test {

using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::ElementId;
using zoda::GlobalElementId;
using zoda::inspector::InspectorElementId;
using zoda::LayoutId;
using zoda::Pixels;
using zoda::px;
using zoda::Window;
using zoda::accessibility::Role;
using zoda::element::ElementDefaults;
using zoda::element::NoState;
using zoda::element::ParentElement;

// What one pass of a stand-in saw.
struct PassRecord {
  std::string element;
  std::string pass;
  // A copy of the window's id stack taken during the pass, so the record still shows it after
  // later pushes and pops.
  std::vector<ElementId> stack;
  // Empty when the pass was handed a null global id.
  std::optional<GlobalElementId> global;
  // Default-constructed for request_layout records, because a box has no bounds until layout has
  // been computed.
  Bounds<Pixels> bounds;
};
using Record = std::vector<PassRecord>;

// Without `at` the position and insets keep the style's defaults. With it, only left and top are
// set, so the size still comes from `width` and `height`.
inline zoda::style::Style sized_style(float width, float height, std::optional<zoda::Point<Pixels>> at = {}) {
  zoda::style::Style style;
  style.size = {px(width), px(height)};
  if (at) {
    style.position = zoda::style::Position::Absolute;
    style.inset.left = at->x;
    style.inset.top = at->y;
  }
  return style;
}

// A box: its own optional id and role, a size, an optional absolute place in its parent, and
// children, which it lays out, prepaints and paints inside its own passes.
struct Box : ElementDefaults, ParentElement<Box> {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  std::string name;
  // Not owned: the list must outlive the box's passes. Null turns recording off.
  Record* record = nullptr;
  std::optional<ElementId> own_id;
  std::optional<Role> role;
  std::optional<std::string> label;
  zoda::style::Style style = sized_style(100, 50);
  zoda::small_vec::SmallVec<AnyElement, 2> kids;
  zoda::Callback<void(zoda::window::A11ySubtreeBuilder&)> synthetic;  // one-time child builder

  Box(std::string name, Record* record) : name(std::move(name)), record(record) {}
  // The setters return a reference to the same box, so a chain started on a temporary must be
  // moved into a value before the full expression ends.
  Box&& id(ElementId id) && {
    own_id = std::move(id);
    return std::move(*this);
  }
  Box&& with_role(Role r) && {
    role = r;
    return std::move(*this);
  }
  Box&& with_style(zoda::style::Style s) && {
    style = s;
    return std::move(*this);
  }
  zoda::small_vec::SmallVec<AnyElement, 2>& children_list() { return kids; }

  std::optional<ElementId> id() const { return own_id; }
  // The role goes through the container hook instead of being returned as stored, so tests see
  // what the hook makes of it, including for an empty role.
  std::optional<Role> a11y_role() const { return zoda::element::family_hooks::container_a11y_role(role); }
  void write_a11y_info(zoda::accessibility::Node& node) const {
    if (label) node.label = *label;
  }
  void a11y_synthetic_children(NoState&, zoda::window::A11ySubtreeBuilder& sink) {
    // The member is emptied before the builder runs, so a second call finds null and adds nothing.
    if (auto build = std::exchange(synthetic, nullptr)) build(sink);
  }

  void note(const char* pass, const GlobalElementId* g, Bounds<Pixels> b, const Window& w) const {
    if (!record) return;
    PassRecord r{name, pass, {w.element_id_stack().begin(), w.element_id_stack().end()}, std::nullopt, b};
    // Copies the id behind the pointer, so the record does not depend on how long the pass's
    // argument lives.
    if (g) r.global = *g;
    record->push_back(std::move(r));
  }

  std::pair<LayoutId, NoState> request_layout(const GlobalElementId* g, const InspectorElementId*, Window& w, App& a) {
    // Noted before the children are visited, so in a shared record a parent's entry precedes those
    // of its children. The other two passes keep the same order.
    note("request_layout", g, {}, w);
    zoda::small_vec::SmallVec<LayoutId, 4> ids;
    // The children must request first: their layout ids are an input to this box's own request
    // below.
    for (AnyElement& kid : kids) ids.push_back(kid.request_layout(w, a));
    return {w.request_layout(style, ids, a), NoState{}};
  }
  NoState prepaint(const GlobalElementId* g, const InspectorElementId*, Bounds<Pixels> b, NoState&, Window& w,
                   App& a) {
    note("prepaint", g, b, w);
    // Each child runs this pass once, in the order it was laid out. Painting repeats that order,
    // so later children paint after earlier ones.
    for (AnyElement& kid : kids) (void)kid.prepaint(w, a);
    return {};
  }
  void paint(const GlobalElementId* g, const InspectorElementId*, Bounds<Pixels> b, NoState&, NoState&, Window& w,
             App& a) {
    note("paint", g, b, w);
    for (AnyElement& kid : kids) kid.paint(w, a);
  }
};

}  // namespace zoda_element_test
