#include "kit/shell/materialize/input_field.h"

#include <optional>
#include <utility>
#include <variant>

#include "kit/base/input/base/blink_cursor.h"
#include "kit/base/input/input.h"
#include "kit/base/input/input_base.h"
#include "kit/shell/component_registry/callbacks.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/input_tokens/callbacks.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::materialize {

namespace {

using entities::InputState;

// A left press on the field focuses it and shows the caret at once rather than at the blinker's
// next phase. Focusing starts the blink by itself (the field's own focus handling), and starting
// a running cycle toggles it, so a field that already had the focus only holds its caret shown
// as a keystroke does. The framework calls this for the left button only, in the bubble phase,
// while the frame's hitbox is hovered. The press goes on to the elements around the field, marked
// as having placed the focus, so that an enclosing focusable element does not take it back.
struct FocusOnPress {
  zoda::Entity<InputState> state;
  void operator()(const zoda::MouseDownEvent&, zoda::Window& window, zoda::App& app) const {
    app.update_entity(state, [&](InputState& s, zoda::Context<InputState>& cx) {
      const bool had_focus = window.focused_id() == s.focus_handle.id();
      s.focus_handle.focus(window, cx.app());
      if (had_focus)
        cx.app().update_entity(s.blink_cursor, [](dedo_rive::input::BlinkCursor& blink,
                                                  dedo_rive::input::BlinkCursor::Context& bcx) { blink.pause(bcx); });
    });
    window.prevent_default();
  }
};

std::optional<component_registry::ComponentCallback> script_callback(const RenderContext& cx,
                                                                     std::optional<CallbackId> id) {
  if (!id) return std::nullopt;
  return component_registry::ComponentCallback{cx.runtime().downgrade(), *id};
}

std::optional<component_registry::ComponentElementCallback> element_callback(const RenderContext& cx,
                                                                             std::optional<CallbackId> id) {
  if (!id) return std::nullopt;
  return component_registry::ComponentElementCallback::from_runtime(cx.runtime(), *id);
}

}  // namespace

zoda::AnyElement input_field(const RenderContext& cx, NodeParts& parts) {
  warn_unhonoured_a11y(parts.resolved.behavior, "Input", {});
  const auto* entity = std::get_if<spec::EntityHandle>(&parts.component.payload);
  const uint64_t handle = entity ? entity->handle : 0;
  std::optional<zoda::Entity<InputState>> state = cx.runtime()->entity_store().input(handle, cx.drawing.asker);
  if (!state) {
    MIRVO_ERROR(TARGET, "input handle {} is no longer live", handle);
    return zoda::element::into_any_element(zoda::div());
  }
  dedo_rive::InputBase frame = dedo_rive::InputBase("rizi-vivuz-input", handle).flex().w_full().items_center();
  frame.interactivity().on_mouse_down(zoda::MouseButton::Left, FocusOnPress{*state});
  frame.style().refine(parts.resolved.base);
  for (zoda::AnyElement& child : parts.children) frame.children_list().emplace_back(std::move(child));
  with_active_and_focus(with_hover(frame, parts.resolved.states), parts.resolved.states);

  const Behavior& b = parts.resolved.behavior;
  using Callbacks = input_tokens::InlineTokenCallbacks<dedo_rive::input::InputMode>;
  dedo_rive::Input field = Callbacks::make(*state, element_callback(cx, b.token), script_callback(cx, b.on_token_click))
                                    .with_hover(*state, script_callback(cx, b.on_token_hover))
                                    .apply(dedo_rive::Input(*state));
  frame.children_list().emplace_back(zoda::element::into_any_element(std::move(field)));
  return zoda::element::into_any_element(std::move(frame).render(cx.window, cx.app));
}

}  // namespace rizi_vivuz::materialize
