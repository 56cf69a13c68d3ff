#include "kit/base/resizable/group_element_internal.h"

#include "zoda/app/app.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"
#include "zoda/window/window_handles.h"

namespace dedo_rive::resizable::detail {

void drag_handle_to(ResizableState& state, zoda::Point<Pixels> position, Context<ResizableState>& cx) {
  // Panels may have come or gone since the frame was painted: the handle is the one the state
  // holds now, and one without a panel after it ends the drag quietly.
  if (state.end_orphaned_drag() || !state.resizing) return;
  const size_t handle = *state.resizing;
  const float origin = coordinate_along(state.axis, state.panels[handle].bounds.origin);
  state.resize_panel_at_handle(handle, coordinate_along(state.axis, position) - origin, cx);
}

bool release_handle(ResizableState& state, Context<ResizableState>& cx) {
  if (!state.resizing) return false;
  state.resizing.reset();
  cx.emit(ResizablePanelEvent{});
  return true;
}

namespace {

// The container's style: a flex row or column filling its parent. The same two serve every group
// of the thread without a cross size.
const zoda::style::Style& container_style(Axis axis) {
  return style_per_axis(axis, [](Axis along) {
    zoda::StyleRefinement r;
    r.display = zoda::style::Display::Flex;
    r.flex_direction = along == Axis::Horizontal ? zoda::style::FlexDirection::Row : zoda::style::FlexDirection::Column;
    r.size.width = zoda::Length::fraction(1.0f);
    r.size.height = zoda::Length::fraction(1.0f);
    return r;
  });
}

}  // namespace

std::pair<zoda::LayoutId, ResizeGroupContainer::RequestLayoutState> ResizeGroupContainer::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  RequestLayoutState children;
  children.reserve(panels_.size());
  for (Panel& panel : panels_) children.push_back(panel.element.request_layout(window, app));
  const zoda::style::Style& shared = container_style(axis_);
  if (!cross_size_) return {window.request_layout(shared, children, app), std::move(children)};
  zoda::style::Style style = shared;
  // The cross size fixes the height of a row, the width of a column.
  (axis_ == Axis::Horizontal ? style.size.height : style.size.width) = zoda::Length(zoda::px(*cross_size_));
  return {window.request_layout(style, children, app), std::move(children)};
}

zoda::element::NoState ResizeGroupContainer::prepaint(const zoda::GlobalElementId*,
                                                      const zoda::inspector::InspectorElementId*,
                                                      Bounds<Pixels> bounds, RequestLayoutState& children,
                                                      Window& window, App& app) {
  for (Panel& panel : panels_) (void)panel.element.prepaint(window, app);
  zoda::SmallVec<Bounds<Pixels>, 4> placed;
  placed.reserve(panels_.size());
  for (zoda::LayoutId child : children) placed.push_back(window.layout_bounds(child));

  // Most frames lay the panels and the container out as before: a read is cheaper than an update.
  const ResizableState& held = state_.read(app);
  bool panels_held = true;
  for (size_t i = 0; i < panels_.size() && panels_held; ++i)
    if (panels_[i].shown) panels_held = held.holds_panel_layout(i, placed[i], *panels_[i].shown);
  if (panels_held && held.bounds == bounds) return {};

  const zoda::WeakEntity<ResizableState> weak = state_.downgrade();
  const bool resized = state_.update(app, [&](ResizableState& st, Context<ResizableState>& cx) {
    for (size_t i = 0; i < panels_.size(); ++i)
      if (panels_[i].shown) (void)st.record_panel_layout(i, placed[i], *panels_[i].shown);
    const float before = st.container_length();
    st.bounds = bounds;
    if (st.container_length() == before) return false;
    st.adjust_to_container_size(cx);
    return true;
  });
  // Notified at the end of the update, so that the next frame lays out the refitted sizes.
  if (resized)
    window.defer(app, [weak](Window&, App& inner) {
      (void)weak.update(inner, [](ResizableState&, Context<ResizableState>& cx) { cx.notify(); });
    });
  return {};
}

