#include "kit/shell/materialize/components/dock.h"

namespace rizi_vivuz::materialize::components::dock {

// Script dock areas are not in this build: the commands are recorded and folded, and an element
// carrying them draws and takes its other handlers as any other.
zoda::element::Stateful<zoda::Div> with_commands(zoda::element::Stateful<zoda::Div> element, const Behavior&, const RuntimeRef&,
                                        zoda::App&) {
  return element;
}

}  // namespace rizi_vivuz::materialize::components::dock
