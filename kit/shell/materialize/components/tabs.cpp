/*
 * Builds the tab list and the single tab, both ending in `finish_tab_part`, which adds state
 * styles, input handlers, base style and children. The tab first receives its own settings:
 * selection, disabled flag, label, place in the set and click callback. Selection comes from the
 * node on each build and is not tracked here.
 */
#include "kit/shell/materialize/components/tabs.h"

#include <string>
#include <string_view>

#include "kit/base/button/tabs.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"

namespace rizi_vivuz::materialize::components::tabs {

namespace {

// A payload without a string gives an empty id, not an error.
zoda::SharedString id_of(const NodeParts& parts) {
  const std::string* id = parts.component.string_payload();
  return zoda::SharedString(id ? std::string_view(*id) : std::string_view());
}

// State styles, the input handlers, then the base style and the children.
template <class C>
zoda::AnyElement finish_tab_part(C&& part, const RenderContext& cx, NodeParts& parts) {
  // The styles change `part` in place, so they must come before the next statement moves it away.
  with_active_and_focus(with_hover(part, parts.resolved.states), parts.resolved.states);
  return finish(with_input_handlers(std::move(part), parts.resolved.behavior, cx.runtime()), parts.resolved.base,
                std::move(parts.children));
}

}  // namespace

zoda::AnyElement tab_list(const RenderContext& cx, NodeParts& parts) {
  warn_ignored_key(parts.resolved.behavior, "Tabs");
  warn_unhonoured_a11y(parts.resolved.behavior, "Tabs", {});
  return finish_tab_part(dedo_rive::Tabs(id_of(parts)), cx, parts);
}

zoda::AnyElement tab(const RenderContext& cx, NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, "Tab");
  warn_unhonoured_a11y(b, "Tab", {});
  // The kit's setters change the tab in place and hand it back.
  dedo_rive::Tab control(id_of(parts));
  (void)std::move(control).selected(b.selected).disabled(b.disabled);
  if (b.accessibility_label) (void)std::move(control).accessibility_label(*b.accessibility_label);
  // The pair holds the position first and the set's size second: {2, 5} sets position 2 in a set
  // of 5.
  if (b.set_position)
    (void)std::move(control).position_in_set(b.set_position->first).size_of_set(b.set_position->second);
  if (b.on_click) (void)std::move(control).on_click(OnClick{cx.runtime().downgrade(), *b.on_click});
  return finish_tab_part(std::move(control), cx, parts);
}

}  // namespace rizi_vivuz::materialize::components::tabs
