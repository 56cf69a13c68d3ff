// The per-element phase machine. Every frame each element goes through request layout, an
// optional measuring as a layout root, prepaint and paint, in that order; `Drawable<E>` pairs an
// element with its phase and enforces the order with fixed fatal texts. Around the element's own
// operations it keeps the window's element-id stack on the element's path, reads its bounds from
// the layout, opens one key-dispatch node per element (made current again in paint; a component
// that only hands on its phases opens none) and, for
// element types with an accessibility role, the element's accessibility node.
//
// Everything that does not depend on the element type lives in the non-template `DrawableBase`
// (element/drawable.cpp); `Drawable<E>` adds the typed states and one-line hooks. Drawables live
// in the current element arena and are reached through the `ElementObject` table
// (element/any_element.h). UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>
#include <type_traits>
#include <utility>

#include "zoda/element/identity.h"
#include "zoda/inspector/conditional.h"
#include "zoda/fwd.h"
#include "zoda/base/geometry.h"
#include "zoda/style/layout_engine.h"
#include "zoda/base/type_tag.h"

namespace zoda::accessibility::node {
struct Node;
enum class Role : uint8_t;
}  // namespace zoda::accessibility::node
namespace zoda::window::a11y {
class A11ySubtreeBuilder;
}

namespace zoda::element::drawable {

using A11yNode = accessibility::node::Node;
using A11yRole = accessibility::node::Role;
// Where an element's synthetic accessibility children go: the window's node builder, under the
// element's own node.
using A11yChildSink = window::a11y::A11ySubtreeBuilder;

using inspector::InspectorElementId;
using layout_engine::AvailableSpace;
using window::ElementId;
using layout_engine::LayoutId;
using AvailableSize = Size<AvailableSpace>;

// The state of an element type that keeps nothing between two phases.
struct NoState {};

// Defaults of the optional element operations: no id, no build location, no accessibility node.
// Element types derive from it and hide what they provide.
struct ElementDefaults {
  // Whether the element gets a key-dispatch node of its own, asked once as it enters the arena.
  // Only an element that adds nothing to dispatch (no context, listener, focus or view of its
  // own, as a component that only hands its phases to what it rendered) goes without: its
  // children's nodes hang on its parent's.
  bool opens_dispatch_node() const { return true; }
  std::optional<ElementId> id() const { return std::nullopt; }
  std::optional<std::source_location> build_location() const { return std::nullopt; }
  std::optional<A11yRole> a11y_role() const { return std::nullopt; }
  void write_a11y_info(A11yNode&) const {}
  template <class P>
  void a11y_synthetic_children(P&, A11yChildSink&) {}
};

// An element type: its two state types and its three passes, plus the optional operations of
// `ElementDefaults`. `g` and `i` are the element's global and inspector ids when it has them.
template <class E>
concept Element =
    std::is_nothrow_move_constructible_v<E> &&
    requires(E& e, const E& ce, const GlobalElementId* g, const InspectorElementId* i, Bounds<Pixels> b,
             typename E::RequestLayoutState& r, typename E::PrepaintState& p, Window& w, App& a, A11yNode& node,
             A11yChildSink& sink) {
      { e.request_layout(g, i, w, a) } -> std::same_as<std::pair<LayoutId, typename E::RequestLayoutState>>;
      { e.prepaint(g, i, b, r, w, a) } -> std::same_as<typename E::PrepaintState>;
      { e.paint(g, i, b, r, p, w, a) } -> std::same_as<void>;
      { ce.id() } -> std::same_as<std::optional<ElementId>>;
      { ce.build_location() } -> std::same_as<std::optional<std::source_location>>;
      { ce.a11y_role() } -> std::same_as<std::optional<A11yRole>>;
      ce.write_a11y_info(node);
      e.a11y_synthetic_children(p, sink);
    };

enum class ElementDrawPhase : uint8_t { Start, RequestLayout, LayoutComputed, Prepaint, Painted };

// An element reached without its type: its address and its type's tag.
struct ElementRef {
  void* element = nullptr;
  TypeId type = nullptr;
};

// The operations of a drawable whose element type is not known. Arena values are destroyed
// through their own type's drop routine, so the destructor is not virtual.
class ElementObject {
 public:
  using ui_thread_only = void;

  virtual ElementRef inner_element() = 0;
  virtual LayoutId request_layout(Window& window, App& app) = 0;
  virtual void prepaint(Window& window, App& app) = 0;
  // Paints and destroys the two states the paint hands back.
  virtual void paint(Window& window, App& app) = 0;
  virtual Size<Pixels> layout_as_root(AvailableSize available, Window& window, App& app) = 0;

 protected:
  ElementObject() = default;
  ~ElementObject() = default;
};

// Two available spaces are equal when each axis has the same kind and, for definite axes, the
// same length as a float (NaN equals nothing; +0 equals -0).
bool same_available_space(const AvailableSize& a, const AvailableSize& b);

// The phase machine without the element's type.
class DrawableBase : public ElementObject {
 public:
  LayoutId request_layout(Window& window, App& app) final;
  Size<Pixels> layout_as_root(AvailableSize available, Window& window, App& app) final;
  void prepaint(Window& window, App& app) final;
  void paint(Window& window, App& app) final;

