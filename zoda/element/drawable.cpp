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

constexpr size_t kNoDispatchNode = SIZE_MAX;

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
  // The element's own id again, as the last id of the path it made at request layout.
  void push_path(const GlobalElementId& path) {
    window_.push_element_path(path);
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

// One pass over the drawable. The phase stays where it is (its ids are read in place) but reads
// `Start` while the element's operations run; unless the pass ends with a new phase, the phase is
// reset and the typed states go with the unwinding.
class DrawableBase::Pass {
 public:
  explicit Pass(DrawableBase& drawable)
      : drawable_(drawable), taken_(std::exchange(drawable.phase_.tag, ElementDrawPhase::Start)) {}
  ~Pass() {
    if (finished_) return;
    drawable_.phase_ = Phase{};
    drawable_.hook_drop_states();
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  ElementDrawPhase taken() const { return taken_; }
  Phase& phase() { return drawable_.phase_; }
  void finish(ElementDrawPhase tag) {
    drawable_.phase_.tag = tag;
    finished_ = true;
  }

 private:
  DrawableBase& drawable_;
  ElementDrawPhase taken_;
  bool finished_ = false;
};

LayoutId DrawableBase::request_layout(Window& window, App& app) {
  Pass pass(*this);
  if (pass.taken() != ElementDrawPhase::Start) fatal("must call request_layout only once");
  Phase& phase = pass.phase();
  IdBracket id(window);
  if (std::optional<ElementId> own = hook_id()) phase.global_id = id.prepare(std::move(*own));
  if (window.has_inspector())
    if (std::optional<std::source_location> location = hook_build_location())
      phase.inspector_id = prepare_inspector_id(*location, window);
  phase.layout = hook_request_layout(phase.global_id ? &*phase.global_id : nullptr,
                                     phase.inspector_id ? &*phase.inspector_id : nullptr, window, app);
  id.close();
  pass.finish(ElementDrawPhase::RequestLayout);
  return phase.layout;
}

Size<Pixels> DrawableBase::layout_as_root(AvailableSize available, Window& window, App& app) {
  if (phase_.tag == ElementDrawPhase::Start) (void)request_layout(window, app);
  Pass pass(*this);
  Phase& phase = pass.phase();
  switch (pass.taken()) {
    case ElementDrawPhase::RequestLayout:
      window.compute_layout(phase.layout, available, app);
      break;
    case ElementDrawPhase::LayoutComputed:
      if (!same_available_space(phase.available, available)) window.compute_layout(phase.layout, available, app);
      break;
    default:
      fatal("cannot measure after painting");
  }
  phase.available = available;
  pass.finish(ElementDrawPhase::LayoutComputed);
  return window.layout_bounds(phase.layout).size;
}

void DrawableBase::prepaint(Window& window, App& app) {
  Pass pass(*this);
  if (pass.taken() != ElementDrawPhase::RequestLayout && pass.taken() != ElementDrawPhase::LayoutComputed)
    fatal("must call request_layout before prepaint");
  Phase& phase = pass.phase();
  IdBracket id(window);
  if (phase.global_id) id.push_path(*phase.global_id);
  else if (std::optional<ElementId> own = hook_id()) id.push(std::move(*own));
  Bounds<Pixels> bounds = window.layout_bounds(phase.layout);
  const GlobalElementId* global_id = phase.global_id ? &*phase.global_id : nullptr;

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

  std::optional<DispatchBracket> dispatch;
  if (opens_dispatch_node_) dispatch.emplace(window);
  hook_prepaint(global_id, phase.inspector_id ? &*phase.inspector_id : nullptr, bounds, window, app);
  if (dispatch) dispatch->close();
  if (A11yNodeBuilder* builder = a11y.builder()) {
    A11ySubtreeBuilder children(*builder, a11y.id());  // after the real children
    hook_a11y_synthetic_children(children);
    a11y.close();
  }
  id.close();

  phase.dispatch_node = dispatch ? dispatch->node() : kNoDispatchNode;
  phase.bounds = bounds;
  pass.finish(ElementDrawPhase::Prepaint);
}

void DrawableBase::run_paint(Window& window, App& app) {
  Pass pass(*this);
  if (pass.taken() != ElementDrawPhase::Prepaint) fatal("must call prepaint before paint");
  Phase& phase = pass.phase();
  IdBracket id(window);
  if (phase.global_id) id.push_path(*phase.global_id);
  else if (std::optional<ElementId> own = hook_id()) id.push(std::move(*own));
  if (phase.dispatch_node != kNoDispatchNode) window.next_frame_dispatch_tree().set_active_node(phase.dispatch_node);
  hook_paint(phase.global_id ? &*phase.global_id : nullptr, phase.inspector_id ? &*phase.inspector_id : nullptr,
             phase.bounds, window, app);
  id.close();
  phase.global_id.reset();
  phase.inspector_id.reset();
  pass.finish(ElementDrawPhase::Painted);
}

void DrawableBase::paint(Window& window, App& app) {
  run_paint(window, app);
  hook_drop_states();
}

}  // namespace zoda::element::drawable
