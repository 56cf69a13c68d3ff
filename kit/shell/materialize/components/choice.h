// What the toggle and the radio share: their identity, their focus and tab settings, the change
// callback and the end of their chain.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kit/shell/materialize/component.h"
#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"

namespace rizi_vivuz::materialize::components::choice {

inline constexpr std::array<std::string_view, 3> HONOURED = {"track_focus", "tab_index", "tab_stop"};

inline zoda::SharedString id_of(const NodeParts& parts) {
  const std::string* id = parts.component.string_payload();
  return zoda::SharedString(id ? std::string_view(*id) : std::string_view());
}

// Focus, tab order, label and change callback, then the state styles, the input handlers, the
// base style and the children. The kit's setters change the control in place.
template <class C>
zoda::AnyElement finish_choice(C&& control, const RenderContext& cx, NodeParts& parts, std::string_view kind) {
  const Behavior& b = parts.resolved.behavior;
  (void)std::move(control).disabled(b.disabled);
  if (std::optional<zoda::FocusHandle> focus = resolve_focus(cx.drawing, b.track_focus, kind, "track_focus"))
    (void)std::move(control).track_focus(*focus);
  if (b.tab_index) (void)std::move(control).tab_index(tab_index_of(*b.tab_index));
  if (b.tab_stop) (void)std::move(control).tab_stop(*b.tab_stop);
  if (b.accessibility_label) (void)std::move(control).accessibility_label(*b.accessibility_label);
  if (b.on_change) (void)std::move(control).on_change(OnChange{{cx.runtime().downgrade(), *b.on_change}});
  with_active_and_focus(with_hover(control, parts.resolved.states), parts.resolved.states);
  return finish(with_input_handlers(std::move(control), b, cx.runtime()), parts.resolved.base,
                std::move(parts.children));
}

}  // namespace rizi_vivuz::materialize::components::choice
