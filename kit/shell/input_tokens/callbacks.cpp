/*
 * Turns the token events of a text field into script calls, and the script's chips into elements.
 * `make` and `with_hover` wrap the script's callbacks in shared closures, and `apply` hangs those
 * closures on a field builder. When an event arrives, its closure reads the field's state, packs
 * the event with one of the inline_token data functions and passes that single value to the
 * callback. A callback's failure is logged here and not passed on to the field.
 */
#include "kit/shell/input_tokens/callbacks.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "kit/base/input/base/state.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/input_tokens/content.h"
#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/base/shared_string.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/text.h"

namespace rizi_vivuz::input_tokens {

namespace {

using component_registry::ComponentCallback;
using component_registry::ComponentElementCallback;
using dedo_rive::input::InlineTokenContext;
using Object = ComponentDataValue::Object;
using dedo_rive::input::InlineTokenClickEvent;
using dedo_rive::input::InlineTokenHoverEvent;

ComponentDataValue bounds_data(const zoda::Bounds<zoda::Pixels>& b) {
  return {Object{{"x", {double(b.origin.x.value)}},
                 {"y", {double(b.origin.y.value)}},
                 {"width", {double(b.size.width.value)}},
                 {"height", {double(b.size.height.value)}}}};
}

ComponentDataValue modifiers_data(const zoda::ClickEvent& click) {
  // A click without a mouse part keeps these default modifiers, so the script still receives all
  // four flags.
  zoda::Modifiers m;
  if (const zoda::element::MouseClick* mouse = click.mouse()) m = mouse->down.modifiers;
  return {Object{{"shift", {m.shift}}, {"alt", {m.alt}}, {"control", {m.control}}, {"platform", {m.platform}}}};
}

// The numbers are copied as they are: callers pass offsets already in UTF-16 units, although the
// type that carries them is named for bytes.
ComponentDataValue utf16_range_object(dedo_rive::input::ByteRange range) {
  return {Object{{"start", {double(range.start)}}, {"end", {double(range.end)}}}};
}

void log_failure(std::string_view what, const support::Error& error) {
  MIRVO_ERROR(CALLBACKS_TARGET, "{}: {}", what, error.detailed());
}

}  // namespace

template <class M>
ComponentDataValue rope_range_data(const dedo_rive::input::InputBaseState<M>& state, dedo_rive::input::ByteRange range) {
  const size_t len = state.text.len();
  // The start is clamped first because std::clamp needs its lower bound to be no greater than its
  // upper one. With a text of 5 bytes, {3, 9} becomes {3, 5} and {7, 9} becomes the empty range
  // {5, 5}. A range whose end lies before its start also collapses to an empty one at the start.
  const size_t start = std::min(range.start, len);
  const size_t end = std::clamp(range.end, start, len);
  return utf16_range_object({state.text.offset_to_utf16(start), state.text.offset_to_utf16(end)});
}

template <class M>
ComponentDataValue inline_token_context_data(const dedo_rive::input::InputBaseState<M>& state,
                                             const InlineTokenContext& context) {
  return {Object{{"token", token_data(context.token)},
                 {"range", rope_range_data(state, context.token_range)},
                 {"selected", {context.selected}},
                 {"disabled", {context.disabled}},
                 {"readonly", {context.readonly}},
                 {"line_height", {double(context.line_height)}},
                 {"available_width", {double(context.available_width)}}}};
}

template <class M>
ComponentDataValue inline_token_click_data(const dedo_rive::input::InputBaseState<M>& state,
                                           const InlineTokenClickEvent& event) {
  return {Object{{"token", token_data(event.token)},
                 {"range", rope_range_data(state, event.token_range)},
                 {"bounds", bounds_data(event.bounds)},
                 {"modifiers", modifiers_data(event.click)}}};
}

// `state` may be null; the event's recorded range is then used even while the token is hovered.
// That range is already in UTF-16 units, so it skips the conversion that the live byte range
// needs.
template <class M>
ComponentDataValue inline_token_hover_data(const dedo_rive::input::InputBaseState<M>* state,
                                           const InlineTokenHoverEvent& event) {
  // An ended hover names the range the token had when the pointer reached it: the text may have
  // changed (the token even deleted) since.
  ComponentDataValue range = event.hovered && state ? rope_range_data(*state, event.token_range)
                                                    : utf16_range_object(event.utf16_range);
  return {Object{{"token", token_data(event.token)},
                 {"range", std::move(range)},
                 {"hovered", {event.hovered}},
                 {"bounds", bounds_data(event.bounds)}}};
}

template <class M>
InlineTokenCallbacks<M> InlineTokenCallbacks<M>::make(const zoda::Entity<State>& state,
                                                      std::optional<ComponentElementCallback> renderer,
                                                      std::optional<ComponentCallback> on_click) {
  InlineTokenCallbacks callbacks;
  if (renderer) {
    // The closure owns the moved callback and sits behind a shared pointer, so copies of this
    // struct and the fields it is applied to share one renderer.
    callbacks.renderer = std::make_shared<const dedo_rive::input::TokenRenderer::element_type>(
        [state, callback = std::move(*renderer)](const InlineTokenContext& context, zoda::Window& window,
                                                 zoda::App& app) -> zoda::AnyElement {
          // The data holds its own copies of the token's strings and is complete before the script
          // runs, so nothing here still reads the state if the script changes the field.
          ComponentDataValue data = inline_token_context_data(state.read(app), context);
          auto built = callback.build_interactive_data_with({&data, 1}, window, app);
          // There are three outcomes: an element is returned as the chip, an empty answer falls
          // through to the label without a log line, and a failure is logged before the label is
          // shown.
          if (built && *built) return std::move(**built);
          if (!built) log_failure("inline token renderer failed", built.error());
          return zoda::element::into_any_element(zoda::div().child(zoda::SharedString(context.token.label)));
        });
  }
  if (on_click) {
    // Unlike the renderer, a click has no answer to use, so only a failure of the call matters.
    // The token's range is worked out from the text at the time of the click.
    callbacks.click = std::make_shared<const dedo_rive::input::TokenClickHandler::element_type>(
        [state, callback = std::move(*on_click)](const InlineTokenClickEvent& event, zoda::Window& window,
                                                 zoda::App& app) {
          ComponentDataValue data = inline_token_click_data(state.read(app), event);
          if (auto r = callback.invoke_data_with({&data, 1}, window, app); !r)
            log_failure("inline token activation failed", r.error());
        });
  }
  return callbacks;
}

template <class M>
InlineTokenCallbacks<M>&& InlineTokenCallbacks<M>::with_hover(const zoda::Entity<State>& state,
                                                              std::optional<ComponentCallback> on_hover) && {
  // Clearing first means that an absent `on_hover` removes a listener set by an earlier call.
  hover = nullptr;
  if (on_hover) {
    hover = std::make_shared<const dedo_rive::input::TokenHoverHandler::element_type>(
        [weak = state.downgrade(), callback = std::move(*on_hover)](const InlineTokenHoverEvent& event,
                                                                    zoda::Window& window, zoda::App& app) {
          // The state may be gone by the time a hover event arrives; the event is then dropped
          // without calling the script. The upgraded handle keeps the state alive until the
          // callback returns.
          std::optional<zoda::Entity<State>> live = weak.upgrade();
          if (!live) return;
          ComponentDataValue data = inline_token_hover_data(&live->read(app), event);
          if (auto r = callback.invoke_data_with({&data, 1}, window, app); !r)
            log_failure("inline token hover failed", r.error());
        });
  }
  // This is a reference to the same object, not a new one, so a caller that starts from a
  // temporary must move the result into a variable or use it within the same expression.
  return std::move(*this);
}

template <class M>
dedo_rive::input::FieldBuilder<M> InlineTokenCallbacks<M>::apply(dedo_rive::input::FieldBuilder<M> field) const {
  // The setter's result is discarded and `field` itself is returned at the end, so this relies on
  // the setters changing the builder in place. The closure copies the shared pointer, which lets
  // the handler outlive this struct. Parts that are null leave the builder untouched.
  if (renderer)
    (void)std::move(field).token(
        [renderer = renderer](const InlineTokenContext& c, zoda::Window& w, zoda::App& a) { return (*renderer)(c, w, a); });
  if (click)
    (void)std::move(field).on_token_click(
        [click = click](const InlineTokenClickEvent& e, zoda::Window& w, zoda::App& a) { (*click)(e, w, a); });
  if (hover)
    (void)std::move(field).on_token_hover(
        [hover = hover](const InlineTokenHoverEvent& e, zoda::Window& w, zoda::App& a) { (*hover)(e, w, a); });
  return field;
}

// The templates are declared in the header but defined here, so other sources can link only
// against the modes instantiated below. A further field mode needs its own line, and a new
// function template needs an entry in this macro.
#define RIZI_VIVUZ_TOKEN_CALLBACKS(M)                                                                         \
  template ComponentDataValue rope_range_data(const dedo_rive::input::InputBaseState<M>&,                     \
                                              dedo_rive::input::ByteRange);                                   \
  template ComponentDataValue inline_token_context_data(const dedo_rive::input::InputBaseState<M>&,           \
                                                        const InlineTokenContext&);                           \
  template ComponentDataValue inline_token_click_data(const dedo_rive::input::InputBaseState<M>&,             \
                                                      const InlineTokenClickEvent&);                          \
  template ComponentDataValue inline_token_hover_data(const dedo_rive::input::InputBaseState<M>*,             \
                                                      const InlineTokenHoverEvent&);                          \
  template struct InlineTokenCallbacks<M>;

RIZI_VIVUZ_TOKEN_CALLBACKS(dedo_rive::input::InputMode)
RIZI_VIVUZ_TOKEN_CALLBACKS(dedo_rive::input::TextareaMode)

#undef RIZI_VIVUZ_TOKEN_CALLBACKS

}  // namespace rizi_vivuz::input_tokens
