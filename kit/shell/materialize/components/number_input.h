// The `NumberInput` kind: the kit's spin button over a retained `InputState`. Its `input` slot
// is the field it shows; its `decrement_button` and `increment_button` slots are decorations,
// whose styles, label, layout and children are replayed onto the step buttons the kit builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/base/button/button.h"
#include "kit/shell/materialize/component.h"

namespace rizi_vivuz::materialize::components::number_input {

inline constexpr std::string_view NUMBER_INPUT_TARGET = "rizi_vivuz::materialize::components::number_input";

// The replayable look of one step button.
struct Decoration {
  enum class Layout : uint8_t { None, Row, Column };

  zoda::StyleRefinement base;
  StateStyles states;
  std::optional<zoda::SharedString> accessibility_label;
  Children children;
  Layout layout = Layout::None;

  // The decoration a step slot's node describes; an empty one for an id past the end or a free
  // slot. `color` is the text colour the number input inherited.
  static Decoration resolve(const RenderContext& cx, uint32_t node, std::string_view slot, zoda::Hsla color);
  // The button with the decoration replayed on it.
  dedo_rive::Button apply(dedo_rive::Button button) &&;
};

zoda::AnyElement number_input(const RenderContext& cx, NodeParts& parts);

}  // namespace rizi_vivuz::materialize::components::number_input