  ElementDrawPhase phase() const { return phase_.tag; }

 protected:
  DrawableBase() = default;
  ~DrawableBase() = default;

  // Paint without destroying the states: `Drawable<E>::paint_and_take` hands them back.
  void run_paint(Window& window, App& app);

  // The element's operations. The phase reads `Start` while they run; the ids and bounds of the
  // phase are passed in.
  virtual std::optional<ElementId> hook_id() const = 0;
  virtual std::optional<std::source_location> hook_build_location() const = 0;
  virtual std::optional<A11yRole> hook_a11y_role() const = 0;
  virtual void hook_write_a11y_info(A11yNode& node) const = 0;
  virtual void hook_a11y_synthetic_children(A11yChildSink& sink) = 0;
  virtual LayoutId hook_request_layout(const GlobalElementId* g, const InspectorElementId* i, Window& w, App& a) = 0;
  virtual void hook_prepaint(const GlobalElementId* g, const InspectorElementId* i, Bounds<Pixels> b, Window& w,
                             App& a) = 0;
  virtual void hook_paint(const GlobalElementId* g, const InspectorElementId* i, Bounds<Pixels> b, Window& w,
                          App& a) = 0;
  // Destroys the typed states: after the object-table paint, and when a pass unwinds.
  virtual void hook_drop_states() = 0;

 private:
  struct Phase {
    ElementDrawPhase tag = ElementDrawPhase::Start;
    LayoutId layout;           // RequestLayout, LayoutComputed
    AvailableSize available;   // LayoutComputed
    size_t dispatch_node = 0;  // Prepaint: the node's index in the frame's dispatch tree
    Bounds<Pixels> bounds;     // Prepaint
    std::optional<GlobalElementId> global_id;
    std::optional<InspectorElementId> inspector_id;
  };
  class Pass;

  Phase phase_;

 protected:
  bool opens_dispatch_node_ = true;
};

// The phase machine of one element of type E.
template <Element E>
class Drawable final : public DrawableBase {
 public:
  using R = typename E::RequestLayoutState;
  using P = typename E::PrepaintState;

  explicit Drawable(E&& element) : element_(std::move(element)) { note_dispatch_node(); }
  // The element made in place from `args`: a large element is then never moved.
  template <class... A>
  explicit Drawable(std::in_place_t, A&&... args) : element_(std::forward<A>(args)...) {
    note_dispatch_node();
  }

  E& element() { return element_; }

  // Paints the element and hands back its two states.
  std::pair<R, P> paint_and_take(Window& window, App& app) {
    run_paint(window, app);
    std::pair<R, P> states(std::move(*r_), std::move(*p_));
    r_.reset();
    p_.reset();
    return states;
  }

  ElementRef inner_element() override { return {&element_, type_id<E>()}; }

 private:
  void note_dispatch_node() {
    if constexpr (requires(const E& e) { e.opens_dispatch_node(); })
      opens_dispatch_node_ = element_.opens_dispatch_node();
  }

  std::optional<ElementId> hook_id() const override { return element_.id(); }
  std::optional<std::source_location> hook_build_location() const override { return element_.build_location(); }
  std::optional<A11yRole> hook_a11y_role() const override { return element_.a11y_role(); }
  void hook_write_a11y_info(A11yNode& node) const override { element_.write_a11y_info(node); }
  void hook_a11y_synthetic_children(A11yChildSink& sink) override { element_.a11y_synthetic_children(*p_, sink); }
  LayoutId hook_request_layout(const GlobalElementId* g, const InspectorElementId* i, Window& w, App& a) override {
    auto [layout, r] = element_.request_layout(g, i, w, a);
    r_.emplace(std::move(r));
    return layout;
  }
  void hook_prepaint(const GlobalElementId* g, const InspectorElementId* i, Bounds<Pixels> b, Window& w,
                     App& a) override {
    p_.emplace(element_.prepaint(g, i, b, *r_, w, a));
  }
  void hook_paint(const GlobalElementId* g, const InspectorElementId* i, Bounds<Pixels> b, Window& w,
                  App& a) override {
    element_.paint(g, i, b, *r_, *p_, w, a);
  }
  void hook_drop_states() override {
    r_.reset();  // request-layout state first, as the table's paint destroys them
    p_.reset();
  }

  E element_;
  std::optional<R> r_;
  std::optional<P> p_;
};

}  // namespace zoda::element::drawable

namespace zoda::element {
using drawable::AvailableSize;
using drawable::Drawable;
using drawable::DrawableBase;
using drawable::Element;
using drawable::ElementDefaults;
using drawable::ElementDrawPhase;
using drawable::ElementObject;
using drawable::ElementRef;
using drawable::NoState;
}  // namespace zoda::element

namespace zoda {
using element::AvailableSize;
}
