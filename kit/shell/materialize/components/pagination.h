// The `Pagination` kind: a navigation landmark with its announced label, holding the script's
// page buttons. Which pages to show is the script's (`pagination_items`).
#pragma once

#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::pagination {

zoda::AnyElement pagination(NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::pagination
