#include "kit/shell/description/description_op.h"

#include <memory>
#include <string>
#include <unordered_set>

namespace rizi_vivuz::spec {

std::string_view intern(std::string_view name) {
  // Node-based: an element's address never moves once inserted. UI thread only, like the
  // arenas that record these names.
  static auto* names = new std::unordered_set<std::string>();
  return *names->emplace(name).first;
}

OpArguments* SpecOp::arguments() {
  if (auto* style = std::get_if<ParamStyle>(&op)) return &style->args;
  if (auto* call = std::get_if<BehaviorCall>(&op)) return &call->args;
  return nullptr;
}

uint32_t* SpecOp::target() {
  if (auto* state = std::get_if<StateStyle>(&op)) return &state->target;
  if (auto* slot = std::get_if<Slot>(&op)) return &slot->target;
  return nullptr;
}

}  // namespace rizi_vivuz::spec
