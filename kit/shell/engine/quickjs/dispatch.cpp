// The dispatchers that find their handler by the callback id a render registered.
#include <fmt/core.h>

#include <cmath>

#include "kit/shell/engine/quickjs/component_data.h"
#include "kit/shell/engine/quickjs/dispatch_core.h"
#include "kit/shell/engine/quickjs/host_module_loader.h"
#include "kit/shell/engine/quickjs/payloads.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/host_modules/host_value.h"
#include "support/log.h"
#include "zoda/elements/interactivity.h"
#include "zoda/platform/input.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

using dispatch::CallArguments;
using dispatch::Discard;

// How a dispatcher reports the deliveries it discards.
enum class Reporting : uint8_t { All, SupersededOnly, None };

// The skeleton for a handler found by id: the discards reported at debug level as `reporting`
// says, the failure logged with the label.
void by_id(ShellRuntime& rt, std::string_view label, Reporting reporting, uint64_t callback, zoda::Window& window,
           zoda::App& app, dispatch::BuildPayload payload) {
  // The lookup comes first, so a delivery that finds no handler returns before its payload is
  // built.
  auto found = dispatch::find(rt, callback, app);
  if (!found) {
    // With SupersededOnly, a Superseded discard is logged and one for another reason is dropped
    // silently; with None, even a superseded one leaves no trace.
    const bool reported =
        reporting == Reporting::All || (reporting == Reporting::SupersededOnly && found.error() == Discard::Superseded);
    if (reported) MIRVO_DEBUG(dispatch::TARGET, "{}", dispatch::discard_text(found.error(), label, callback));
    return;
  }
  // A handler's failure ends in the log, since by_id returns nothing to its callers.
  // dispatch_component_event has to hand the outcome back, so it calls find and deliver itself.
  dispatch::log_failure(rt, *found, label, dispatch::deliver(rt, *found, window, app, payload));
}

// A payload of one argument.
template <class F>
auto one(F make) {
  // make is copied into the closure, but most makers capture their dispatcher's parameters or
  // locals by reference. The payload must run before the dispatcher returns and must not be kept
  // for later.
  return [make](JSContext* ctx, CallArguments& args) { return args.push(make(ctx)); };
}

// What a registered component's handler may answer.
EngineResult<component_registry::ComponentDataValue> component_result(JSContext* ctx, JSValueConst value) {
  using V = component_registry::ComponentDataValue;
  // A handler without a return statement answers undefined, which counts as null here and is no
  // error.
  if (JS_IsNull(value) || JS_IsUndefined(value)) return V{V::Null{}};
  if (JS_IsBool(value)) return V{static_cast<bool>(JS_ToBool(ctx, value))};
  if (JS_IsNumber(value)) {
    double n = 0;
    if (JS_ToFloat64(ctx, &n, value) < 0) return std::unexpected(EngineError::exception());
    // NaN and the infinities fail this test and fall through to the TypeError at the end: a
    // handler answering 0/0 is a number by type but is still refused.
    if (std::isfinite(n)) return V{n};
  } else if (JS_IsString(value)) {
    size_t len = 0;
    // The length is taken along with the text, so a NUL inside the string does not cut it short:
    // "a", NUL, "b" is copied as three bytes. The engine's buffer has to be released after the
    // copy.
    const char* text = JS_ToCStringLen(ctx, &len, value);
    if (!text) return std::unexpected(EngineError::exception());
    std::string owned(text, len);
    JS_FreeCString(ctx, text);
    return V{std::move(owned)};
  }
  // Objects, arrays and functions end here along with non-finite numbers. A promise is an object
  // too, so one that reaches this point is refused, not awaited.
  return std::unexpected(throw_type_error(ctx, "component callbacks may only return null, boolean, finite number, or string"));
}

}  // namespace

void ShellRuntime::dispatch_key(uint64_t callback, const zoda::Keystroke& keystroke, std::optional<bool> held,
                                zoda::Window& window, zoda::App& app) {
  by_id(*this, "key", Reporting::All, callback, window, app,
        one([&](JSContext* ctx) { return key_payload(ctx, keystroke, held); }));
}

void ShellRuntime::dispatch_modifiers_changed(uint64_t callback, const zoda::ModifiersChangedEvent& event,
                                              zoda::Window& window, zoda::App& app) {
  by_id(*this, "modifiers changed", Reporting::All, callback, window, app,
        one([&](JSContext* ctx) { return modifiers_changed_payload(ctx, event); }));
}

