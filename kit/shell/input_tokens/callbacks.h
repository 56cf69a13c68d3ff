// The bridge from a text field's token chips to the script: the chip renderer and the click and
// hover listeners a field element carries, each calling the script's callback with plain data
// (token, UTF-16 range, and the chip's context, the bounds and modifiers, or the hover flag). The
// renderer and the click listener keep the field's state alive; the hover listener holds it
// weakly. UI thread only.
#pragma once

#include <optional>
#include <string_view>

#include "kit/base/input/base/state_fwd.h"
#include "kit/base/input/base/token_events.h"
#include "kit/base/input/base/token_presentation.h"
#include "kit/base/input/input.h"
#include "kit/shell/component_registry/callbacks.h"
#include "kit/shell/component_registry/data_value.h"
#include "zoda/app/entity_map.h"

namespace rizi_vivuz::input_tokens {

inline constexpr std::string_view CALLBACKS_TARGET = "rizi_vivuz::input_tokens";

// {start, end} in UTF-16 units of a byte range of the field's text, clamped to its end.
template <class M>
component_registry::ComponentDataValue rope_range_data(const dedo_rive::input::InputBaseState<M>& state,
                                                       dedo_rive::input::ByteRange range);

// The renderer's context object: token, range, selected, disabled, readonly, line_height,
// available_width.
template <class M>
component_registry::ComponentDataValue inline_token_context_data(const dedo_rive::input::InputBaseState<M>& state,
                                                                 const dedo_rive::input::InlineTokenContext& context);
// The click event object: token, range, bounds, modifiers.
template <class M>
component_registry::ComponentDataValue inline_token_click_data(const dedo_rive::input::InputBaseState<M>& state,
                                                               const dedo_rive::input::InlineTokenClickEvent& event);
// The hover event object: token, range (the live one while hovered, the one recorded when the
// hover began once it ends), hovered, bounds.
template <class M>
component_registry::ComponentDataValue inline_token_hover_data(const dedo_rive::input::InputBaseState<M>* state,
                                                               const dedo_rive::input::InlineTokenHoverEvent& event);

template <class M>
struct InlineTokenCallbacks {
  using State = dedo_rive::input::InputBaseState<M>;

  // The script's chip, or the token's label when it answers null or fails (logged).
  dedo_rive::input::TokenRenderer renderer;
  dedo_rive::input::TokenClickHandler click;
  dedo_rive::input::TokenHoverHandler hover;

  // The renderer and click parts for the callbacks the script gave; no hover part.
  static InlineTokenCallbacks make(const zoda::Entity<State>& state,
                                   std::optional<component_registry::ComponentElementCallback> renderer,
                                   std::optional<component_registry::ComponentCallback> on_click);
  // The hover part set (replacing an earlier one) or cleared.
  InlineTokenCallbacks&& with_hover(const zoda::Entity<State>& state,
                                    std::optional<component_registry::ComponentCallback> on_hover) &&;
  // The field with the parts present installed on it.
  dedo_rive::input::FieldBuilder<M> apply(dedo_rive::input::FieldBuilder<M> field) const;
};

}  // namespace rizi_vivuz::input_tokens
