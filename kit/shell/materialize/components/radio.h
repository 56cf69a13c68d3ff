// The `Radio` kind: the kit's radio, one option of a set. The checked value is the script's
// own: it goes in with `checked`, and a press on an unchecked radio reports true through
// `on_change`.
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::radio {

zoda::AnyElement radio(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::radio