void ShellRuntime::dispatch_click(uint64_t callback, const zoda::ClickEvent& click, zoda::Window& window,
                                  zoda::App& app) {
  // A pointer click reports its gesture; a keyboard one a single click with nothing held.
  const zoda::element::MouseClick* mouse = click.mouse();
  // The modifiers are those of the up event, so a key let go between press and release is not
  // taken from the press.
  const zoda::Modifiers modifiers = mouse ? mouse->up.modifiers : zoda::Modifiers{};
  const uint32_t count = click.click_count();
  by_id(*this, "click", Reporting::All, callback, window, app,
        one([&](JSContext* ctx) { return click_payload(ctx, count, modifiers); }));
}

void ShellRuntime::dispatch_action(uint64_t callback, std::string_view action, zoda::Window& window, zoda::App& app) {
  // The name is copied first: the listener's copy may go with a re-render the handler causes.
  std::string name(action);
  // The lambda captures the local name, not the action view, so the copy is what the payload
  // reads.
  by_id(*this, "action", Reporting::All, callback, window, app, one([&](JSContext* ctx) -> EngineResult<JSValue> {
          JSValue payload = JS_NewObject(ctx);
          if (JS_IsException(payload)) return std::unexpected(EngineError::exception());
          auto text = string_value(ctx, name);
          // The key is defined only if the text was made. On either failure the half-built payload
          // is still owned here and has to be freed.
          if (!text || !define_payload_key(ctx, payload, PayloadKey::Action, *text)) {
            JS_FreeValue(ctx, payload);
            // A missing text carries its own error; if the text is there, defining the key failed
            // and the exception is pending in the context.
            return std::unexpected(text ? EngineError::exception() : text.error());
          }
          return payload;
        }));
}

void ShellRuntime::dispatch_change(uint64_t callback, bool value, zoda::Window& window, zoda::App& app) {
  // The handler's argument is the bare boolean, not an object with a key.
  by_id(*this, "change", Reporting::All, callback, window, app,
        one([&](JSContext* ctx) -> EngineResult<JSValue> { return JS_NewBool(ctx, value); }));
}

void ShellRuntime::dispatch_step(uint64_t callback, std::string_view step, zoda::Window& window, zoda::App& app) {
  by_id(*this, "step", Reporting::All, callback, window, app,
        one([&](JSContext* ctx) { return string_value(ctx, step); }));
}

void ShellRuntime::dispatch_signal(uint64_t callback, zoda::Window& window, zoda::App& app) {
  by_id(*this, "signal", Reporting::All, callback, window, app, one([](JSContext* ctx) { return empty_object(ctx); }));
}

void ShellRuntime::dispatch_resize(uint64_t callback, std::span<const float> sizes, zoda::Window& window,
                                   zoda::App& app) {
  // The sizes are not copied here, so the caller's floats must stay valid until by_id returns.
  by_id(*this, "resize", Reporting::All, callback, window, app,
        one([&](JSContext* ctx) { return number_array(ctx, sizes); }));
}

void ShellRuntime::dispatch_item_key(uint64_t callback, std::string_view key, zoda::Window& window, zoda::App& app) {
  // The key is the item's own, handed over as a plain string; it is not a keystroke, hence the
  // "item click" label in the log.
  by_id(*this, "item click", Reporting::All, callback, window, app,
        one([&](JSContext* ctx) { return string_value(ctx, key); }));
}

void ShellRuntime::dispatch_file_drop(uint64_t callback, std::span<const std::string> paths, zoda::Window& window,
                                      zoda::App& app) {
  by_id(*this, "file drop", Reporting::All, callback, window, app,
        one([&](JSContext* ctx) { return file_drop_payload(ctx, paths); }));
}

void ShellRuntime::dispatch_mouse_button(uint64_t callback, MouseButton button, uint32_t click_count,
                                         const Modifiers& modifiers, const Bounds* bounds, Point position,
                                         zoda::Window& window, zoda::App& app) {
  // bounds may be null and is passed on as it is; a mouse move takes a reference instead, so it
  // cannot be dispatched without bounds.
  by_id(*this, "mouse button", Reporting::All, callback, window, app, one([&](JSContext* ctx) {
          return mouse_button_payload(ctx, button, click_count, modifiers, bounds, position.x.value, position.y.value);
        }));
}

