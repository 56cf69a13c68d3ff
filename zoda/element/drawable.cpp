#include "zoda/element/drawable.h"

#include <cmath>

#include "zoda/accessibility/node.h"
#include "zoda/base/error.h"
#include "zoda/window/window.h"
#include "zoda/window/a11y.h"
#include "zoda/window/input/dispatch.h"

namespace zoda::element::drawable {

using window::A11yNodeBuilder;
using window::A11ySubtreeBuilder;
using window::DispatchNodeIndex;
using window::DispatchTree;

namespace {

bool same_available_length(AvailableSpace a, AvailableSpace b) {
  if (a.kind != b.kind) return false;
  return a.kind != AvailableSpace::Kind::Definite || a.value.value == b.value.value;
}

// Pops the element id pushed for one pass when the pass ends, also when it unwinds.
class IdBracket {
 public:
  explicit IdBracket(Window& window) : window_(window) {}
  ~IdBracket() { close(); }
  IdBracket(const IdBracket&) = delete;
  IdBracket& operator=(const IdBracket&) = delete;

  void push(ElementId id) {
    window_.push_element_id(std::move(id));
    pushed_ = true;
  }
  GlobalElementId prepare(ElementId id) {
    GlobalElementId global = prepare_element_id(std::move(id), window_);
    pushed_ = true;
    return global;
  }
  void close() {
    if (std::exchange(pushed_, false)) window_.pop_element_id();
  }

 private:
  Window& window_;
  bool pushed_ = false;
};

// The element's dispatch node stays current for its own prepaint only.
class DispatchBracket {
 public:
  explicit DispatchBracket(Window& window)
      : tree_(window.next_frame_dispatch_tree()), node_(tree_.push_node()) {}
  ~DispatchBracket() { close(); }
  DispatchBracket(const DispatchBracket&) = delete;
  DispatchBracket& operator=(const DispatchBracket&) = delete;

  DispatchNodeIndex node() const { return node_; }
  void close() {
    if (std::exchange(open_, false)) tree_.pop_node();
  }

 private:
  DispatchTree& tree_;
  DispatchNodeIndex node_;
  bool open_ = true;
};

// The accessibility node an element opened, closed when its prepaint ends or unwinds.
class A11yBracket {
 public:
  A11yBracket() = default;
  ~A11yBracket() { close(); }
  A11yBracket(const A11yBracket&) = delete;
  A11yBracket& operator=(const A11yBracket&) = delete;

  void opened(A11yNodeBuilder& builder, accessibility::NodeId id) {
    builder_ = &builder;
    id_ = id;
  }
  A11yNodeBuilder* builder() const { return builder_; }
  accessibility::NodeId id() const { return id_; }
  void close() {
    if (builder_) std::exchange(builder_, nullptr)->pop();
  }

