/*
 * Checks what a script asks of the window's overlays and carries it out on the shell root of the
 * window whose host call is running. Each `__` native enters through `native`, whose magic number
 * picks the operation. Arguments and phase are checked before `on_root` enters the root's update,
 * so a refused call leaves the root as it was. Dialog and sheet content becomes a script view
 * through `mount`, which runs inside that update. A failure leaves a JavaScript exception pending
 * in the context, and the native then answers `JS_EXCEPTION`.
 */
#include "kit/shell/engine/quickjs/overlay.h"

#include <fmt/core.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/conversions.h"
#include "kit/shell/engine/quickjs/kept.h"
#include "kit/shell/engine/quickjs/native_scope.h"
#include "kit/shell/engine/quickjs/native_table.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/engine/quickjs/values.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::engine::quickjs::overlay {

namespace {

using root::ShellRoot;

// The values are the natives' magic numbers and also index `display_names`, so a new operation
// needs its name at the same position: `CloseSheet` is 4 and finds "window.close_sheet()".
enum Op : int {
  OpenDialog,
  CloseDialog,
  CloseAllDialogs,
  OpenSheet,
  CloseSheet,
  PushToast,
  RemoveToast,
  ClearToasts,
  ShowFps,
  HideFps,
};

constexpr const char* display_names[] = {
    "window.open_dialog(content, options)", "window.close_dialog()", "window.close_all_dialogs()",
    "window.open_sheet(content)",           "window.close_sheet()",  "window.push_toast(options)",
    "window.remove_toast(id)",              "window.clear_toasts()", "show_fps_monitor(options)",
    "hide_fps_monitor()",
};
// Stands in for the `OpenSheet` name when a placement was passed, since both forms of the call
// share one native.
constexpr const char* sheet_at_name = "window.open_sheet_at(placement, content)";

// An option read further down must be listed in these arrays too, or `reject_unknown_keys` refuses
// the script that passes it.
constexpr std::string_view dialog_keys[] = {"escape_dismissable", "backdrop_dismissable"};
constexpr std::string_view toast_keys[] = {"title", "description", "level", "timeout", "id"};
constexpr std::string_view hud_keys[] = {"anchor", "frame_budget"};
// The position is the level handed to the root, so "warning" becomes 2 and the order must not
// change.
constexpr std::string_view toast_levels[] = {"info", "success", "warning", "error"};
// In the kit's order: top, bottom, left, right.
constexpr std::string_view sheet_placements[] = {"top", "bottom", "left", "right"};
// For the error message only. Lookups use the array above, whose positions become the enum's
// values: "left" is 2 there although it stands first here.
constexpr std::string_view sheet_placements_listed[] = {"left", "right", "top", "bottom"};
// In the anchor's order.
constexpr std::string_view anchor_names[] = {"top_left",   "top_right",     "bottom_left", "bottom_right",
                                             "top_center", "bottom_center", "left_center", "right_center"};

// Raises the TypeError in the context and returns the matching error, so a caller may drop the
// returned value and answer `JS_EXCEPTION`.
EngineError refuse(JSContext* ctx, const std::string& text) { return throw_type_error(ctx, text); }

// The match is exact, case included: "Top" is not found among the placements. Callers cast the
// index to an enum or a level.
template <size_t N>
std::optional<size_t> index_of(std::string_view name, const std::string_view (&names)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

// The object's first own enumerable string key that is not allowed is refused.
EngineResult<void> reject_unknown_keys(JSContext* ctx, JSValueConst object, std::span<const std::string_view> allowed,
                                       const char* display) {
  JSPropertyEnum* props = nullptr;
  uint32_t count = 0;
  // Symbols, inherited members and non-enumerable ones are not asked for, so they are never
  // refused. When this fails, QuickJS has already raised the exception and there is no list to
  // free.
  if (JS_GetOwnPropertyNames(ctx, &props, &count, object, JS_GPN_STRING_MASK | JS_GPN_ENUM_ONLY) < 0)
    return std::unexpected(EngineError::exception());
  std::optional<std::string> unknown;
  // Runs to the end even after an unknown key is found, because each entry's atom has to be freed
  // before the array is. The name is copied into `unknown` since the C string is released in the
  // same round.
  for (uint32_t i = 0; i < count; ++i) {
    if (!unknown) {
      const char* key = JS_AtomToCString(ctx, props[i].atom);
      if (key && std::find(allowed.begin(), allowed.end(), std::string_view(key)) == allowed.end()) unknown = key;
      if (key) JS_FreeCString(ctx, key);
    }
    JS_FreeAtom(ctx, props[i].atom);
  }
  js_free(ctx, props);
  if (unknown)
    return std::unexpected(
        refuse(ctx, fmt::format("unknown option `{}` for {}; expected {}", *unknown, display, listed(allowed))));
  return {};
}

// A member read as given; none when it is undefined or null.
struct Member {
  JSContext* ctx;
  // Owned here and freed by the destructor, which covers the callers' early returns. Copying is
  // deleted because a second owner would free the value twice.
  JSValue value;
  Member(JSContext* c, JSValueConst object, const char* name) : ctx(c), value(JS_GetPropertyStr(c, object, name)) {}
  ~Member() { JS_FreeValue(ctx, value); }
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;
  // To be asked before `given`: when a getter throws, the exception value is neither undefined nor
  // null and would pass for a given member.
  bool failed() const { return JS_IsException(value); }
  bool given() const { return !JS_IsUndefined(value) && !JS_IsNull(value); }
};

// ---- options

struct DialogRequest {
  bool escape_dismissable = true;
  bool backdrop_dismissable = true;
};

// Without options both flags stay true. `{ escape_dismissable: false }` gives false for that flag
// and leaves the other true, and a member set to null counts as not given.
EngineResult<DialogRequest> dialog_request(JSContext* ctx, JSValueConst options, const char* display) {
  DialogRequest out;
  if (JS_IsUndefined(options) || JS_IsNull(options)) return out;
  if (!JS_IsObject(options)) return std::unexpected(refuse(ctx, fmt::format("{} expects an options object", display)));
  if (auto r = reject_unknown_keys(ctx, options, dialog_keys, display); !r) return std::unexpected(r.error());
  for (auto [name, field] : {std::pair{"escape_dismissable", &out.escape_dismissable},
                             std::pair{"backdrop_dismissable", &out.backdrop_dismissable}}) {
    Member m(ctx, options, name);
    if (m.failed()) return std::unexpected(EngineError::exception());
    if (!m.given()) continue;
    auto b = boolean_argument(ctx, m.value);
    if (!b) return std::unexpected(b.error());
    *field = *b;
  }
  return out;
}

// A text member: none when not given; a value of another type is refused.
EngineResult<std::optional<std::string>> optional_text(JSContext* ctx, JSValueConst object, const char* name) {
  Member m(ctx, object, name);
  if (m.failed()) return std::unexpected(EngineError::exception());
  if (!m.given()) return std::optional<std::string>();
  auto text = string_argument(ctx, m.value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// Stops at the first problem, so a single exception is pending when it fails. Members that are not
// given leave the request's own defaults in place.
EngineResult<root::ToastRequest> toast_request(JSContext* ctx, JSValueConst options, const char* display) {
  if (!JS_IsObject(options))
    return std::unexpected(refuse(ctx, fmt::format("{} expects an object, such as {{ title: \"Saved\" }}", display)));
  if (auto r = reject_unknown_keys(ctx, options, toast_keys, display); !r) return std::unexpected(r.error());
  auto title = optional_text(ctx, options, "title");
  if (!title) return std::unexpected(title.error());
  if (!*title)
    return std::unexpected(refuse(ctx, fmt::format("{} requires a `title`; it is the sentence the user reads", display)));
  root::ToastRequest out;
  out.title = zoda::SharedString(**title);
  auto description = optional_text(ctx, options, "description");
  if (!description) return std::unexpected(description.error());
  if (*description) out = std::move(out).with_description(std::move(**description));
  auto level = optional_text(ctx, options, "level");
  if (!level) return std::unexpected(level.error());
  if (*level) {
    std::optional<size_t> found = index_of(**level, toast_levels);
    if (!found)
      return std::unexpected(
          refuse(ctx, fmt::format("unknown toast level `{}`; expected {}", **level, listed(toast_levels))));
    out.level = static_cast<uint8_t>(*found);
  }
  auto id = optional_text(ctx, options, "id");
  if (!id) return std::unexpected(id.error());
  if (*id) out = std::move(out).with_id(std::move(**id));
  Member timeout(ctx, options, "timeout");
  if (timeout.failed()) return std::unexpected(EngineError::exception());
  // Null and undefined differ here, unlike for the other members: null clears the timeout, so the
  // toast stays until it is dismissed, while undefined keeps the request's default.
  if (JS_IsNull(timeout.value)) {
    out.timeout = std::nullopt;
  } else if (!JS_IsUndefined(timeout.value)) {
    double ms = 0;
    // Whole milliseconds; a timeout longer than a duration holds waits as long as one can.
    if (!JS_IsNumber(timeout.value) || JS_ToFloat64(ctx, &ms, timeout.value) < 0 || !std::isfinite(ms) || ms < 0)
      return std::unexpected(refuse(ctx, fmt::format("{} expects `timeout` to be a number of milliseconds, or null to "
                                                     "keep the toast until it is dismissed",
                                                     display)));
    // The milliseconds times a million must fit a signed 64-bit integer, which allows at most
    // 9223372036854. The limit is applied before the cast because converting an out-of-range
    // double to an integer is undefined. A timeout of 1500.9 becomes 1500.
    constexpr double most_ms = static_cast<double>(std::numeric_limits<int64_t>::max() / 1'000'000);
    out.timeout = zoda::Duration::milliseconds(static_cast<int64_t>(std::trunc(std::min(ms, most_ms))));
  }
  return out;
}

// Missing options give the defaults, and so does each member left out or null.
EngineResult<root::FpsHudOptions> hud_options(JSContext* ctx, JSValueConst options, const char* display) {
  root::FpsHudOptions out;
  if (JS_IsUndefined(options) || JS_IsNull(options)) return out;
  if (!JS_IsObject(options))
    return std::unexpected(
        refuse(ctx, fmt::format("{} expects an object, such as {{ anchor: \"bottom_left\" }}", display)));
  if (auto r = reject_unknown_keys(ctx, options, hud_keys, display); !r) return std::unexpected(r.error());
  auto anchor = optional_text(ctx, options, "anchor");
  if (!anchor) return std::unexpected(anchor.error());
  if (*anchor) {
    // The index is cast to the anchor enum below, so "bottom_left" becomes 2 and the names must
    // keep the enum's order.
    std::optional<size_t> found = index_of(**anchor, anchor_names);
    if (!found) {
      std::string names;
      for (std::string_view n : anchor_names) names += (names.empty() ? "" : ", ") + std::string(n);
      return std::unexpected(
          refuse(ctx, fmt::format("{}: unknown anchor `{}`; expected one of {}", display, **anchor, names)));
    }
    out.anchor = static_cast<vave_vav::Anchor>(*found);
  }
  Member budget(ctx, options, "frame_budget");
  if (budget.failed()) return std::unexpected(EngineError::exception());
  if (budget.given()) {
    auto ms = number_argument(ctx, budget.value);
    if (!ms) return std::unexpected(ms.error());
    // Turns away zero, negative numbers, NaN and infinity, so the multiplication below starts from
    // a finite positive number.
    if (!std::isfinite(*ms) || !(*ms > 0))
      return std::unexpected(refuse(ctx, fmt::format("{}: frame_budget must be a positive number of milliseconds", display)));
    // A budget longer than a duration can hold is refused, not cut short.
    const double nanos = *ms * 1e6;
    // As a double this literal is 2 to the 63rd, the first value a signed 64-bit integer cannot
    // hold, hence `>=`. A budget of 16.5 ms gives 16500000 ns and passes; 1e13 ms gives 1e19 and
    // raises a RangeError, not the TypeError used for other bad options.
    if (nanos >= 9223372036854775807.0) {
      throw_range_error(ctx, fmt::format("{} milliseconds are outside the supported duration range", display));
      return std::unexpected(EngineError::exception());
    }
    out.frame_budget = zoda::Duration::nanoseconds(static_cast<int64_t>(std::llround(nanos)));
  }
  return out;
}

// ---- the call

// "render" in a render, "none" without a host call, "layout" for any other phase that is
// neither an event nor a task.
EngineResult<void> guard(JSContext* ctx, const char* display) {
  // Empty without a host call. An empty optional equals neither phase, so that case falls through
  // to the refusal as "none".
  std::optional<scope::Phase> phase = scope::current_phase();
  if (phase == scope::Phase::Event || phase == scope::Phase::Task) return {};
  std::string_view word = !phase ? "none" : *phase == scope::Phase::Render ? "render" : "layout";
  return std::unexpected(refuse(ctx, fmt::format("{} is not allowed during the `{}` phase; overlays may only be opened "
                                                 "or closed while handling an event or a task",
                                                 display, word)));
}

// What a native answers, made inside the root's update.
struct Answer {
  // `Failed` carries no message: it says the callback left an exception pending in the context,
  // which `on_root` then passes on as `JS_EXCEPTION`.
  enum class Kind : uint8_t { Undefined, Boolean, Number, Failed } kind = Kind::Undefined;
  double number = 0;
  bool boolean = false;
  // Pass `of` a bool or a size_t itself; another integer type converts equally well to both and
  // makes the call ambiguous.
  static Answer of(bool b) { return {Kind::Boolean, 0, b}; }
  static Answer of(size_t n) { return {Kind::Number, static_cast<double>(n), false}; }
};

// `f(root, window, cx)` on the current call's window's shell root, then its answer as a value.
template <class F>
JSValue on_root(JSContext* ctx, const char* display, F&& f) {
  // Two kinds of absence: the outer optional is empty when no host call is running, so there is no
  // window to act on; the inner one is empty when the window's first view is not a `ShellRoot`.
  // They get different messages below.
  std::optional<std::optional<Answer>> answer = scope::with_current([&](zoda::Window& window, zoda::App& app) {
    return ShellRoot::update(window, app, [&](ShellRoot& root, zoda::Window& w, ShellRoot::Context& cx) {
      return f(root, w, cx);
    });
  });
  if (!answer)
    return JS_ThrowTypeError(ctx, "%s needs a live host call; call it from init(), an event handler or a task", display);
  if (!*answer)
    return JS_ThrowTypeError(
        ctx, "%s needs a ShellRoot as the window's first view; this window was opened with another view", display);
  switch ((*answer)->kind) {
    case Answer::Kind::Undefined: return JS_UNDEFINED;
    case Answer::Kind::Boolean: return JS_NewBool(ctx, (*answer)->boolean);
    case Answer::Kind::Number: return JS_NewFloat64(ctx, (*answer)->number);
    case Answer::Kind::Failed: return JS_EXCEPTION;
  }
  return JS_UNDEFINED;
}

// A missing argument reads as undefined, so leaving options out and passing undefined take the
// same path. The value is borrowed from the caller's array and must not be freed.
JSValue arg(int argc, JSValueConst* argv, int i) { return i < argc ? argv[i] : JS_UNDEFINED; }

// Asks only whether the value is an object, so a string, a number or missing content gets this
// message before options or placement are looked at.
EngineResult<void> content_object(JSContext* ctx, JSValueConst content) {
  if (JS_IsObject(content)) return {};
  return std::unexpected(refuse(ctx, "expected a function returning an element; open_dialog and open_sheet take a "
                                     "function, not an element and not a view class"));
}

JSValue open_dialog(JSContext* ctx, JSValueConst content, JSValueConst options) {
  const char* display = display_names[OpenDialog];
  if (!content_object(ctx, content)) return JS_EXCEPTION;
  auto request = dialog_request(ctx, options, display);
  // Stops at the first failure: when the options were refused an exception is already pending, and
  // `guard` must not raise another over it.
  if (!request || !guard(ctx, display)) return JS_EXCEPTION;
  return on_root(ctx, display, [&](ShellRoot& root, zoda::Window& window, ShellRoot::Context& cx) {
    // Mounted inside the update, so no view is created for a window without a shell root. If
    // mounting fails the exception is pending and the root has not been touched.
    auto view = mount(ctx, content, cx.app());
    if (!view) return Answer{Answer::Kind::Failed};
    root.open_dialog_with(zoda::AnyView(*view), request->escape_dismissable, request->backdrop_dismissable, window, cx);
    // The script gets the number of dialogs the root holds after this one was handed to it.
    return Answer::of(root.dialogs().size());
  });
}

JSValue open_sheet(JSContext* ctx, JSValueConst placement, JSValueConst content) {
  // Undefined stands for plain `open_sheet`, which uses the right edge. Any other value, null
  // included, counts as a placement and has to be text.
  const bool at = !JS_IsUndefined(placement);
  const char* display = at ? sheet_at_name : display_names[OpenSheet];
  if (!content_object(ctx, content)) return JS_EXCEPTION;
  std::optional<std::string> place;
  if (at) {
    auto text = string_argument(ctx, placement);
    if (!text) return JS_EXCEPTION;
    place = std::move(*text);
  }
  // Comes before the placement's name is looked up: "middle" passed during a render gets the phase
  // message, and the unknown-placement message only in an event or a task.
  if (!guard(ctx, display)) return JS_EXCEPTION;
  root::SheetPlacement chosen = root::SheetPlacement::Right;
  if (place) {
    std::optional<size_t> found = index_of(*place, sheet_placements);
    if (!found) {
      (void)refuse(ctx, fmt::format("unknown sheet placement `{}`; expected {}", *place, listed(sheet_placements_listed)));
      return JS_EXCEPTION;
    }
    chosen = static_cast<root::SheetPlacement>(*found);
  }
  return on_root(ctx, display, [&](ShellRoot& root, zoda::Window& window, ShellRoot::Context& cx) {
    auto view = mount(ctx, content, cx.app());
    if (!view) return Answer{Answer::Kind::Failed};
    root.open_sheet(chosen, zoda::AnyView(*view), window, cx);
    return Answer{};
  });
}

// The shared entry of the ten natives. Operations that take arguments finish in the first switch,
// each with its own checks; the others leave it and share one `guard` and one root update.
JSValue native(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv, int magic) {
  // Stays alive until the native returns, so it spans the argument checks, the mounting and the
  // root's update.
  ServeApplication serve(ctx);
  const Op op = static_cast<Op>(magic);
  const char* display = display_names[op];
  switch (op) {
    case OpenDialog: return open_dialog(ctx, arg(argc, argv, 0), arg(argc, argv, 1));
    case OpenSheet: return open_sheet(ctx, arg(argc, argv, 0), arg(argc, argv, 1));
    case PushToast: {
      // The request is complete before the root is entered, so script getters on the options
      // object run outside the root's update.
      auto request = toast_request(ctx, arg(argc, argv, 0), display);
      if (!request || !guard(ctx, display)) return JS_EXCEPTION;
      return on_root(ctx, display, [&](ShellRoot& root, zoda::Window& window, ShellRoot::Context& cx) {
        root.push_toast(std::move(*request), window, cx);
        return Answer{};
      });
    }
    case RemoveToast: {
      auto id = string_argument(ctx, arg(argc, argv, 0));
      if (!id || !guard(ctx, display)) return JS_EXCEPTION;
      return on_root(ctx, display, [&](ShellRoot& root, zoda::Window&, ShellRoot::Context& cx) {
        return Answer::of(root.remove_toast(*id, cx));
      });
    }
    case ShowFps: {
      auto options = hud_options(ctx, arg(argc, argv, 0), display);
      if (!options || !guard(ctx, display)) return JS_EXCEPTION;
      return on_root(ctx, display, [&](ShellRoot& root, zoda::Window&, ShellRoot::Context& cx) {
        root.show_fps_monitor(*options, cx);
        return Answer{};
      });
    }
    default: break;
  }
  if (!guard(ctx, display)) return JS_EXCEPTION;
  return on_root(ctx, display, [&](ShellRoot& root, zoda::Window& window, ShellRoot::Context& cx) {
    switch (op) {
      case CloseDialog: return Answer::of(root.close_dialog(window, cx));
      case CloseAllDialogs: {
        // Counted before closing, because the script is told how many dialogs were open and the
        // stack no longer shows that afterwards.
        const size_t open = root.dialogs().size();
        root.close_all_dialogs(window, cx);
        return Answer::of(open);
      }
      case CloseSheet: return Answer::of(root.close_sheet(window, cx));
      case ClearToasts: root.clear_toasts(cx); return Answer{};
      // Reached by `HideFps` alone, since the operations with arguments have already returned from
      // the switch above.
      default: return Answer::of(root.hide_fps_monitor(cx));
    }
  });
}

// The third entry comes back to `native` as `magic`, and the last is how many arguments that
// operation reads. `__open_sheet` takes the placement first and the content second.
const MagicNative natives[] = {
    {"__open_dialog", &native, OpenDialog, 2},     {"__close_dialog", &native, CloseDialog, 0},
    {"__close_all_dialogs", &native, CloseAllDialogs, 0}, {"__open_sheet", &native, OpenSheet, 2},
    {"__close_sheet", &native, CloseSheet, 0},     {"__push_toast", &native, PushToast, 1},
    {"__remove_toast", &native, RemoveToast, 1},   {"__clear_toasts", &native, ClearToasts, 0},
    {"__show_fps_monitor", &native, ShowFps, 1},   {"__hide_fps_monitor", &native, HideFps, 0},
};

}  // namespace

std::string listed(std::span<const std::string_view> names) {
  std::string out;
  // The separator goes before each name but the first. With three names, index 1 adds ", " and
  // index 2, being the last, adds " or ". An empty list gives an empty string.
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " or " : ", ";
    out += names[i];
  }
  return out;
}

EngineResult<zoda::Entity<view::ScriptView>> mount(JSContext* ctx, JSValueConst content, zoda::App& app) {
  zoda::Rc<ShellRuntime> runtime;
  std::optional<scope::ViewHandle> owner;
  // The frame holds its runtime weakly, so the upgrade may come back empty, as it does when no
  // frame is current; the application's global runtime is then used. A missing view has no such
  // fallback and is refused.
  scope::inspect_innermost([&](const scope::Frame& frame) {
    runtime = frame.runtime.upgrade();
    owner = frame.view;
  });
  if (!runtime) runtime = ShellRuntime::global(app);
  if (!runtime) return std::unexpected(refuse(ctx, "the shell runtime is not installed on this application"));
  // The overlay's object lives in the application context of the view that opens it, and keeps it.
  if (!owner)
    return std::unexpected(refuse(ctx, "an overlay needs a current script view to belong to; open it from a view's "
                                       "init(), event handler or task"));
  // Borrowed from the opener's entity. What the overlay needs is copied out of it in the next
  // statement, before `new_entity` changes the app.
  const ViewObject& opener = owner->read(app).object;
  // `Kept` holds the content beyond this call, since the view draws it later. The flag is a new
  // one, not shared with the opener. The current call's generation is preferred, and the opener's
  // is used only when there is none.
  ViewObject object{opener.context, Kept(ctx, content), zoda::make_rc<bool>(false), opener.registration,
                    scope::current_application_generation() ? scope::current_application_generation()
                                                            : opener.application_generation};
  // Read while the opening call is still current, so the view is made with that call's policy and
  // not with whichever is current when it later draws.
  zoda::Rc<policy::Policy> policy = scope::policy();
  // Dropped as a nested view is: it takes its own tasks along, never the application that opened
  // it, whose retained records (docks, inputs) outlive a closed dialog or toast.
  return app.new_entity<view::ScriptView>([&](zoda::Context<view::ScriptView>& cx) {
    return view::ScriptView::make(runtime, std::move(object), std::move(policy), cx.entity_id());
  });
}

EngineResult<void> install(JSContext* ctx) { return install_magic_natives(ctx, natives); }

}  // namespace rizi_vivuz::engine::quickjs::overlay
