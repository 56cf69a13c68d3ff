// One visible range of a lazy or virtual list, rendered on demand during layout: the item
// renderer's elements recorded into a description of their own, their roots in range order and
// each item's stable key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/shell/description/arena.h"
#include "zoda/base/small_vec.h"

namespace rizi_vivuz::engine::quickjs {

struct VirtualItems {
  spec::SpecArena description;
  zoda::SmallVec<spec::NodeId, 16> roots;  // what the renderer returned, in order
  std::vector<std::string> keys;           // one per index of the range, in order
};

}  // namespace rizi_vivuz::engine::quickjs
