// The script interaction layer joined to the runtime: the entity, window and overlay natives
// every prepared context gets, the inline-token operations of the text states, and the nested-view
// natives, notification and queue flush. Installed once per process before runtimes prepare
// contexts; removing it restores the stand-ins.
#pragma once

namespace rizi_vivuz::engine::quickjs {

void install_interaction_layer();
void remove_interaction_layer();

// Installs the layer for as long as it lives (tests), then removes it.
class [[nodiscard]] InteractionLayer {
 public:
  InteractionLayer() { install_interaction_layer(); }
  ~InteractionLayer() { remove_interaction_layer(); }
  InteractionLayer(const InteractionLayer&) = delete;
  InteractionLayer& operator=(const InteractionLayer&) = delete;
};

}  // namespace rizi_vivuz::engine::quickjs
