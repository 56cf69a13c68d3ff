#include "kit/shell/materialize/components/slider.h"

#include <vector>

namespace rizi_vivuz::materialize::components::slider {

bool records_bounds(const spec::SpecArena& arena, uint64_t state, uint32_t node) {
  // A stack, not recursion: a description may nest deeply.
  std::vector<uint32_t> pending{node};
  while (!pending.empty()) {
    const spec::SpecNode* n = arena.node(pending.back());
    pending.pop_back();
    if (!n) continue;
    if (n->component.kind == spec::Kind::SliderIndicator) {
      const auto* handle = std::get_if<spec::EntityHandle>(&n->component.payload);
      if (handle && handle->handle == state) return true;
    }
    for (size_t i = n->children.size(); i-- > 0;) pending.push_back(n->children[i]);
  }
  return false;
}

}  // namespace rizi_vivuz::materialize::components::slider
