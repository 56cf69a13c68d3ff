// A readable listing of a recorded description: one line per node, indented by depth, with the
// node's kind and its operations in order. State styles and slots show the node they name
// beneath their owner, after a "name:" label; children follow.
#pragma once

#include <string>

namespace rizi_vivuz::spec {

class SpecArena;

std::string listing(const SpecArena& arena);

}  // namespace rizi_vivuz::spec
