// Subscriptions of scripts to retained states: `on(event, handler)` of text fields, sliders,
// calendars and one-time codes. A subscription is kept with the state's record and goes with it;
// it holds the runtime and the owning view weakly, and its delivery runs once the framework hands
// the state's event to the window it was made in (after the native that caused it returned),
// through the runtime's dispatcher for the state's kind.
#include <fmt/core.h>

#include <optional>
#include <utility>

#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/entity_api_internal.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/payloads.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/scope/scope.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"
#include "zoda/window/window_handles.h"

namespace rizi_vivuz::engine::quickjs::entity_api {

namespace {

namespace input = dedo_rive::input;
namespace slider = dedo_rive::slider;
namespace otp = dedo_rive::otp_input;

constexpr const char* no_call_text = "on(...) needs a live host call; subscribe from init() or an event handler";

// Whom a subscription's handler belongs to, captured when it is made.
struct Registration {
  zoda::WeakRc<ShellRuntime> runtime;
  Kept handler;
  HandlerRegistration owner;  // the policy, application generation and view of the subscribing call
};

// Hands a state's event to the runtime's dispatcher of its kind, which builds the payload, calls
// the handler as (payload, cx) in an event frame of its owner, logs a failure (the handler stays
// subscribed) and drains the runtime's jobs. Nothing once the runtime or the owning view is gone.
template <class Dispatch>
void deliver(const Registration& r, Dispatch&& dispatch) {
  zoda::Rc<ShellRuntime> rt = r.runtime.upgrade();
  if (!rt) return;
  if (r.owner.owner && !r.owner.owner->upgrade()) return;
  dispatch(*rt);
}

// The event name's code in `names`, or the unknown-event TypeError `unknown(name)`.
template <size_t N, class Unknown>
EngineResult<uint8_t> event_code(JSContext* ctx, std::string_view name, const std::string_view (&names)[N],
                                 Unknown&& unknown) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<uint8_t>(i);
  return std::unexpected(throw_type_error(ctx, unknown(name)));
}

std::string joined(std::span<const std::string_view> names) {
  std::string out;
  for (std::string_view n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// The three arguments of every `on`: the handle, the event's name and the handler.
struct OnArguments {
  uint64_t handle = 0;
  std::string event;
  Kept handler;
};

EngineResult<OnArguments> on_arguments(JSContext* ctx, int argc, JSValueConst* argv) {
  OnArguments out;
  auto handle = handle_argument(ctx, arg(argc, argv, 0));
  if (!handle) return std::unexpected(handle.error());
  out.handle = *handle;
  auto event = string_argument(ctx, arg(argc, argv, 1));
  if (!event) return std::unexpected(event.error());
  out.event = std::move(*event);
  JSValueConst handler = arg(argc, argv, 2);
  if (!JS_IsFunction(ctx, handler)) return std::unexpected(throw_type_error(ctx, "expected a function"));
  out.handler = Kept(ctx, handler);
  return out;
}

Registration registration(JSContext* ctx, ShellRuntime& rt, Kept handler) {
  Registration r;
  if (ApplicationContext* record = ApplicationContext::of(ctx); record && record->runtime)
    r.runtime = record->runtime->weak_self();
  r.handler = std::move(handler);
  r.owner = rt.callback_owner();
  return r;
}

// Subscribes through `subscribe(store, window, app, registration)`, which answers whether the
// handle named a record it accepts; the released and no-call texts otherwise.
template <class Subscribe>
JSValue subscribe(JSContext* ctx, Kept handler, const char* released, Subscribe&& subscribe_in) {
  auto rt = alive(ctx);
  if (!rt) return JS_EXCEPTION;
  auto shared = zoda::make_rc<Registration>(registration(ctx, **rt, std::move(handler)));
  auto subscribed = scope::with_current(
      [&](zoda::Window& w, zoda::App& a) { return subscribe_in((*rt)->entity_store(), w, a, shared); });
  if (!subscribed) return type_error(ctx, no_call_text);
  if (!*subscribed) return type_error(ctx, released);
  return JS_TRUE;
}

constexpr std::string_view input_events[] = {"change", "submit", "focus", "blur", "paste_other"};
constexpr std::string_view slider_events[] = {"change", "release"};
constexpr std::string_view otp_events[] = {"change", "complete", "focus", "blur"};

}  // namespace

JSValue text_on(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int kind) {
  ServeApplication serve(ctx);
  auto args = on_arguments(ctx, argc, argv);
  if (!args) return JS_EXCEPTION;
  auto code = event_code(ctx, args->event, input_events, [](std::string_view name) {
    return fmt::format("unknown input event `{}`; expected one of: {}", name, joined(input_events));
  });
  if (!code) return JS_EXCEPTION;
  constexpr const char* released[] = {released_input, released_textarea, released_editor};
  const auto event_kind = static_cast<input::InputEvent::Kind>(*code);
  // Any of the three text kinds is accepted, whichever of the three natives is called.
  return subscribe(ctx, std::move(args->handler), released[kind],
                   [&](entities::EntityStore& store, zoda::Window& w, zoda::App& a, zoda::Rc<Registration> r) {
                     return store.subscribe_input(
                         args->handle, event_kind, w,
                         [r](const input::InputEvent& e, zoda::Window& win, zoda::App& ap) {
                           std::optional<InputSubmit> submit;
                           if (e.kind == input::InputEvent::Kind::Submit) submit = InputSubmit{e.secondary, e.shift};
                           deliver(*r, [&](ShellRuntime& rt) {
                             rt.dispatch_input_event(r->handler, r->owner, submit, win, ap);
                           });
                         },
                         a, asker(ctx));
                   });
}

JSValue slider_on(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto args = on_arguments(ctx, argc, argv);
  if (!args) return JS_EXCEPTION;
  auto code = event_code(ctx, args->event, slider_events, [](std::string_view name) {
    return fmt::format("unknown slider event `{}`; expected one of: {}", name, joined(slider_events));
  });
  if (!code) return JS_EXCEPTION;
  const auto event_kind = static_cast<slider::SliderEvent::Kind>(*code);
  return subscribe(ctx, std::move(args->handler), released_slider,
                   [&](entities::EntityStore& store, zoda::Window& w, zoda::App& a, zoda::Rc<Registration> r) {
                     return store.subscribe_slider(
                         args->handle, event_kind, w,
                         [r](const slider::SliderEvent& e, zoda::Window& win, zoda::App& ap) {
                           const SliderValue value = e.value.is_range() ? SliderValue{e.value.start(), e.value.end()}
                                                                        : SliderValue{e.value.end(), std::nullopt};
                           deliver(*r, [&](ShellRuntime& rt) {
                             rt.dispatch_slider_event(r->handler, r->owner, value, win, ap);
                           });
                         },
                         a, asker(ctx));
                   });
}

JSValue calendar_on(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto args = on_arguments(ctx, argc, argv);
  if (!args) return JS_EXCEPTION;
  if (args->event != "change")
    return type_error(ctx, fmt::format("unknown calendar event `{}`; the only one is \"change\", which reports a date "
                                       "being selected",
                                       args->event));
  return subscribe(
      ctx, std::move(args->handler), released_calendar,
      [&](entities::EntityStore& store, zoda::Window& w, zoda::App& a, zoda::Rc<Registration> r) {
        std::optional<zoda::Entity<entities::CalendarState>> state = store.calendar(args->handle, asker(ctx));
        if (!state) return false;
        // The calendar tells its observers of every change (its shown month too): a delivery
        // follows only a change of the chosen date.
        auto last = zoda::make_rc<dedo_rive::CalendarDate>(state->read(a).date);
        zoda::AnyWindowHandle window = w.handle();
        return store.subscribe_calendar(
            args->handle,
            [r, last, window](const entities::CalendarState& s, zoda::App& ap) {
              if (s.date == *last) return;
              *last = s.date;
              const DateParts dates = date_to_parts(s.date);
              (void)ap.update_window(window, [&](zoda::AnyView, zoda::Window& win, zoda::App& inner) {
                deliver(*r, [&](ShellRuntime& rt) {
                  rt.dispatch_calendar_event(r->handler, r->owner, dates, win, inner);
                });
              });
            },
            a, asker(ctx));
      });
}

JSValue otp_on(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int) {
  ServeApplication serve(ctx);
  auto args = on_arguments(ctx, argc, argv);
  if (!args) return JS_EXCEPTION;
  auto code = event_code(ctx, args->event, otp_events, [](std::string_view name) {
    return fmt::format("unknown OTP event `{}`; expected one of: {}", name, joined(otp_events));
  });
  if (!code) return JS_EXCEPTION;
  const auto event_kind = static_cast<otp::OtpEvent::Kind>(*code);
  return subscribe(ctx, std::move(args->handler), released_otp,
                   [&](entities::EntityStore& store, zoda::Window& w, zoda::App& a, zoda::Rc<Registration> r) {
                     return store.subscribe_otp(
                         args->handle, event_kind, w,
                         [r](const otp::OtpEvent&, zoda::Window& win, zoda::App& ap) {
                           deliver(*r, [&](ShellRuntime& rt) { rt.dispatch_otp_event(r->handler, r->owner, win, ap); });
                         },
                         a, asker(ctx));
                   });
}

}  // namespace rizi_vivuz::engine::quickjs::entity_api