void ShellRuntime::dispatch_item_mouse_button(uint64_t callback, std::string_view key, MouseButton button,
                                              uint32_t click_count, const Modifiers& modifiers, const Bounds* bounds,
                                              Point position, zoda::Window& window, zoda::App& app) {
  // The handler takes two arguments, the item's key and then the press, so the one-argument helper
  // does not fit.
  by_id(*this, "item press", Reporting::All, callback, window, app, [&](JSContext* ctx, CallArguments& args) {
    // Stopping at a failed key keeps the second payload from being built while an exception may be
    // pending.
    if (auto r = args.push(string_value(ctx, key)); !r) return r;
    return args.push(
        mouse_button_payload(ctx, button, click_count, modifiers, bounds, position.x.value, position.y.value));
  });
}

void ShellRuntime::dispatch_mouse_move(uint64_t callback, const zoda::MouseMoveEvent& event, const Bounds& bounds,
                                       zoda::Window& window, zoda::App& app) {
  by_id(*this, "mouse move", Reporting::All, callback, window, app,
        one([&](JSContext* ctx) { return mouse_move_payload(ctx, event, bounds); }));
}

void ShellRuntime::dispatch_scroll_wheel(uint64_t callback, const zoda::ScrollWheelEvent& event, const Bounds* bounds,
                                         zoda::Pixels line_height, zoda::Window& window, zoda::App& app) {
  by_id(*this, "scroll wheel", Reporting::All, callback, window, app,
        one([&](JSContext* ctx) { return scroll_wheel_payload(ctx, event, bounds, line_height.value); }));
}

void ShellRuntime::dispatch_size_change(uint64_t callback, float width, float height, zoda::Window& window,
                                        zoda::App& app) {
  // None silences only the discards; a size handler that fails is still logged by by_id.
  by_id(*this, "size change", Reporting::None, callback, window, app,
        one([&](JSContext* ctx) { return number_pair(ctx, PayloadKey::Width, width, PayloadKey::Height, height); }));
}

void ShellRuntime::dispatch_host_event(uint64_t callback, zoda::Box payload, zoda::Window& window, zoda::App& app) {
  // When host_events_ is set it takes the whole delivery. The payload has been moved into it, so
  // the code below must not run afterwards.
  if (host_events_) return host_events_->dispatch(callback, std::move(payload), window, app);
  by_id(*this, "host component", Reporting::SupersededOnly, callback, window, app,
        one([&](JSContext* ctx) -> EngineResult<JSValue> {
          if (payload.is<std::string>()) return string_value(ctx, payload.downcast<std::string>());
          // A payload that is neither a string nor a HostValue still calls the handler, with
          // undefined as its argument.
          if (!payload.is<host_modules::HostValue>()) return JS_UNDEFINED;
          // into_js reports failure through a JS exception value, which has to become an
          // EngineResult error before it could be pushed as an argument.
          JSValue value = host_modules::into_js(ctx, payload.downcast<host_modules::HostValue>());
          if (JS_IsException(value)) return std::unexpected(EngineError::exception());
          return value;
        }));
}

Result<component_registry::ComponentDataValue> ShellRuntime::dispatch_component_event(
    uint64_t callback, std::span<const ComponentDatum> data, zoda::Window& window, zoda::App& app) {
  auto found = dispatch::find(*this, callback, app);
  // The discard text that by_id would write to the debug log becomes the error returned to the
  // caller.
  if (!found) return std::unexpected(support::Error(dispatch::discard_text(found.error(), "component", callback)));
  component_registry::ComponentDataValue result;
  // The answer is converted inside the delivery and stored through the captured reference. A
  // refused answer goes back to deliver as an error and leaves result untouched.
  auto read = [&](JSContext* ctx, JSValueConst value) -> EngineResult<void> {
    auto converted = component_result(ctx, value);
    if (!converted) return std::unexpected(converted.error());
    result = std::move(*converted);
    return {};
  };
  Result<void> outcome = dispatch::deliver(
      *this, *found, window, app,
      [&](JSContext* ctx, CallArguments& args) -> EngineResult<void> {
        // The order of data is the order of the handler's arguments: a callback argument followed
        // by a string arrive as first and second, and an empty span adds none.
        for (const ComponentDatum& datum : data) {
          auto value = std::holds_alternative<CallbackArgument>(datum)
                           ? callback_argument_to_js(ctx, std::get<CallbackArgument>(datum))
                           : component_data_into_js(ctx, std::get<component_registry::ComponentDataValue>(datum));
          // The first datum that fails ends the loop, so later ones are not converted.
          if (auto pushed = args.push(std::move(value)); !pushed) return pushed;
        }
        return {};
      },
      dispatch::ReadResult(read));
  // result is returned only after this check, so a failed delivery cannot pass its initial value
  // off as the handler's answer.
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return result;
}

}  // namespace rizi_vivuz::engine::quickjs
