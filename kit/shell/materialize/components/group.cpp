/*
 * Builds both group kinds through one template, which differs only in the kit type and the name
 * used in warnings. The node's string payload becomes the id, and hover, active and focus styles
 * go on before `finish` adds the base style and children.
 */
#include "kit/shell/materialize/components/group.h"

#include <string>
#include <string_view>

#include "kit/base/button/radio.h"
#include "kit/base/button/toggle.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"

namespace rizi_vivuz::materialize::components::group {

namespace {

// One shape, two names: the orientation is announced only, and the layout is the script's.
template <class G>
zoda::AnyElement group(NodeParts& parts, std::string_view kind) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, kind);
  warn_unhonoured_a11y(b, kind, {});
  const std::string* id = parts.component.string_payload();
  // A node without a string payload gets an empty id rather than failing.
  G part(zoda::SharedString(id ? std::string_view(*id) : std::string_view()));
  // Without an axis from the script the part keeps its own default; the setter is skipped, not
  // called with a guess.
  if (b.axis)
    (void)std::move(part).axis(*b.axis == Axis::Vertical ? dedo_rive::control::Axis::Vertical
                                                         : dedo_rive::control::Axis::Horizontal);
  with_active_and_focus(with_hover(part, parts.resolved.states), parts.resolved.states);
  return finish(std::move(part), parts.resolved.base, std::move(parts.children));
}

}  // namespace

zoda::AnyElement radio_group(NodeParts& parts) { return group<dedo_rive::RadioGroup>(parts, "RadioGroup"); }
zoda::AnyElement toggle_group(NodeParts& parts) { return group<dedo_rive::ToggleGroup>(parts, "ToggleGroup"); }

}  // namespace rizi_vivuz::materialize::components::group
