/*
 * Wraps a copy of a saved state in a new entity and returns it as a type-erased panel handle.
 */
#include "kit/base/dock/placeholder_panel.h"

#include "zoda/app/app.h"

namespace dedo_rive::dock::placeholder_panel {

PanelHandle PlaceholderPanel::build(const PanelState& state, App& app) {
  // The first, empty braces initialise the `Panel` base, which precedes the members.
  zoda::Entity<PlaceholderPanel> entity = app.new_entity<PlaceholderPanel>(
      [&](Context<PlaceholderPanel>& cx) { return PlaceholderPanel{{}, state, cx.app().focus_handle()}; });
  return panel::panel_handle(std::move(entity));
}

zoda::AnyElement PlaceholderPanel::render(Window&, Context<PlaceholderPanel>&) {
  return zoda::element::into_any(zoda::element::Empty{});
}

}  // namespace dedo_rive::dock::placeholder_panel