void ResizeGroupContainer::paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                 Bounds<Pixels>, RequestLayoutState&, PrepaintState&, Window& window, App& app) {
  for (Panel& panel : panels_) panel.element.paint(window, app);
  // Registered in every frame, not only while a drag runs: a press and the moves and release after
  // it can all arrive before the next frame is drawn, and they must find these listeners then.
  window.on_mouse_event<zoda::MouseMoveEvent>([weak = state_.downgrade()](const zoda::MouseMoveEvent& event,
                                                                         zoda::DispatchPhase phase, Window&,
                                                                         App& inner) {
    if (phase != zoda::DispatchPhase::Bubble) return;
    (void)weak.update(inner, [&](ResizableState& st, Context<ResizableState>& cx) {
      drag_handle_to(st, event.position, cx);
    });
  });
  window.on_mouse_event<zoda::MouseUpEvent>([weak = state_.downgrade(), on_resize = on_resize_](
                                                const zoda::MouseUpEvent&, zoda::DispatchPhase phase, Window& w,
                                                App& inner) {
    if (phase != zoda::DispatchPhase::Bubble) return;
    std::optional<zoda::Entity<ResizableState>> state = weak.upgrade();
    if (!state) return;
    const bool ended =
        state->update(inner, [](ResizableState& st, Context<ResizableState>& cx) { return release_handle(st, cx); });
    if (ended) (*on_resize)(*state, w, inner);
  });
}

std::pair<zoda::LayoutId, ResizablePanelBox::RequestLayoutState> ResizablePanelBox::request_layout(
    const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Window& window, App& app) {
  RequestLayoutState children;
  children.reserve(children_.size());
  for (AnyElement& child : children_) children.push_back(child.request_layout(window, app));
  // The panel's styles in the order a div applies them: a flex container growing into its slot,
  // within its range along the axis, then its size.
  static thread_local const zoda::style::Style base = [] {
    zoda::StyleRefinement r;
    r.display = zoda::style::Display::Flex;
    r.flex_grow = 1.0f;
    r.size.width = zoda::Length::fraction(1.0f);
    r.size.height = zoda::Length::fraction(1.0f);
    r.position = zoda::style::Position::Relative;
    zoda::style::Style style;
    style.refine(r);
    return style;
  }();
  zoda::style::Style style = base;
  const bool horizontal = axis_ == Axis::Horizontal;
  (horizontal ? style.min_size.width : style.min_size.height) = zoda::Length(zoda::px(range_.min));
  (horizontal ? style.max_size.width : style.max_size.height) = zoda::Length(zoda::px(range_.effective_max()));
  if (!initial_size_) {
    style.flex_shrink = 1.0f;
  } else {
    style.flex_basis = zoda::Length(zoda::px(*initial_size_));
    if (*initial_size_ != 0.0f && !stored_) {
      style.flex_grow = 0.0f;
      style.flex_shrink = 0.0f;
    }
  }
  if (stored_) style.flex_basis = zoda::Length(zoda::px(range_.clamp(*stored_)));
  return {window.request_layout(style, children, app), std::move(children)};
}

zoda::element::NoState ResizablePanelElement::prepaint(const zoda::GlobalElementId*,
                                                       const zoda::inspector::InspectorElementId*,
                                                       Bounds<Pixels> bounds, RequestLayoutState&, Window& window,
                                                       App& app) {
  (void)panel_.prepaint(window, app);
  // Most frames lay the panel out as before: a read is cheaper than an update.
  if (state_.read(app).holds_panel_layout(index_, bounds, range_)) return {};
  state_.update(app, [&](ResizableState& st, Context<ResizableState>&) {
    (void)st.record_panel_layout(index_, bounds, range_);
  });
  return {};
}

}  // namespace dedo_rive::resizable::detail
