/*
 * Builds a kit toggle from the node's behaviour, taking `pressed` from the description on each
 * call, and leaves the id and the finishing steps to the shared choice helpers.
 */
#include "kit/shell/materialize/components/toggle.h"

#include "kit/base/button/toggle.h"
#include "kit/shell/materialize/components/choice.h"

namespace rizi_vivuz::materialize::components::toggle {

zoda::AnyElement toggle(const RenderContext& cx, NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, "Toggle");
  warn_unhonoured_a11y(b, "Toggle", choice::HONOURED);
  dedo_rive::Toggle control = dedo_rive::Toggle(choice::id_of(parts)).pressed(b.pressed);
  return choice::finish_choice(std::move(control), cx, parts, "Toggle");
}

}  // namespace rizi_vivuz::materialize::components::toggle
