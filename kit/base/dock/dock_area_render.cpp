/*
 * Builds the element tree of the dock area from the layout trees and the entities that `reconcile`
 * has cached. `DockArea::render` puts the left dock, a centre column and the right dock in a row,
 * and `render_node` descends through the splits to the tab groups. The skin supplies the frames
 * and the dock decoration, while sizes, clipping and flex behaviour are set here. Groups and split
 * states are only looked up, so a layout change must be reconciled before it can be drawn in full.
 */
#include <limits>
#include <utility>

#include "kit/base/dock/dock_area.h"
#include "kit/base/element_ext.h"
#include "kit/base/resizable/panel.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/window/window.h"

namespace dedo_rive::dock::dock_area {

namespace {

void fill(zoda::StyleRefinement& s) {
  s.size.width = zoda::Length::fraction(1.0f);
  s.size.height = zoda::Length::fraction(1.0f);
}
void hide_overflow(zoda::StyleRefinement& s) {
  s.overflow.x = zoda::style::Overflow::Hidden;
  s.overflow.y = zoda::style::Overflow::Hidden;
}
// Takes the room its siblings leave. The zero basis keeps the size of the content out of that
// share.
void flex_1(zoda::StyleRefinement& s) {
  s.flex_grow = 1.0f;
  s.flex_shrink = 1.0f;
  s.flex_basis = zoda::Length(zoda::px(0));
}
// A tab group drawn as a cached view: it draws afresh only when it, or a panel in it, changed.
AnyElement group_view(const zoda::Entity<TabGroup>& group) {
  zoda::StyleRefinement style;
  fill(style);
  return zoda::element::into_any_element(zoda::AnyView(group).cached(std::move(style)));
}

// Keeps its own size, neither growing into free room nor giving way when room is short.
void flex_none(zoda::StyleRefinement& s) {
  s.flex_grow = 0.0f;
  s.flex_shrink = 0.0f;
  s.flex_basis = zoda::Length::auto_();
}

// What makes a split's child rigid, shared by every such panel of the thread.
const zoda::Rc<const zoda::StyleRefinement>& rigid_panel() {
  static thread_local const zoda::Rc<const zoda::StyleRefinement> rigid = [] {
    zoda::StyleRefinement s;
    flex_none(s);
    return zoda::make_rc<const zoda::StyleRefinement>(std::move(s));
  }();
  return rigid;
}

}  // namespace

StatefulDiv DockAreaRenderer::frame(Window&, App&) { return zoda::div().id("dock-area"); }

// The node id is part of the element id, so nested split frames stay distinct.
StatefulDiv DockAreaRenderer::split_frame(NodeId node, layout::Axis, Window&, App&) {
  return zoda::div().id(zoda::ElementId::named_integer("dock-split-frame", static_cast<uint64_t>(node)));
}

StatefulDiv DockAreaRenderer::center_frame(Window&, App&) { return zoda::div().id("dock-area-center"); }

// An empty result means this class supplies no handle of its own; a skin overrides it to draw one.
std::optional<AnyElement> DockAreaRenderer::render_split_handle(resizable::Axis, resizable::HandlePlacement,
                                                                resizable::HandleState, Window&, App&) {
  return std::nullopt;
}

AnyElement DockAreaRenderer::render_dock(const DockContext&, AnyElement content, Window&, App&) { return content; }

// With an empty result, `RegistryPanelBuilder` falls back to its own placeholder panel.
std::optional<PanelHandle> DockAreaRenderer::build_placeholder(const PanelState&, Window&, App&) {
  return std::nullopt;
}

// Hands out a new renderer on each call; `reconcile` asks for one per newly created group.
std::shared_ptr<tab_group::TabGroupRenderer> BareDockArea::tab_group_renderer(Window&, App&) {
  return std::make_shared<tab_group::BareTabGroup>();
}

AnyElement DockArea::render(Window& window, Context<DockArea>& cx) {
  App& app = cx.app();
  // Holding a copy keeps the skin alive for the whole call, even if `renderer` is replaced
  // meanwhile.
  const std::shared_ptr<DockAreaRenderer> skin = renderer;
  StatefulDiv root = skin->frame(window, app);
  {
    zoda::StyleRefinement& s = root.style();
    s.position = zoda::style::Position::Relative;
    fill(s);
    hide_overflow(s);
    s.display = zoda::style::Display::Flex;
    s.flex_direction = zoda::style::FlexDirection::Row;
  }
  // Records the area's bounds for dock drags; a layout change is no reason to draw again.
  root.children_list().push_back(element_ext::prepaint_probe(
      [weak = weak_this](Bounds<Pixels> measured, Window&, App& inner) {
        (void)weak.update(inner, [&](DockArea& area, Context<DockArea>&) { area.bounds = measured; });
      }));
  // The builders change the element in place.
  (void)std::move(root).track_focus(focus_handle);

  // A zoomed group takes the whole frame, and neither docks nor centre are built. If it has no
  // cached entity, the normal layout is drawn.
  if (zoomed) {
    if (auto found = tab_groups.find(*zoomed); found != tab_groups.end()) {
      root.children_list().push_back(group_view(found->second.entity));
      return zoda::element::into_any_element(std::move(root));
    }
  }
  // The order of the pushes is the order on screen: left, centre, right. The bottom dock goes
  // inside the centre column, so it spans the width between the side docks and not the full area.
  if (std::optional<AnyElement> left = render_dock(DockPlacement::Left, window, app))
    root.children_list().push_back(std::move(*left));
  StatefulDiv column = skin->center_frame(window, app);
  {
    zoda::StyleRefinement& s = column.style();
    s.display = zoda::style::Display::Flex;
    flex_1(s);
    s.flex_direction = zoda::style::FlexDirection::Column;
    hide_overflow(s);
  }
  column.children_list().push_back(render_node(center.root, window, app));
  if (std::optional<AnyElement> bottom = render_dock(DockPlacement::Bottom, window, app))
    column.children_list().push_back(std::move(*bottom));
  root.children_list().push_back(zoda::element::into_any_element(std::move(column)));
  if (std::optional<AnyElement> right = render_dock(DockPlacement::Right, window, app))
    root.children_list().push_back(std::move(*right));
  return zoda::element::into_any_element(std::move(root));
}

// Returns nothing if there is no such dock, but an empty div if the dock exists and has no extent.
std::optional<AnyElement> DockArea::render_dock(DockPlacement placement, Window& window, App& app) {
  auto found = docks.find(placement);
  if (found == docks.end() || placement == DockPlacement::Center) return std::nullopt;
  const DockRegion& region = found->second;

  DockContext context;
  // While a resize is under way `drag_size` wins, so the dock follows the pointer before `size` is
  // changed.
  context.size = region.drag_size.value_or(region.size);
  context.placement = placement;
  context.open = region.open;
  context.collapsible = region.collapsible;
  context.callbacks = dock_callbacks(placement);

  // An open dock of size 240 gets 240. Closed, a side dock gets 0 and so ends as an empty div
  // below, while the bottom dock keeps `kClosedBottomDockSize` and is still drawn.
  const float extent =
      region.open ? context.size : (placement == DockPlacement::Bottom ? kClosedBottomDockSize : 0.0f);
  if (!(zoda::geometry::total_order_key(extent) > zoda::geometry::total_order_key(0.0f)))
    return zoda::element::into_any_element(zoda::div());

  AnyElement content = render_node(region.tree.root, window, app);
  const std::shared_ptr<DockAreaRenderer> skin = renderer;
  AnyElement drawn = skin->render_dock(context, std::move(content), window, app);
  // The wrapper, not the skin, fixes the extent and clips, so whatever the skin returns cannot
  // widen the dock.
  zoda::Div wrapper = zoda::div();
  zoda::StyleRefinement& s = wrapper.style();
  s.display = zoda::style::Display::Flex;
  // Keeps the dock at its extent; the centre column is the part that gives way.
  flex_none(s);
  s.position = zoda::style::Position::Relative;
  hide_overflow(s);
  if (placement == DockPlacement::Bottom) {
    s.size.width = zoda::Length::fraction(1.0f);
    s.size.height = zoda::Length(zoda::px(extent));
  } else {
    s.flex_direction = zoda::style::FlexDirection::Row;
    s.size.width = zoda::Length(zoda::px(extent));
    s.size.height = zoda::Length::fraction(1.0f);
  }
  wrapper.children_list().push_back(std::move(drawn));
  return zoda::element::into_any_element(std::move(wrapper));
}

// Made once per placement and then reused on every draw. The closures hold just a weak handle and
// the placement, so there is nothing in them that goes stale. The handle must be weak: the area
// stores these callbacks itself, and a strong one would keep it alive through its own member.
const DockContext::Callbacks& DockArea::dock_callbacks(DockPlacement placement) {
  std::optional<DockContext::Callbacks>& made = dock_callbacks_[static_cast<size_t>(placement) % 4];
  if (made) return *made;
  const zoda::WeakEntity<DockArea> weak = weak_this;
  DockContext::Callbacks callbacks;
  callbacks.toggle = zoda::make_rc<zoda::Callback<void(Window&, App&)>>([weak, placement](Window& w, App& a) {
    (void)weak.update(a, [&](DockArea& area, Context<DockArea>& cx) { area.toggle_dock(placement, w, cx); });
  });
  callbacks.resize = zoda::make_rc<zoda::Callback<void(zoda::Point<Pixels>, Window&, App&)>>(
      [weak, placement](zoda::Point<Pixels> pointer, Window& w, App& a) {
        (void)weak.update(a, [&](DockArea& area, Context<DockArea>& cx) { area.resize_dock(placement, pointer, w, cx); });
      });
  callbacks.finish_resize = zoda::make_rc<zoda::Callback<void(Window&, App&)>>([weak, placement](Window& w, App& a) {
    (void)weak.update(a, [&](DockArea& area, Context<DockArea>& cx) { area.finish_dock_resize(placement, w, cx); });
  });
  return made.emplace(std::move(callbacks));
}

// The renderer is wrapped once and rebuilt only when the skin changes. Comparing raw addresses is
// enough, because the closure shares ownership of the old skin: its address cannot be reused by a
// new one while the closure is still stored.
const resizable::HandleRenderer& DockArea::split_handle_renderer() {
  if (!split_handles_ || split_handles_skin_ != renderer.get()) {
    split_handles_skin_ = renderer.get();
    split_handles_ = zoda::make_rc<resizable::HandleRendererFn>(
        [skin = renderer](resizable::Axis axis, resizable::HandlePlacement placement, resizable::HandleState state,
                          Window& w, App& a) { return skin->render_split_handle(axis, placement, state, w, a); });
  }
  return *split_handles_;
}

AnyElement DockArea::render_node(const PaneNode& node, Window& window, App& app) {
  return render_visible_node(node, window, app).first;
}

// Returns the element together with whether anything in it is visible. A tab group answers for
// itself, and a split is visible if at least one child is, so a split with only hidden groups is
// hidden by its parent in turn.
std::pair<AnyElement, bool> DockArea::render_visible_node(const PaneNode& node, Window& window, App& app) {
  if (node.as_tabs()) {
    const bool visible = is_node_visible(node, app);
    if (auto found = tab_groups.find(node.id); found != tab_groups.end())
      return {group_view(found->second.entity), visible};
    return {zoda::element::into_any_element(zoda::element::Empty{}), visible};
  }
  const layout::Split& split = *node.as_split();
  const uint64_t raw = static_cast<uint64_t>(node.id);
  resizable::ResizablePanelGroup group(zoda::ElementId::named_integer("dock-split", raw));
  group.axis = split.axis == layout::Axis::Horizontal ? resizable::Axis::Horizontal : resizable::Axis::Vertical;

  // Children and sizes are read by the same index, so the shorter list sets the limit.
  const size_t count = std::min(split.children.size(), split.sizes.size());
  std::vector<resizable::ResizablePanel> children(count);
  std::optional<size_t> last_visible;
  // Needs a pass of its own: the styling below depends on which visible child comes last, and that
  // is known only after all have been visited.
  for (size_t i = 0; i < count; ++i) {
    auto [content, visible] = render_visible_node(split.children[i], window, app);
    children[i].visible = visible;
    if (!visible) continue;  // a hidden panel draws none of its content
    children[i].children.push_back(std::move(content));
    last_visible = i;
  }
  for (size_t i = 0; i < count; ++i) {
    resizable::ResizablePanel& panel = children[i];
    panel.size_range = resizable::SizeRange{kMinDockSize, std::numeric_limits<float>::max()};
    // Its one child is a split frame or a tab group's view, each with an id unique in the area.
    panel.scopes_ids = false;
    // The last visible child stays flexible so that it can take up leftover room. With sizes 200
    // and 300, both visible, the first is rigid at 200 and the second starts at 300 but may
    // stretch. If the second is hidden, the first becomes the flexible one.
    if (const std::optional<float>& fixed = split.sizes[i]) {
      panel.initial_size = *fixed;
      if (last_visible != i) panel.style = rigid_panel();
    }
  }
  group.panels = std::move(children);
  // The group shares the state that `reconcile` subscribed to, which is how a drag on a handle
  // reaches `on_split_resized`.
  if (auto found = splits.find(node.id); found != splits.end()) group.state = found->second.state;
  group.handle_renderer = split_handle_renderer();

  const std::shared_ptr<DockAreaRenderer> skin = renderer;
  StatefulDiv frame = skin->split_frame(node.id, split.axis, window, app);
  // Set after the skin has made the frame, so these values replace the skin's own for the same
  // properties.
  zoda::StyleRefinement& s = frame.style();
  fill(s);
  flex_1(s);
  // Lets the frame shrink below the height of its content, which a flex item does not do by
  // default.
  s.min_size.height = zoda::Length(zoda::px(0));
  hide_overflow(s);
  frame.children_list().push_back(std::move(group).render(window, app));
  return {zoda::element::into_any_element(std::move(frame)), last_visible.has_value()};
}

}  // namespace dedo_rive::dock::dock_area