 private:
  A11yNodeBuilder* builder_ = nullptr;
  accessibility::NodeId id_ = 0;
};

}  // namespace

bool same_available_space(const AvailableSize& a, const AvailableSize& b) {
  return same_available_length(a.width, b.width) && same_available_length(a.height, b.height);
}

// One pass over the drawable: the phase is taken out when it starts; unless the pass stores a
// new one, the typed states go with the unwinding.
class DrawableBase::Pass {
 public:
  // What is left behind reads as a fresh phase: only the tag is read before the pass stores,
  // and the ids are released rather than overwritten by a phase built for the purpose.
  explicit Pass(DrawableBase& drawable) : drawable_(drawable), taken_(std::move(drawable.phase_)) {
    drawable.phase_.tag = ElementDrawPhase::Start;
    drawable.phase_.global_id.reset();
    drawable.phase_.inspector_id.reset();
  }
  ~Pass() {
    if (!stored_) drawable_.hook_drop_states();
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  Phase& taken() { return taken_; }
  void store(Phase phase) {
    drawable_.phase_ = std::move(phase);
    stored_ = true;
  }

 private:
  DrawableBase& drawable_;
  Phase taken_;
  bool stored_ = false;
};

LayoutId DrawableBase::request_layout(Window& window, App& app) {
  Pass pass(*this);
  if (pass.taken().tag != ElementDrawPhase::Start) fatal("must call request_layout only once");
  IdBracket id(window);
  Phase next;
  next.tag = ElementDrawPhase::RequestLayout;
  if (std::optional<ElementId> own = hook_id()) next.global_id = id.prepare(std::move(*own));
  if (window.has_inspector())
    if (std::optional<std::source_location> location = hook_build_location())
      next.inspector_id = prepare_inspector_id(*location, window);
  next.layout = hook_request_layout(next.global_id ? &*next.global_id : nullptr,
                                    next.inspector_id ? &*next.inspector_id : nullptr, window, app);
  id.close();
  LayoutId layout = next.layout;
  pass.store(std::move(next));
  return layout;
}

Size<Pixels> DrawableBase::layout_as_root(AvailableSize available, Window& window, App& app) {
  if (phase_.tag == ElementDrawPhase::Start) (void)request_layout(window, app);
  Pass pass(*this);
  Phase& taken = pass.taken();
  switch (taken.tag) {
    case ElementDrawPhase::RequestLayout:
      window.compute_layout(taken.layout, available, app);
      break;
    case ElementDrawPhase::LayoutComputed:
      if (!same_available_space(taken.available, available))
        window.compute_layout(taken.layout, available, app);
      break;
    default:
      fatal("cannot measure after painting");
  }
  taken.tag = ElementDrawPhase::LayoutComputed;
  taken.available = available;
  LayoutId layout = taken.layout;
  pass.store(std::move(taken));
  return window.layout_bounds(layout).size;
}

void DrawableBase::prepaint(Window& window, App& app) {
  Pass pass(*this);
  Phase& taken = pass.taken();
  if (taken.tag != ElementDrawPhase::RequestLayout && taken.tag != ElementDrawPhase::LayoutComputed)
    fatal("must call request_layout before prepaint");
  IdBracket id(window);
  if (std::optional<ElementId> own = hook_id()) id.push(std::move(*own));
  Bounds<Pixels> bounds = window.layout_bounds(taken.layout);
  const GlobalElementId* global_id = taken.global_id ? &*taken.global_id : nullptr;

  // The accessibility node: tested in this order so that frames without the tree and elements
  // without a role cost no hashing.
  A11yBracket a11y;
  if (window.is_a11y_building() && global_id) {
    if (std::optional<A11yRole> role = hook_a11y_role()) {
      accessibility::NodeId node_id = global_id->accessibility_node_id();
      A11yNode node(*role);
      node.bounds = accessibility::Rect::from_bounds(bounds, window.scale_factor());
      hook_write_a11y_info(node);
      // The builder records the bounds only for a node it takes: a refused duplicate must not
      // move an assistive click on the kept node to the discarded element.
      A11yNodeBuilder& builder = window.a11y().builder();
      if (builder.push_element(node_id, std::move(node), bounds)) a11y.opened(builder, node_id);
    }
  }

  DispatchBracket dispatch(window);
  hook_prepaint(global_id, taken.inspector_id ? &*taken.inspector_id : nullptr, bounds, window, app);
  dispatch.close();
  if (A11yNodeBuilder* builder = a11y.builder()) {
    A11ySubtreeBuilder children(*builder, a11y.id());  // after the real children
    hook_a11y_synthetic_children(children);
    a11y.close();
  }
  id.close();

  Phase next;
  next.tag = ElementDrawPhase::Prepaint;
  next.dispatch_node = dispatch.node();
  next.bounds = bounds;
  next.global_id = std::move(taken.global_id);
  next.inspector_id = std::move(taken.inspector_id);
  pass.store(std::move(next));
}

void DrawableBase::run_paint(Window& window, App& app) {
  Pass pass(*this);
  Phase& taken = pass.taken();
  if (taken.tag != ElementDrawPhase::Prepaint) fatal("must call prepaint before paint");
  IdBracket id(window);
  if (std::optional<ElementId> own = hook_id()) id.push(std::move(*own));
  window.next_frame_dispatch_tree().set_active_node(taken.dispatch_node);
  hook_paint(taken.global_id ? &*taken.global_id : nullptr, taken.inspector_id ? &*taken.inspector_id : nullptr,
             taken.bounds, window, app);
  id.close();
  Phase painted;
  painted.tag = ElementDrawPhase::Painted;
  pass.store(std::move(painted));  // the ids go with `taken`
}

void DrawableBase::paint(Window& window, App& app) {
  run_paint(window, app);
  hook_drop_states();
}

}  // namespace zoda::element::drawable
