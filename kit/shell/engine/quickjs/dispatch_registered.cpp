// The dispatchers whose handler a retained state's subscription keeps with its registration, the
// owner such a registration records, and the nested view's props update.
#include "kit/shell/engine/quickjs/dispatch_core.h"
#include "kit/shell/engine/quickjs/payloads.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "support/log.h"

namespace rizi_vivuz::engine::quickjs {

namespace {

using dispatch::CallArguments;

// The skeleton for a kept handler: a retired registration is reported with `retired`; a view
// that is gone leaves the frame without one, and the handler still runs.
void by_registration(ShellRuntime& rt, std::string_view label, std::string_view retired, const Kept& handler,
                     const HandlerRegistration& owner, zoda::Window& window, zoda::App& app,
                     dispatch::BuildPayload payload) {
  if (owner.application_generation && !owner.application_generation->live) {
    MIRVO_DEBUG(dispatch::TARGET, "{}", retired);
    return;
  }
  dispatch::Delivery d{handler, std::nullopt, owner.policy, owner.application_generation};
  if (owner.owner) d.view = owner.owner->upgrade();
  dispatch::log_failure(rt, d, label, dispatch::deliver(rt, d, window, app, payload));
}

}  // namespace

void ShellRuntime::dispatch_input_event(const Kept& handler, const HandlerRegistration& owner,
                                        std::optional<InputSubmit> submit, zoda::Window& window, zoda::App& app) {
  by_registration(*this, "input", "input callback belongs to a retired application", handler, owner, window, app,
                  [&](JSContext* ctx, CallArguments& args) -> EngineResult<void> {
                    auto payload = empty_object(ctx);
                    if (!payload || !submit) return args.push(std::move(payload));
                    JSValue object = *payload;
                    if (auto pushed = args.push(std::move(payload)); !pushed) return pushed;
                    if (!define_payload_key(ctx, object, PayloadKey::Secondary, JS_NewBool(ctx, submit->secondary)) ||
                        !define_payload_key(ctx, object, PayloadKey::Shift, JS_NewBool(ctx, submit->shift)))
                      return std::unexpected(EngineError::exception());
                    return {};
                  });
}

void ShellRuntime::dispatch_slider_event(const Kept& handler, const HandlerRegistration& owner, SliderValue value,
                                         zoda::Window& window, zoda::App& app) {
  by_registration(*this, "slider", "slider callback belongs to a retired application", handler, owner, window, app,
                  [&](JSContext* ctx, CallArguments& args) -> EngineResult<void> {
                    if (!value.end) return args.push(JS_NewFloat64(ctx, static_cast<double>(value.start)));
                    const float range[] = {value.start, *value.end};
                    return args.push(number_array(ctx, range));
                  });
}

void ShellRuntime::dispatch_calendar_event(const Kept& handler, const HandlerRegistration& owner,
                                           std::span<const std::optional<std::string>> dates, zoda::Window& window,
                                           zoda::App& app) {
  by_registration(*this, "calendar", "calendar callback belongs to a retired application", handler, owner, window,
                  app, [&](JSContext* ctx, CallArguments& args) -> EngineResult<void> {
                    JSValue array = JS_NewArray(ctx);
                    if (JS_IsException(array)) return std::unexpected(EngineError::exception());
                    if (auto pushed = args.push(array); !pushed) return pushed;
                    for (uint32_t i = 0; i < dates.size(); ++i) {
                      EngineResult<JSValue> part = dates[i] ? string_value(ctx, *dates[i]) : JS_UNDEFINED;
                      if (!part) return std::unexpected(part.error());
                      if (JS_SetPropertyUint32(ctx, array, i, *part) < 0) return std::unexpected(EngineError::exception());
                    }
                    return {};
                  });
}

void ShellRuntime::dispatch_otp_event(const Kept& handler, const HandlerRegistration& owner, zoda::Window& window,
                                      zoda::App& app) {
  by_registration(*this, "OTP", "OTP callback belongs to a retired application", handler, owner, window, app,
                  [](JSContext* ctx, CallArguments& args) { return args.push(empty_object(ctx)); });
}

void ShellRuntime::dispatch_dock_event(const Kept& handler, const HandlerRegistration& owner, zoda::Window& window,
                                       zoda::App& app) {
  by_registration(*this, "dock layout", "dock callback belongs to a retired application", handler, owner, window, app,
                  [](JSContext*, CallArguments&) -> EngineResult<void> { return {}; });
}

HandlerRegistration ShellRuntime::callback_owner() const {
  HandlerRegistration owner{scope::policy(), scope::current_application_generation(), std::nullopt};
  if (auto view = scope::current_view()) owner.owner = view->downgrade();
  return owner;
}

EngineResult<void> ShellRuntime::update_in_context(JSContext* ctx, const Kept& instance, JSValueConst props) {
  auto object = instance.restore(ctx);
  if (!object) return std::unexpected(object.error());
  JSValue update = JS_GetPropertyStr(ctx, *object, "update");
  EngineResult<void> outcome;
  if (JS_IsException(update)) {
    outcome = std::unexpected(EngineError::exception());
  } else if (JS_IsFunction(ctx, update)) {
    JSValue result = JS_Call(ctx, update, *object, 1, &props);
    if (JS_IsException(result)) outcome = std::unexpected(EngineError::exception());
    JS_FreeValue(ctx, result);
  } else if (!JS_IsNull(update) && !JS_IsUndefined(update)) {
    outcome = std::unexpected(throw_type_error(ctx, "a nested view's update property must be a function"));
  }
  JS_FreeValue(ctx, update);
  JS_FreeValue(ctx, *object);
  return outcome;
}

}  // namespace rizi_vivuz::engine::quickjs
