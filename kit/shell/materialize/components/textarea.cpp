/*
 * Builds the element for a script's multi-line text node: a kit input frame styled by the node,
 * holding the node's children and after them the text field. The handle in the node's payload is
 * looked up in the runtime's entity store on each call, and a failed lookup is reported and drawn
 * as an empty div. The field, the frame's press listener and the token callbacks are all bound to
 * the one state entity found there.
 */
#include "kit/shell/materialize/components/textarea.h"

#include <optional>
#include <utility>
#include <variant>

#include "kit/base/input/input.h"
#include "kit/base/input/input_base.h"
#include "kit/shell/component_registry/callbacks.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/input_tokens/callbacks.h"
#include "kit/shell/materialize/components/text_frame.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::materialize::components::textarea {

namespace {

// A missing id stays missing, so the token callbacks can tell that the script gave no handler. A
// present id is paired with a weak runtime handle, so the callback does not keep the runtime
// alive.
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

zoda::AnyElement textarea(const RenderContext& cx, NodeParts& parts) {
  const Resolved& r = parts.resolved;
  const Behavior& b = r.behavior;
  warn_unhonoured_a11y(b, "Textarea", {});
  const auto* entity = std::get_if<spec::EntityHandle>(&parts.component.payload);
  // A payload that holds no entity handle is looked up as handle 0, and the error below then names
  // 0.
  const uint64_t handle = entity ? entity->handle : 0;
  std::optional<zoda::Entity<entities::TextareaState>> state =
      cx.runtime()->entity_store().textarea(handle, cx.drawing.asker);
  if (!state) {
    error(TEXTAREA_TARGET, "textarea handle {} is no longer live", handle);
    return zoda::element::into_any_element(zoda::div());
  }

  // No height: a text area that says nothing else is one row high.
  dedo_rive::input::InputBase frame("rizi-vivuz-textarea", handle);
  zoda::StyleRefinement& s = frame.style();
  s.size.width = zoda::Length::fraction(1.0f);
  s.align_items = zoda::style::AlignItems::FlexStart;
  text_frame::focus_on_press(frame, *state);
  // Comes after the defaults above, so that a width or alignment in the node's own style wins over
  // them.
  s.refine(r.base);
  // The children are moved out, so `parts` can be drawn only once.
  for (zoda::AnyElement& child : parts.children) frame.children_list().emplace_back(std::move(child));
  with_active_and_focus(with_hover(frame, r.states), r.states);

  using Callbacks = input_tokens::InlineTokenCallbacks<dedo_rive::input::TextareaMode>;
  dedo_rive::Textarea field = Callbacks::make(*state, element_callback(cx, b.token), script_callback(cx, b.on_token_click))
                                    .with_hover(*state, script_callback(cx, b.on_token_hover))
                                    .apply(dedo_rive::Textarea(*state));
  frame.children_list().emplace_back(zoda::element::into_any_element(std::move(field)));
  return zoda::element::into_any_element(std::move(frame).render(cx.window, cx.app));
}

}  // namespace rizi_vivuz::materialize::components::textarea
