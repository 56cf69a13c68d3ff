/*
 * Builds a radio from the script's checked flag and set position, and leaves the rest to the
 * shared choice code.
 */
#include "kit/shell/materialize/components/radio.h"

#include "kit/base/button/radio.h"
#include "kit/shell/materialize/components/choice.h"

namespace rizi_vivuz::materialize::components::radio {

zoda::AnyElement radio(const RenderContext& cx, NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, "Radio");
  warn_unhonoured_a11y(b, "Radio", choice::HONOURED);
  dedo_rive::Radio control = dedo_rive::Radio(choice::id_of(parts)).checked(b.checked);
  // The pair is position first, set size second: {2, 5} means the second of five.
  if (b.set_position)
    (void)std::move(control).position_in_set(b.set_position->first).size_of_set(b.set_position->second);
  return choice::finish_choice(std::move(control), cx, parts, "Radio");
}

}  // namespace rizi_vivuz::materialize::components::radio
