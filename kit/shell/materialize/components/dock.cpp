/*
 * Connects a script's dock chrome to the kit's dock area. `dock_area` finds the area, clears the
 * contexts of the last frame, files the chrome handlers and hands back the area's view.
 * `with_commands` turns the commands recorded on a chrome node into listeners that share the
 * area's `DockContexts`; click, drop and resize listeners look up their group or dock when the
 * event arrives, while a tab's drag payload is taken when the listener is attached. `dock_content`
 * places the one element that `take_dock_content` hands over.
 */
#include "kit/shell/materialize/components/dock.h"

#include <optional>
#include <variant>

#include "kit/base/dock/dock_area.h"
#include "kit/shell/dock/script_dock.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/interactivity.h"
#include "zoda/view.h"

namespace rizi_vivuz::materialize::components::dock {

namespace {

using dedo_rive::dock::DragPanel;
using Contexts = zoda::Rc<rizi_vivuz::dock::DockContexts>;

// What a dock edge drag carries: which dock's edge follows the pointer.
struct ResizingDock {
  // Every edge drag has this same payload type, so the placement is what tells the edges apart in
  // the move and drop listeners.
  DockPlacement placement = DockPlacement::Left;
};

// Drawn under the pointer while a tab or an edge is dragged: the group's drop indicator and the
// dock's own edge show where it goes.
struct DragGhost {
  zoda::AnyElement render(zoda::Window&, zoda::Context<DragGhost>&) { return zoda::element::into_any_element(zoda::div()); }
};

// A drag callback has to return a view, so each drag gets a new entity that renders an empty div.
zoda::AnyView ghost(zoda::App& app) {
  return zoda::AnyView(app.new_entity<DragGhost>([](zoda::Context<DragGhost>&) { return DragGhost{}; }));
}

// A click that acts on the group or dock as drawn last; one drawn no more is left alone.
zoda::element::interactivity::ClickCallback click_command(const Contexts& contexts, const DockCommand& command) {
  // The captured contexts are shared and the command is copied, so the closure outlives the node
  // it was recorded on. The lookups wait until the click because the layout may have changed since
  // the element was built.
  return [contexts, command](const zoda::ClickEvent&, zoda::Window& window, zoda::App& app) {
    using K = DockCommand::Kind;
    // Handled before the group lookup, since this command names a dock by placement and needs no
    // group.
    if (command.kind == K::ToggleDock) {
      if (auto dock = contexts->dock(command.placement)) dock->toggle(window, app);
      return;
    }
    std::optional<rizi_vivuz::dock::TabGroupContext> group = contexts->tab_group(command.group);
    if (!group) return;
    switch (command.kind) {
      // Here the index is a position in the group, and a command without one selects the first
      // tab, 0.
      case K::SelectTab: group->select_tab(size_t(command.index.value_or(0)), window, app); break;
      case K::ClosePanel:
        // Here the index is a panel's id, not its position: 7 closes the panel whose id is 7,
        // wherever its tab stands.
        group->close(dedo_rive::dock::PanelId{command.index.value_or(0)}, window, app);
        break;
      case K::ToggleZoom: group->toggle_zoom(window, app); break;
      default: break;
    }
  };
}

void drag_tab(zoda::element::Stateful<zoda::Div>& element, const Contexts& contexts, const DockCommand& command) {
  const uint64_t index = command.index.value_or(0);
  // Unlike a click, a drag needs its payload now, because `on_drag` takes the value up front. A
  // missing group and an index that yields no panel both end in the warning below, and the element
  // stays undraggable.
  std::optional<rizi_vivuz::dock::TabGroupContext> group = contexts->tab_group(command.group);
  std::optional<DragPanel> drag = group ? group->drag_panel(size_t(index)) : std::nullopt;
  if (!drag) {
    warn(TARGET, "drag_tab(group, {}) names no panel in group {}; the tab bar is being drawn from a layout that has "
                 "already changed", index, command.group);
    return;
  }
  // The tab's own bounds size the ghost the group places while the tab is over it.
  BoundsCell cell = zoda::make_rc<std::optional<Bounds>>();
  element.children_list().emplace_back(bounds_probe(cell));
  // The payload arrives const, so the offset and size are written through the pointers it holds.
  // The cell is shared with the bounds probe; while it is still empty the tab size is left as it
  // was.
  element.interactivity().on_drag(*drag, [cell](const DragPanel& d, zoda::Point<zoda::Pixels> offset, zoda::Window&,
                                                zoda::App& app) {
    *d.grab_offset = offset;
    if (*cell) *d.tab_size = (*cell)->size;
    return ghost(app);
  });
}

void drop_tab(zoda::element::Stateful<zoda::Div>& element, const Contexts& contexts, const DockCommand& command) {
  element.interactivity().on_drop<DragPanel>([contexts, command](const DragPanel& drag, zoda::Window& window,
                                                                 zoda::App& app) {
    // A group that is gone makes the drop do nothing. Without an index the group receives nullopt
    // and chooses the place itself; index 0 is passed on as a real position, so the two must not
    // be merged.
    if (auto group = contexts->tab_group(command.group))
      group->drop_panel(drag, command.index ? std::optional<size_t>(size_t(*command.index)) : std::nullopt, true,
                        window, app);
  });
}

// Attaches three listeners that work as one: the first starts the drag with its placement, the
// second resizes the dock as the pointer moves, and the third ends the resize on release.
void resize_dock(zoda::element::Stateful<zoda::Div>& element, const Contexts& contexts, const DockCommand& command) {
  const DockPlacement placement = command.placement;
  zoda::Interactivity& record = element.interactivity();
  record.on_drag(ResizingDock{placement}, [](const ResizingDock&, zoda::Point<zoda::Pixels>, zoda::Window&,
                                             zoda::App& app) { return ghost(app); });
  record.on_drag_move<ResizingDock>([contexts, placement](
                                        const zoda::element::interactivity::DragMoveEvent<ResizingDock>& event,
                                        zoda::Window& window, zoda::App& app) {
    // The listener is chosen by payload type, so a drag of another edge can arrive here too. With
    // a Left drag, the listener of the Right edge returns at this test and leaves its dock alone.
    if (event.dragged_value.placement != placement) return;
    if (auto dock = contexts->dock(placement)) dock->resize_to(event.event.position, window, app);
  });
  // The edge follows the pointer, so the release lands on it: the dock's size is then settled.
  record.on_drop<ResizingDock>([contexts, placement](const ResizingDock& drag, zoda::Window& window, zoda::App& app) {
    if (drag.placement != placement) return;
    if (auto dock = contexts->dock(placement)) dock->finish_resize(window, app);
  });
}

}  // namespace

// The element is taken by value, changed in place and returned, so a caller has to go on with the
// result. Commands are attached in the order they were recorded.
zoda::element::Stateful<zoda::Div> with_commands(zoda::element::Stateful<zoda::Div> element, const Behavior& behavior,
                                                 const RenderContext& cx) {
  if (behavior.dock_commands.empty()) return element;
  entities::EntityStore& store = cx.runtime()->entity_store();
  for (const DockCommand& command : behavior.dock_commands) {
    std::optional<Contexts> contexts = store.dock_contexts(command.dock, cx.drawing.asker);
    if (!contexts) {
      error(TARGET, "a dock command names dock area {}, which is no longer live", command.dock);
      continue;
    }
    switch (command.kind) {
      case DockCommand::Kind::SelectTab:
      case DockCommand::Kind::ClosePanel:
      case DockCommand::Kind::ToggleZoom:
      // These four kinds share one listener, which tests the kind again when clicked. A kind added
      // to this group needs a case in `click_command` too, or its click falls to the default and
      // does nothing.
      case DockCommand::Kind::ToggleDock: element.interactivity().on_click(click_command(*contexts, command)); break;
      case DockCommand::Kind::DragTab: drag_tab(element, *contexts, command); break;
      case DockCommand::Kind::DropTab: drop_tab(element, *contexts, command); break;
      case DockCommand::Kind::ResizeDock: resize_dock(element, *contexts, command); break;
    }
  }
  return element;
}

zoda::AnyElement dock_area(const RenderContext& cx, NodeParts& parts) {
  const Resolved& r = parts.resolved;
  warn_ignored_key(r.behavior, "dock_area");
  warn_unhonoured_a11y(r.behavior, "dock_area", {});
  if (!parts.children.empty())
    warn(TARGET, "children are dropped on a dock_area: what it draws is the panels in its layout, which are added "
                 "with add_panel(...) rather than described");
  if (r.states.any())
    warn(TARGET, "state styles are ignored on a dock_area: it has no interactive state of its own. Put them on the "
                 "chrome you draw for it, or on an element around the area");
  const auto* entity = std::get_if<spec::EntityHandle>(&parts.component.payload);
  // A payload of another type gives handle 0, which then goes through the same lookup as a real
  // one.
  const uint64_t handle = entity ? entity->handle : 0;
  entities::EntityStore& store = cx.runtime()->entity_store();
  std::optional<zoda::Entity<dedo_rive::dock::DockArea>> area = store.dock(handle, cx.drawing.asker);
  if (!area) {
    error(TARGET, "dock area handle {} is no longer live", handle);
    return zoda::element::into_any_element(zoda::div());
  }
  // Clearing has to come before the view is drawn, so that commands cannot reach groups and docks
  // left from the last layout.
  if (auto contexts = store.dock_contexts(handle, cx.drawing.asker)) (*contexts)->clear();
  // The order of the entries is fixed: tab bar, empty group, drop indicator, dock. The list is
  // replaced whole at each render, so a handler the script has dropped does not linger.
  if (auto slots = store.dock_slots(handle, cx.drawing.asker))
    (*slots)->borrow_mut()->entries = {r.behavior.tab_bar, r.behavior.empty_group, r.behavior.drop_indicator,
                                       r.behavior.dock};
  zoda::Div frame = zoda::div();
  frame.style().size.width = zoda::Length(zoda::relative(1.0f));
  frame.style().size.height = zoda::Length(zoda::relative(1.0f));
  // Refined after the full size is set, so a width or height given by the script replaces the
  // default of 100 percent.
  frame.style().refine(r.base);
  return zoda::element::into_any_element(std::move(frame).child(zoda::AnyView(std::move(*area)).into_element()));
}

zoda::AnyElement dock_content(NodeParts& parts) {
  const Resolved& r = parts.resolved;
  warn_ignored_key(r.behavior, "dock_content");
  if (!parts.children.empty())
    warn(TARGET, "children are dropped on a dock_content(): it stands in for the dock's own content, which base supplies");
  // Taking removes the content, so a second `dock_content` in the same handler gets nothing and
  // falls to the warning and an empty div.
  std::optional<zoda::AnyElement> content = rizi_vivuz::dock::take_dock_content();
  if (!content) {
    warn(TARGET, "dock_content() was used outside a dock's chrome handler, or twice inside one; the dock's content is "
                 "a single element and can only be placed once");
    return zoda::element::into_any_element(zoda::div());
  }
  zoda::Div wrapper = zoda::div();
  wrapper.style().refine(r.base);
  return zoda::element::into_any_element(std::move(wrapper).child(std::move(*content)));
}

}  // namespace rizi_vivuz::materialize::components::dock
