/*
 * Turns the panel and group builders into the elements of one frame. A group finds its state,
 * brings the state's axis and panel count into step with its own, and only then renders the
 * panels, each of which looks up its held length by index. The container around them records their
 * layout and listens for drags, while a panel rendered on its own reads the state itself and gets
 * a recording wrapper. A press on a handle only stores the handle's index in the state; the
 * container's mouse listeners pick it up from there.
 */
#include "kit/base/resizable/panel.h"

#include "kit/base/resizable/group_element_internal.h"
#include "zoda/app/app.h"
#include "zoda/base/error.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"
#include "zoda/window/window_handles.h"

namespace dedo_rive::resizable {

namespace {

using zoda::px;

void set_along(zoda::style::SizeRefinement<zoda::Length>& size, Axis axis, zoda::Length length) {
  (axis == Axis::Horizontal ? size.width : size.height) = length;
}

}  // namespace

AnyElement ResizablePanel::render(Window& window, App& app) && {
  // A hidden panel ends as an empty placeholder, so the null state does no harm; a visible panel
  // without a state is fatal in `render_held`.
  if (!visible || !state) return std::move(*this).render_held(nullptr, window, app);
  // Copied out before `render_held` consumes the panel, as the wrapper below still needs them.
  const size_t index = ix;
  const SizeRange range = size_range;
  zoda::Entity<ResizableState> entity = *state;
  AnyElement element = std::move(*this).render_held(&entity.read(app), window, app);
  // Records the panel's laid-out bounds after its prepaint.
  return zoda::element::into_any_element(
      detail::ResizablePanelElement(std::move(element), std::move(entity), index, range));
}

AnyElement ResizablePanel::render_held(const ResizableState* held, Window&, App&) && {
  // The placeholder drops the children and the handle but still fills a slot, so the layout nodes
  // of the later panels keep matching their indices.
  if (!visible)
    return zoda::element::into_any_element(zoda::div().id(zoda::ElementId::named_integer("resizable-panel", ix)));
  if (!state || !held) zoda::fatal("a resizable panel is rendered without its group's state");
  if (ix >= held->panels.size()) zoda::fatal("a resizable panel's index is past its group's panels");
  const std::optional<float> stored = held->panels[ix].size;

  const size_t index = ix;
  zoda::SmallVec<AnyElement, 2> content;
  for (AnyElement& child : children) content.push_back(std::move(child));
  // Each boundary's handle belongs to the panel after it: of three panels, the second carries
  // handle 0 and the third handle 1. Coming last, it is painted after the children.
  if (index > 0) content.push_back(handle_element(index - 1));
  std::optional<ElementId> own;
  if (scopes_ids) own = zoda::ElementId::named_integer("resizable-panel", index);
  // Without a style of its own the panel paints nothing and listens to nothing: its box alone.
  if (!style)
    return zoda::element::into_any_element(
        detail::ResizablePanelBox(std::move(own), axis, size_range, initial_size, stored, std::move(content)));

  // These steps repeat the sizing in `ResizablePanelBox::request_layout`; change both together, or
  // a panel would change its size by merely being given a style.
  zoda::Div panel = zoda::div();
  zoda::StyleRefinement& s = panel.style();
  s.display = zoda::style::Display::Flex;
  s.flex_grow = 1.0f;
  s.size.width = zoda::Length::fraction(1.0f);
  s.size.height = zoda::Length::fraction(1.0f);
  s.position = zoda::style::Position::Relative;
  // Refined before the range and the basis are set, so the caller's style can't override either of
  // them.
  if (style) s.refine(*style);
  set_along(s.min_size, axis, px(size_range.min));
  set_along(s.max_size, axis, px(size_range.effective_max()));
  if (!initial_size) {
    s.flex_shrink = 1.0f;
  } else {
    s.flex_basis = zoda::Length(px(*initial_size));
    // Until a length is stored, a nonzero initial size is held exactly: 200 gives 200 px, neither
    // grown nor shrunk. An initial size of zero stays free to grow into the room.
    if (*initial_size != 0.0f && !stored) {
      s.flex_grow = 0.0f;
      s.flex_shrink = 0.0f;
    }
  }
  // The stored length beats the initial one but still obeys the range: 50 stored with a minimum of
  // 100 gives a basis of 100.
  if (stored) s.flex_basis = zoda::Length(px(size_range.clamp(*stored)));

  for (AnyElement& child : content) panel.children_list().push_back(std::move(child));
  return own ? zoda::element::into_any_element(std::move(panel).id(std::move(*own)))
             : zoda::element::into_any_element(std::move(panel));
}

AnyElement ResizablePanel::handle_element(size_t handle) const {
  // The callback holds the state weakly, so a handle doesn't keep alive a state whose owner has
  // dropped it.
  HandleDragStart start = [weak = state->downgrade(), handle](const DragPanel&, zoda::Point<Pixels>, Window&,
                                                               App& inner) {
    // The press is the handle's: nothing beneath it should start a drag or a selection.
    inner.stop_propagation();
    (void)weak.update(inner, [handle](ResizableState& st, Context<ResizableState>&) { st.resizing = handle; });
    return zoda::AnyView(inner.new_entity<DragPanel>([](Context<DragPanel>&) { return DragPanel{}; }));
  };
  return zoda::element::into_any_element(ResizeHandle(zoda::ElementId::named_integer("resizable-handle", handle), axis)
                                             .placement(HandlePlacement::Center)
                                             .handle_renderer(handle_renderer)
                                             .on_drag(std::move(start)));
}

OnResize ResizablePanelGroup::no_resize_callback() {
  static thread_local const OnResize none =
      zoda::make_rc<OnResizeFn>([](const zoda::Entity<ResizableState>&, Window&, App&) {});
  return none;
}

AnyElement ResizablePanelGroup::render(Window& window, App& app) && {
  zoda::Entity<ResizableState> entity =
      state ? *state
            : window.use_keyed_state<ResizableState>(id, app, [](Window&, Context<ResizableState>&) {
                return ResizableState{};
              });

  const Axis group_axis = axis;
  const size_t count = panels.size();
  // Most frames change neither: a read is cheaper than an update. The panels take what they need
  // of the state from this read; rendering them changes none.
  const ResizableState* synced = &entity.read(app);
  // Must come before the panels are rendered: `render_held` is fatal for an index the state has no
  // record of.
  if (synced->axis != group_axis || synced->panels.size() != count) {
    entity.update(app, [&](ResizableState& st, Context<ResizableState>& cx) {
      st.sync_panels_count(group_axis, count, cx);
    });
    synced = &entity.read(app);
  }

  zoda::SmallVec<detail::ResizeGroupContainer::Panel, 4> rendered;
  rendered.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    ResizablePanel& panel = panels[i];
    panel.ix = i;
    panel.axis = group_axis;
    panel.state = entity;
    // The group's renderer replaces a panel's own; without one the panel's stays.
    if (handle_renderer) panel.handle_renderer = handle_renderer;
    // Read before the move below. A hidden panel passes no range, so the container skips it when
    // recording and its last bounds and length survive in the state.
    const std::optional<SizeRange> shown = panel.visible ? std::optional<SizeRange>(panel.size_range) : std::nullopt;
    rendered.push_back({std::move(panel).render_held(synced, window, app), shown});
  }
  // The container measures itself and the panels, and listens for handle drags over them.
  return zoda::element::into_any_element(detail::ResizeGroupContainer(std::move(id), group_axis, size,
                                                                      std::move(rendered), std::move(entity),
                                                                      on_resize_));
}

}  // namespace dedo_rive::resizable
