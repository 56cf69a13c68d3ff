#include "kit/shell/materialize/components/dock.h"

#include <optional>
#include <variant>

#include "kit/base/dock/dock_area.h"
#include "kit/shell/dock/script_dock.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/warnings.h"
#include "support/log.h"
#include "zoda/element/view_element.h"
#include "zoda/view.h"

namespace rizi_vivuz::materialize::components::dock {

// Script dock areas are not in this build: the commands are recorded and folded, and an element
// carrying them draws and takes its other handlers as any other.
zoda::element::Stateful<zoda::Div> with_commands(zoda::element::Stateful<zoda::Div> element, const Behavior&, const RuntimeRef&,
                                        zoda::App&) {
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
  const uint64_t handle = entity ? entity->handle : 0;
  entities::EntityStore& store = cx.runtime()->entity_store();
  std::optional<zoda::Entity<dedo_rive::dock::DockArea>> area = store.dock(handle, cx.drawing.asker);
  if (!area) {
    MIRVO_ERROR(TARGET, "dock area handle {} is no longer live", handle);
    return zoda::element::into_any_element(zoda::div());
  }
  if (auto contexts = store.dock_contexts(handle, cx.drawing.asker)) (*contexts)->clear();
  if (auto slots = store.dock_slots(handle, cx.drawing.asker))
    (*slots)->borrow_mut()->entries = {r.behavior.tab_bar, r.behavior.empty_group, r.behavior.drop_indicator,
                                       r.behavior.dock};
  zoda::Div frame = zoda::div();
  frame.style().size.width = zoda::Length(zoda::relative(1.0f));
  frame.style().size.height = zoda::Length(zoda::relative(1.0f));
  frame.style().refine(r.base);
  return zoda::element::into_any_element(std::move(frame).child(zoda::AnyView(std::move(*area)).into_element()));
}

zoda::AnyElement dock_content(NodeParts& parts) {
  const Resolved& r = parts.resolved;
  warn_ignored_key(r.behavior, "dock_content");
  if (!parts.children.empty())
    warn(TARGET, "children are dropped on a dock_content(): it stands in for the dock's own content, which base supplies");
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
