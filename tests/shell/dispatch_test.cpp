// Deliveries to script handlers: the exact payload of every dispatcher (keys and order included),
// the deliveries each drops and what it says about them, failing handlers, the recorded runtime
// failure, the handler's own context when several applications share a runtime, the string-named
// action, and two small natives of the context.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/shell/action/shell_action.h"
#include "kit/shell/component_registry/callbacks.h"
#include "kit/shell/engine/quickjs/callback_guard.h"
#include "kit/shell/engine/quickjs/payloads.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/host_modules/host_value.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/elements/interactivity.h"
#include "zoda/platform/input.h"

namespace dispatch_test {

namespace qjs = rizi_vivuz::engine::quickjs;
using rizi_vivuz::view::ScriptView;
using zoda::App;
using zoda::Window;

// A handler that keeps the JSON of its arguments (their keys first: undefined values show as
// keys that JSON leaves out) and counts its calls.
constexpr const char* kRecorder =
    "(...args) => { const cx = args.pop(); globalThis.calls = (globalThis.calls || 0) + 1;"
    " globalThis.got = args.map(a => (a !== null && typeof a === 'object' && !Array.isArray(a) ? JSON.stringify(Object.keys(a)) : '') + "
    "JSON.stringify(a === undefined ? '(undefined)' : a)).join(' ');"
    " globalThis.had_cx = typeof cx === 'object'; }";

// Tests the path from a native dispatch call to a script function and back. The fixture evaluates
// a script function, records it in the runtime's callback arena, delivers to it by id inside a
// window, and reads back what it left on globalThis. Payloads are compared as exact JSON text,
// while dropped or failing deliveries are checked through log lines or returned errors. Fixture
// tests share one runtime and one default application context per test. The tests at the end need
// no recorded handler and cover action equality, two context natives and payload building in a
// bare engine.
struct Dispatch : testing::Test {
  // Declared before the runtime, so the test app outlives it when the fields are destroyed.
  shell_test::WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = shell_test::isolated_runtime();
  rizi_vivuz::runtime::ApplicationGenerationRef generation = *rt->new_application_generation();
  // A borrowed pointer: the runtime made the context, and nothing here frees it.
  qjs::ApplicationContext* app = *rt->new_application_context(generation);

  ~Dispatch() override {
    // Released while `w` still exists, so work left by the release can run in the next line. A
    // test may have emptied `rt` already; doing so again changes nothing.
    rt = {};
    w.t.run_until_parked();
  }

  // Evaluates the source as a global script and keeps its completion value. An object literal must
  // therefore be in parentheses, as in "({})", because a bare brace would open a block.
  qjs::Kept function(std::string_view source, qjs::ApplicationContext* in = nullptr) {
    qjs::Kept kept;
    auto made = rt->with_js_in(in ? *in : *app, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      JSValue f = JS_Eval(ctx, source.data(), source.size(), "<handler>", JS_EVAL_TYPE_GLOBAL);
      // Leaves `kept` empty. There is no value to free, since the exception marker holds no
      // reference.
      if (JS_IsException(f)) return std::unexpected(qjs::EngineError::exception());
      // `Kept` has to hold a reference of its own, because the one from JS_Eval is given up on the
      // next line.
      kept = qjs::Kept(ctx, f);
      JS_FreeValue(ctx, f);
      return {};
    });
    EXPECT_TRUE(made) << (made ? "" : made.error().message());
    return kept;
  }
  // A committed handler of a build, owned by `owner` (a view) and `load` when given.
  uint64_t handler(std::string_view source = kRecorder, std::optional<zoda::AnyWeakEntity> owner = std::nullopt,
                   std::optional<rizi_vivuz::runtime::ApplicationGenerationRef> load = std::nullopt,
                   qjs::ApplicationContext* in = nullptr) {
    // Each call is one whole build holding a single callback. Ids from earlier calls can still be
    // delivered after a later commit, which the tests that make two or three handlers before
    // dispatching rely on.
    auto& arena = *rt->callbacks().borrow_mut();
    (void)arena.begin();
    // The function is made in `in` but recorded under `load`, and the two are not checked against
    // each other here; one test crosses them on purpose.
    uint64_t id = arena.push({std::nullopt, function(source, in), std::move(owner), load ? *load : generation});
    arena.commit();
    return id;
  }
  // Gives JSON text, so a string comes back with quotes and escapes, and "undefined" means no
  // recorder has run in that context. A failed evaluation returns its error text, which then shows
  // up in the comparison.
  std::string got(qjs::ApplicationContext* in = nullptr) {
    auto r = shell_test::eval_json(*rt, in ? *in : *app, "globalThis.got");
    return r ? *r : r.error();
  }
  // Dereferences `rt`, so a test that has released the runtime must use `w.in_window` instead.
  template <class F>
  void in_window(F f) {
    w.in_window([&](Window& window, App& a) { f(*rt, window, a); });
  }
};

// Without `key_char` the payload keeps that key with an undefined value: it appears in the key
// list but not in the JSON.
zoda::Keystroke keystroke(std::string key, zoda::Modifiers modifiers, std::optional<std::string> key_char = {}) {
  zoda::Keystroke k;
  k.key = std::move(key);
  k.modifiers = modifiers;
  k.key_char = std::move(key_char);
  return k;
}

// A payload's text as `got` holds it: JSON-quoted.
std::string quoted(const std::string& text) {
  // Escapes only double quotes, so {"x":5} becomes "{\"x\":5}". A payload with a backslash or a
  // control character would need more than this to match; other bytes pass through as they are.
  std::string out = "\"";
  for (char ch : text) out += ch == '"' ? std::string("\\\"") : std::string(1, ch);
  return out + "\"";
}

// Spliced into expected payloads as text, so the order of the five flags matters as much as their
// values.
constexpr const char* kNoModifiers = R"({"shift":false,"control":false,"alt":false,"platform":false,"function":false})";

// An object argument is recorded as its key list followed directly by its JSON, and other
// arguments as JSON alone. Several arguments are joined by a space, as in the list row whose item
// key comes before its payload.
TEST_F(Dispatch, EveryPayloadHasItsKeysInOrder) {
  using Run = std::function<void(qjs::ShellRuntime&, uint64_t, Window&, App&)>;
  zoda::Modifiers super_shift;
  // The platform flag is written "cmd" in the keystroke text, so this set with the key s gives
  // "cmd-shift-s".
  super_shift.platform = super_shift.shift = true;
  zoda::Modifiers fn_ctrl_alt;
  fn_ctrl_alt.function = fn_ctrl_alt.control = fn_ctrl_alt.alt = true;
  // Local positions are the window position minus this origin: (5, 30) gives (-5, 10). The
  // negative x shows that a point outside the element is not clamped to it.
  const zoda::Bounds<zoda::Pixels> box{{zoda::px(10), zoda::px(20)}, {zoda::px(100), zoda::px(50)}};
  struct Case {
    const char* what;
    Run run;
    std::string payload;
  };
  const std::string mods = kNoModifiers;
  // A key can be missing in two ways. With no held state, as in the escape row, `is_held` leaves
  // the key list too; a missing character keeps `key_char` in the list and loses it only in the
  // JSON.
  const std::string keys_of_key = R"(["key","keystroke","key_char","is_held","modifiers"])";
  const std::vector<Case> cases = {
      {"super+shift+s, repeating",
       [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_key(id, keystroke("s", super_shift), true, win, a); },
       keys_of_key + R"({"key":"s","keystroke":"cmd-shift-s","is_held":true,"modifiers":{"shift":true,"control":false,"alt":false,"platform":true,"function":false}})"},
      {"fn+ctrl+alt+k",
       [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_key(id, keystroke("k", fn_ctrl_alt), false, win, a); },
       keys_of_key + R"({"key":"k","keystroke":"fn-ctrl-alt-k","is_held":false,"modifiers":{"shift":false,"control":true,"alt":true,"platform":false,"function":true}})"},
      {"escape going up: no held flag, no character",
       [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_key(id, keystroke("escape", {}), std::nullopt, win, a); },
       R"(["key","keystroke","key_char","modifiers"]{"key":"escape","keystroke":"escape","modifiers":)" + mods + "}"},
      {"a typed character",
       [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_key(id, keystroke("a", {}, "a"), false, win, a); },
       keys_of_key + R"({"key":"a","keystroke":"a","key_char":"a","is_held":false,"modifiers":)" + mods + "}"},
      {"modifiers changed",
       [&](auto& r, uint64_t id, Window& win, App& a) {
         // The plain capslock flag reaches the script wrapped in an object, as {"on":true}.
         r.dispatch_modifiers_changed(id, zoda::ModifiersChangedEvent{super_shift, true}, win, a);
       },
       R"(["modifiers","capslock"]{"modifiers":{"shift":true,"control":false,"alt":false,"platform":true,"function":false},"capslock":{"on":true}})"},
      {"a pointer click",
       [&](auto& r, uint64_t id, Window& win, App& a) {
         // Press and release carry the same count and modifiers, so this row does not tell which
         // of the two the payload reads.
         zoda::MouseDownEvent down{zoda::MouseButton::Left, {}, super_shift, 2};
         zoda::MouseUpEvent up{zoda::MouseButton::Left, {}, super_shift, 2};
         r.dispatch_click(id, zoda::ClickEvent{zoda::element::MouseClick{down, up}}, win, a);
       },
       R"(["click_count","modifiers"]{"click_count":2,"modifiers":{"shift":true,"control":false,"alt":false,"platform":true,"function":false}})"},
      {"a keyboard click",
       [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_click(id, zoda::ClickEvent{}, win, a); },
       R"(["click_count","modifiers"]{"click_count":1,"modifiers":)" + mods + "}"},
      {"a navigation button with bounds reads left",
       [&](auto& r, uint64_t id, Window& win, App& a) {
         // The payload has no name of its own for this button and falls back to "left".
         r.dispatch_mouse_button(id, zoda::MouseButton::NavigateBack, 1, {}, &box, {zoda::px(5), zoda::px(30)}, win, a);
       },
       R"(["button","click_count","position","local_position","bounds","modifiers"]{"button":"left","click_count":1,"position":{"x":5,"y":30},"local_position":{"x":-5,"y":10},"bounds":{"x":10,"y":20,"width":100,"height":50},"modifiers":)" +
           mods + "}"},
      {"a press before the element was painted",
       [&](auto& r, uint64_t id, Window& win, App& a) {
         // With null bounds, `local_position` and `bounds` stay in the key list with undefined
         // values, so only the JSON loses them.
         r.dispatch_mouse_button(id, zoda::MouseButton::Middle, 1, {}, nullptr, {zoda::px(5), zoda::px(6)}, win, a);
       },
       R"(["button","click_count","position","local_position","bounds","modifiers"]{"button":"middle","click_count":1,"position":{"x":5,"y":6},"modifiers":)" +
           mods + "}"},
      {"a list row's press",
       [&](auto& r, uint64_t id, Window& win, App& a) {
         // The item key is a first argument of its own, ahead of the payload. Local position: (15
         // - 10, 25 - 20) = (5, 5).
         r.dispatch_item_mouse_button(id, "row-7", zoda::MouseButton::Right, 1, {}, &box, {zoda::px(15), zoda::px(25)}, win, a);
       },
       R"("row-7" ["button","click_count","position","local_position","bounds","modifiers"]{"button":"right","click_count":1,"position":{"x":15,"y":25},"local_position":{"x":5,"y":5},"bounds":{"x":10,"y":20,"width":100,"height":50},"modifiers":)" +
           mods + "}"},
      {"a move",
       [&](auto& r, uint64_t id, Window& win, App& a) {
         // Takes the bounds by reference where the button and wheel calls take a pointer, so a
         // move has no form without bounds.
         r.dispatch_mouse_move(id, zoda::MouseMoveEvent{{zoda::px(20), zoda::px(30)}, std::nullopt, {}}, box, win, a);
       },
       R"(["position","local_position","bounds","modifiers"]{"position":{"x":20,"y":30},"local_position":{"x":10,"y":10},"bounds":{"x":10,"y":20,"width":100,"height":50},"modifiers":)" +
           mods + "}"},
      {"three lines at 20 px",
       [&](auto& r, uint64_t id, Window& win, App& a) {
         // Lines are turned into pixels with the line height passed below: 3 lines at 20 px give a
         // `delta` of 60, while `delta_lines` keeps the 3.
         zoda::ScrollWheelEvent e{{zoda::px(12), zoda::px(22)}, zoda::ScrollDelta::lines(0, 3), {}, zoda::TouchPhase::Started};
         r.dispatch_scroll_wheel(id, e, &box, zoda::px(20), win, a);
       },
       R"(["delta","delta_lines","touch_phase","position","local_position","bounds","modifiers"]{"delta":{"x":0,"y":60},"delta_lines":{"x":0,"y":3},"touch_phase":"started","position":{"x":12,"y":22},"local_position":{"x":2,"y":2},"bounds":{"x":10,"y":20,"width":100,"height":50},"modifiers":)" +
           mods + "}"},
      {"a pixel scroll",
       [&](auto& r, uint64_t id, Window& win, App& a) {
         // Pixels pass through and the line height of 20 has no effect; `delta_lines` stays as a
         // key with an undefined value.
         zoda::ScrollWheelEvent e{{zoda::px(1), zoda::px(2)}, zoda::ScrollDelta::pixels(-4.5f, 8), {}, zoda::TouchPhase::Ended};
         r.dispatch_scroll_wheel(id, e, nullptr, zoda::px(20), win, a);
       },
       R"(["delta","delta_lines","touch_phase","position","local_position","bounds","modifiers"]{"delta":{"x":-4.5,"y":8},"touch_phase":"ended","position":{"x":1,"y":2},"modifiers":)" +
           mods + "}"},
      {"a drop with a path that is not UTF-8",
       [&](auto& r, uint64_t id, Window& win, App& a) {
         // Neither \xff nor \xfe can occur in UTF-8. Each becomes one replacement character, and
         // the path is still delivered rather than dropped.
         const std::vector<std::string> paths = {"/tmp/a b", "/tmp/\xff\xfe.txt"};
         r.dispatch_file_drop(id, paths, win, a);
       },
       R"(["paths"]{"paths":["/tmp/a b","/tmp/��.txt"]})"},
      {"an empty drop",
       [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_file_drop(id, {}, win, a); }, R"(["paths"]{"paths":[]})"},
      {"an action", [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_action(id, "save", win, a); },
       R"(["action"]{"action":"save"})"},
      {"a change", [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_change(id, true, win, a); }, "true"},
      {"a step", [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_step(id, "increment", win, a); },
       R"("increment")"},
      {"a signal", [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_signal(id, win, a); }, "[]{}"},
      {"panel sizes",
       [&](auto& r, uint64_t id, Window& win, App& a) {
         // All three sizes are exact in binary floating point, so the JSON shows no rounding
         // digits.
         const float sizes[] = {120, 80.5f, 200};
         r.dispatch_resize(id, sizes, win, a);
       },
       "[120,80.5,200]"},
      {"an item key", [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_item_key(id, "k2", win, a); }, R"("k2")"},
      {"a size", [&](auto& r, uint64_t id, Window& win, App& a) { r.dispatch_size_change(id, 100.5f, 20, win, a); },
       R"(["width","height"]{"width":100.5,"height":20})"},
      {"a link address", [&](auto& r, uint64_t id, Window& win, App& a) {
         // The event arrives in a type-erased box; a boxed std::string reaches the script as a
         // plain string.
         r.dispatch_host_event(id, zoda::Box::make<std::string>("https://example.com/"), win, a);
       },
       R"("https://example.com/")"},
      {"a host value", [&](auto& r, uint64_t id, Window& win, App& a) {
         using rizi_vivuz::host_modules::HostValue;
         // A boxed HostValue is converted with its nested values. The number 1.0 prints as 1,
         // since JavaScript has no separate integer form.
         r.dispatch_host_event(id, zoda::Box::make<HostValue>(HostValue(HostValue::Array{HostValue(1.0), HostValue("x")})), win, a);
       },
       R"([1,"x"])"},
  };
  for (const Case& c : cases) {
    // Each row gets a new handler but shares `got`. A delivery that never arrived would leave the
    // previous row's text there, which differs from the row's own, so the comparison would fail.
    uint64_t id = handler();
    in_window([&](qjs::ShellRuntime& r, Window& win, App& a) { c.run(r, id, win, a); });
    EXPECT_EQ(got(), quoted(c.payload)) << c.what;
  }
}

// These dispatchers take the function and its registration directly instead of an id from the
// callback arena.
TEST_F(Dispatch, RegisteredHandlersGetTheirPayloadsAndADockHandlerOnlyCx) {
  using Run = std::function<void(qjs::ShellRuntime&, const qjs::Kept&, const qjs::HandlerRegistration&, Window&, App&)>;
  struct Case {
    const char* what;
    Run run;
    std::string payload;
  };
  // A slider value with an end gives an array and one without gives a bare number: {20, 80} reads
  // [20,80] and {42.5, {}} reads 42.5. The dock handler gets no argument besides cx, so joining
  // nothing records an empty string.
  const std::vector<Case> cases = {
      {"a submit with shift",
       [](auto& r, auto& f, auto& o, Window& w, App& a) { r.dispatch_input_event(f, o, qjs::InputSubmit{false, true}, w, a); },
       R"(["secondary","shift"]{"secondary":false,"shift":true})"},
      {"a change of the text",
       [](auto& r, auto& f, auto& o, Window& w, App& a) { r.dispatch_input_event(f, o, std::nullopt, w, a); }, "[]{}"},
      {"a range slider",
       [](auto& r, auto& f, auto& o, Window& w, App& a) { r.dispatch_slider_event(f, o, qjs::SliderValue{20, 80}, w, a); },
       "[20,80]"},
      {"a single slider",
       [](auto& r, auto& f, auto& o, Window& w, App& a) { r.dispatch_slider_event(f, o, qjs::SliderValue{42.5f, {}}, w, a); },
       "42.5"},
      {"a range with a start only",
       [](auto& r, auto& f, auto& o, Window& w, App& a) {
         // The missing end date becomes null, so the script still sees an array of two entries.
         const std::optional<std::string> dates[] = {"2024-02-29", std::nullopt};
         r.dispatch_calendar_event(f, o, dates, w, a);
       },
       R"(["2024-02-29",null])"},
      {"a code", [](auto& r, auto& f, auto& o, Window& w, App& a) { r.dispatch_otp_event(f, o, w, a); }, "[]{}"},
      {"a dock layout", [](auto& r, auto& f, auto& o, Window& w, App& a) { r.dispatch_dock_event(f, o, w, a); }, ""},
  };
  for (const Case& c : cases) {
    qjs::Kept f = function(kRecorder);
    // Uses the generation of the context in which function() made the handler, and names no owning
    // view.
    qjs::HandlerRegistration owner{rizi_vivuz::policy::default_policy(), generation, std::nullopt};
    in_window([&](qjs::ShellRuntime& r, Window& win, App& a) { c.run(r, f, owner, win, a); });
    EXPECT_EQ(got(), quoted(c.payload)) << c.what;
    // The recorder takes its last argument as cx and writes this flag on each call. It matters
    // most for the dock row, where the recorded payload is empty.
    EXPECT_EQ(*shell_test::eval_json(*rt, *app, "had_cx"), "true") << c.what;
  }
}

TEST_F(Dispatch, StaleDeliveriesAreDroppedWithTheirDebugLineAndTheRetiredTestComesFirst) {
  // Lets debug lines through for rizi_vivuz, the level at which dropped deliveries are reported.
  shell_test::LogLines log("warn,rizi_vivuz=debug");
  std::optional<zoda::Entity<ScriptView>> view;
  w.t.update([&](App& a) { view = a.new_entity<ScriptView>([](zoda::Context<ScriptView>&) { return ScriptView{}; }); });
  // 1 << 30 is 1073741824, an id that none of the handlers below receive, so the arena has no
  // callback for it.
  const uint64_t superseded = 1u << 30;
  // A load of its own, so that retiring it leaves the fixture's generation in use for the other
  // two handlers.
  auto retired_load = *rt->new_application_generation();
  (void)rt->new_application_context(retired_load);
  // This handler is stale in two ways, by its retired load and by its released view. The message
  // expected below names the load, which pins the order of the two tests.
  const uint64_t retired = handler(kRecorder, view->any().downgrade(), retired_load);
  const uint64_t released = handler(kRecorder, view->any().downgrade());
  const uint64_t sized = handler(kRecorder, view->any().downgrade());
  retired_load->retire();
  // Drops the strong handle; the handlers hold weak ones, which cannot keep the view alive.
  // Running the parked work lets the release finish before anything is delivered.
  view.reset();
  w.t.run_until_parked();
  in_window([&](qjs::ShellRuntime& r, Window& win, App& a) {
    r.dispatch_click(superseded, zoda::ClickEvent{}, win, a);
    r.dispatch_key(retired, keystroke("a", {}), false, win, a);
    r.dispatch_mouse_button(released, zoda::MouseButton::Left, 1, {}, nullptr, {}, win, a);
    r.dispatch_size_change(sized, 1, 1, win, a);
    r.dispatch_size_change(superseded, 1, 1, win, a);
  });
  EXPECT_EQ(log.count(fmt::format("click callback {} belongs to a superseded render pass", superseded)), 1u);
  EXPECT_EQ(log.count(fmt::format("key callback {} belongs to a retired application", retired)), 1u);
  EXPECT_EQ(log.count(fmt::format("mouse button callback {} owner has been released", released)), 1u);
  // Size changes are dropped silently, both for a released owner and for an unknown id.
  EXPECT_EQ(log.count("size change"), 0u);
  // The three lines matched above are the whole log, so no drop was reported twice.
  EXPECT_EQ(log.lines.size(), 3u);
  // The recorder never ran, since any call would have set `got`.
  EXPECT_EQ(got(), "undefined");
  // A component callback hears why, as its error.
  in_window([&](qjs::ShellRuntime& r, Window& win, App& a) {
    // Here the reason comes back to the caller as an error, with slightly different words:
    // "superseded render" and not "superseded render pass".
    EXPECT_EQ(r.dispatch_component_event(superseded, {}, win, a).error().message(),
              fmt::format("component callback {} belongs to a superseded render", superseded));
    EXPECT_EQ(r.dispatch_component_event(released, {}, win, a).error().message(),
              fmt::format("component callback {} owner has been released", released));
  });
}

TEST_F(Dispatch, AThrowingHandlerIsLoggedWithItsStackAndLosesOnlyTheNestedWorkItQueued) {
  shell_test::LogLines log;
  // A native that queues one nested operation, as the view natives do.
  ASSERT_TRUE(rt->with_js_in(*app, [&](JSContext* ctx) -> qjs::EngineResult<void> {
    // QuickJS takes a plain function pointer, so the lambda cannot capture `rt` and finds the
    // runtime through the context it is called with.
    JSValue queue = JS_NewCFunction(ctx, [](JSContext* c, JSValueConst, int, JSValueConst*) -> JSValue {
      // The boxed 1 is only there to be counted; the test never runs the operation.
      qjs::ApplicationContext::of(c)->runtime->queue_nested({zoda::Box::make<int>(1)});
      return JS_UNDEFINED;
    }, "__test_queue", 0);
    JSValue global = JS_GetGlobalObject(ctx);
    // JS_SetPropertyStr takes over the reference to `queue`, so only `global` is freed afterwards.
    JS_SetPropertyStr(ctx, global, "__test_queue", queue);
    JS_FreeValue(ctx, global);
    return {};
  }));
  const uint64_t fails = handler("(e, cx) => { __test_queue(); throw new Error('boom'); }");
  const uint64_t queues = handler("(e, cx) => { __test_queue(); }");
  in_window([&](qjs::ShellRuntime& r, Window& win, App& a) {
    r.dispatch_click(fails, zoda::ClickEvent{}, win, a);
    // The handler queued one operation before it threw, and that one has been removed again: the
    // length went from 0 to 1 and back.
    EXPECT_EQ(r.pending_nested_len(), 0u);
    r.dispatch_click(queues, zoda::ClickEvent{}, win, a);
    // The same call from a handler that returns normally leaves its operation queued.
    EXPECT_EQ(r.pending_nested_len(), 1u);
  });
  // The newline and "at" after the message show that the stack is part of the same log entry.
  ASSERT_EQ(log.count("error in click handler: boom\n    at "), 1u) << (log.lines.empty() ? "" : log.lines[0]);
  // Clears the operation left by the second handler, so it is not pending when the fixture is torn
  // down.
  rt->truncate_pending_nested(0);
}

TEST_F(Dispatch, AfterARecordedFailureEveryDeliveryLogsItAndNothingIsCalled) {
  shell_test::LogLines log;
  // Static because the captureless lambda below cannot use an ordinary local. The assignment that
  // follows resets it when the test is repeated in one process.
  static int calls = 0;
  calls = 0;
  ASSERT_TRUE(rt->with_js_in(*app, [&](JSContext* ctx) -> qjs::EngineResult<void> {
    JSValue count = JS_NewCFunction(ctx, [](JSContext*, JSValueConst, int, JSValueConst*) -> JSValue {
      ++calls;
      return JS_UNDEFINED;
    }, "__test_count", 0);
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "__test_count", count);
    JS_FreeValue(ctx, global);
    return {};
  }));
  // Made before the failure is recorded, so evaluating the source does not itself run into it.
  const uint64_t id = handler("() => __test_count()");
  (void)rt->fail_job_queue();
  // Two deliveries of different kinds show that the first one does not clear the recorded failure.
  in_window([&](qjs::ShellRuntime& r, Window& win, App& a) {
    r.dispatch_click(id, zoda::ClickEvent{}, win, a);
    r.dispatch_change(id, false, win, a);
  });
  EXPECT_EQ(log.count("error in click handler: the QuickJS job queue exceeded rizi-vivuz's transactional limit"), 1u);
  EXPECT_EQ(log.count("error in change handler: the QuickJS job queue exceeded"), 1u);
  // The log lines alone would not show whether the function had been entered; the counter does.
  EXPECT_EQ(calls, 0);
}

TEST_F(Dispatch, AComponentsHandlerAnswersPlainData) {
  struct Case {
    const char* body;
    std::string result;
  };
  // With the arguments 1 and "xy" the second body gives 1 + 2 = 3. An undefined answer counts as
  // null, while infinity from 1 / 0 and any object are refused.
  const std::vector<Case> cases = {
      {"() => undefined", "null"}, {"(a, b) => a + b.length", "3"}, {"() => 'yes'", "\"yes\""},
      {"() => true", "true"},     {"() => 1 / 0", "component callbacks may only return null, boolean, finite number, or string"},
      {"() => ({})", "component callbacks may only return null, boolean, finite number, or string"},
  };
  for (const Case& c : cases) {
    const uint64_t id = handler(c.body);
    // Mixes both kinds of argument, a component data value and a callback argument. Bodies that
    // declare no parameters simply ignore them.
    const std::vector<qjs::ComponentDatum> data = {
        rizi_vivuz::component_registry::ComponentDataValue{1.0},
        qjs::CallbackArgument{std::string("xy")}};
    std::string result;
    in_window([&](qjs::ShellRuntime& r, Window& win, App& a) {
      auto answer = r.dispatch_component_event(id, data, win, a);
      // Keeps only the first line, because the stack after it varies; with no newline, find gives
      // npos and substr keeps the whole message. An answer that matches none of the branches below
      // is taken as null.
      if (!answer) result = answer.error().message().substr(0, answer.error().message().find('\n'));
      else if (auto* n = std::get_if<double>(&answer->value)) result = fmt::format("{}", *n);
      else if (auto* s = std::get_if<std::string>(&answer->value)) result = "\"" + *s + "\"";
      else if (auto* b = std::get_if<bool>(&answer->value)) result = *b ? "true" : "false";
      else result = "null";
    });
    EXPECT_EQ(result, c.result) << c.body;
  }
}

// A held plain-data callback drops its function's answer, fails on one that is not plain data,
// and never keeps the runtime alive.
TEST_F(Dispatch, AComponentCallbackReachesItsFunctionWhileTheRuntimeLives) {
  using rizi_vivuz::component_registry::ComponentCallback;
  // Holds the runtime weakly. Called with 2, it computes 2 * NaN, which is not a finite number.
  const ComponentCallback nan{rt.downgrade(), handler("(n) => n * NaN")};
  const ComponentCallback nothing{rt.downgrade(), handler("(n) => undefined")};
  const std::vector<rizi_vivuz::component_registry::ComponentDataValue> values = {{2.0}};
  // Goes through `w.in_window` because the fixture's own helper dereferences `rt`, which is empty
  // by the last call.
  auto call = [&](const ComponentCallback& c) {
    std::string out = "ok";
    w.in_window([&](Window& win, App& a) {
      if (auto r = c.invoke_data_with(values, win, a); !r) out = r.error().message().substr(0, r.error().message().find('\n'));
    });
    return out;
  };
  EXPECT_EQ(call(nan), "component callbacks may only return null, boolean, finite number, or string");
  EXPECT_EQ(call(nothing), "ok");
  // Gives up the fixture's strong reference, so `app` must not be used after this. The callback
  // then has to report the missing runtime instead of reaching into it.
  rt = {};
  w.t.run_until_parked();
  EXPECT_EQ(call(nothing), "component callback runtime has been released");
}

TEST_F(Dispatch, AHandlerRunsInItsOwnApplicationsContextAndNeverInAnothers) {
  shell_test::LogLines log;
  // A second application in the same runtime: the engine is shared, but each context has its own
  // globalThis.
  auto other_load = *rt->new_application_generation();
  qjs::ApplicationContext* other = *rt->new_application_context(other_load);
  // The same global has a different value in each context, so what a handler copies into `got`
  // tells where it ran.
  ASSERT_TRUE(shell_test::eval_json(*rt, *app, "globalThis.name = 'A'"));
  ASSERT_TRUE(shell_test::eval_json(*rt, *other, "globalThis.name = 'B'"));
  const char* body = "(e, cx) => { globalThis.got = globalThis.name; }";
  const uint64_t a_handler = handler(body, std::nullopt, generation, app);
  const uint64_t b_handler = handler(body, std::nullopt, other_load, other);
  // A function made in A but recorded for B's load is refused, as one of another engine is.
  const uint64_t crossed = handler(body, std::nullopt, other_load, app);
  in_window([&](qjs::ShellRuntime& r, Window& win, App& a) {
    r.dispatch_click(a_handler, zoda::ClickEvent{}, win, a);
    r.dispatch_click(b_handler, zoda::ClickEvent{}, win, a);
    r.dispatch_click(crossed, zoda::ClickEvent{}, win, a);
  });
  EXPECT_EQ(got(app), "\"A\"");
  EXPECT_EQ(got(other), "\"B\"");
  // Only the log proves the refusal: had the crossed handler run in A, `got` there would still
  // read "A".
  EXPECT_EQ(log.count(std::string("error in click handler: ") + qjs::unrelated_runtime_text), 1u);
}

TEST_F(Dispatch, ANestedViewsUpdateIsCalledWhenItIsAFunction) {
  struct Case {
    const char* instance;
    std::string outcome;
  };
  // The order matters because `got` is not reset between rows. If the empty object came after the
  // working update, the old 4 would make it read "ok 4".
  for (const Case& c : std::vector<Case>{{"({})", "ok"},
                                         {"({ update(p) { globalThis.got = p.n; } })", "ok 4"},
                                         {"({ update: 3 })", "TypeError: a nested view's update property must be a function"}}) {
    // function() keeps any value, here the instance object and not a function.
    qjs::Kept instance = function(c.instance);
    std::string outcome;
    ASSERT_TRUE(rt->with_js_in(*app, [&](JSContext* ctx) -> qjs::EngineResult<void> {
      // The length is that of the text {"n":4}, seven bytes without the terminator.
      JSValue props = JS_ParseJSON(ctx, "{\"n\":4}", 7, "<props>");
      auto r = rt->update_in_context(ctx, instance, props);
      // The props stay the caller's to free, whether or not the update succeeded.
      JS_FreeValue(ctx, props);
      // The thrown value is pending on the context, so it is taken here, before the callback
      // returns success.
      outcome = r ? "ok" : shell_test::take_thrown(ctx);
      return {};
    }));
    // The number 4 has no quotes in JSON. The suffix separates an update that ran from an instance
    // that has none.
    if (outcome == "ok" && got() == "4") outcome += " 4";
    EXPECT_EQ(outcome, c.outcome) << c.instance;
  }
}

// Another action type under the same name (never registered).
struct Impostor final : zoda::action::ActionBase<Impostor> {
  // The same text as the name of ShellAction, so comparing names alone would take the two for
  // equal.
  static constexpr std::string_view action_name = "rizi_vivuz::ShellAction";
  // Equal to any other Impostor, so the inequality checked below must come from the type.
  friend bool operator==(const Impostor&, const Impostor&) { return true; }
};

// Two shell actions are equal when their `action` strings match. name() is shared by all of them,
// so it cannot tell "save" from "open".
TEST(ShellAction, EqualByNameAndNeverEqualToAnotherTypeOfTheSameName) {
  rizi_vivuz::action::ShellAction save("save"), again("save"), open("open");
  EXPECT_TRUE(save.partial_eq(again));
  EXPECT_FALSE(save.partial_eq(open));
  EXPECT_FALSE(save.partial_eq(Impostor{}));
  EXPECT_EQ(save.name(), "rizi_vivuz::ShellAction");
  EXPECT_EQ(open.name(), "rizi_vivuz::ShellAction");
  // Cloned without naming the concrete type; the downcast below shows that the copy kept both its
  // type and its string.
  auto copy = save.boxed_clone();
  EXPECT_TRUE(copy->partial_eq(save));
  EXPECT_EQ(copy->downcast<rizi_vivuz::action::ShellAction>()->action, "save");
}

// By default the list shows up to five pages around the current one, plus the first and last: page
// 5 of 10 shows 3 to 7. Each gap is an inclusive pair, so [8,9] hides two pages and [2,2] hides
// one.
TEST(ContextNatives, PaginationItemsListThePagesAroundTheCurrentOne) {
  auto rt = shell_test::isolated_runtime();
  struct Case {
    const char* call;
    const char* items;
  };
  // A single page gives an empty list. A current page outside the range is moved into it, so 0
  // acts like 1 and 99 like 10, but negative or non-finite numbers throw. A third argument of 3
  // narrows the middle to 4, 5, 6.
  const std::vector<Case> cases = {
      {"1, 1", "[]"},
      {"3, 5", "[1,2,3,4,5]"},
      {"1, 10", "[1,2,3,4,[5,9],10]"},
      {"4, 10", "[1,2,3,4,5,6,[7,9],10]"},
      {"5, 10", "[1,[2,2],3,4,5,6,7,[8,9],10]"},
      {"10, 10", "[1,[2,6],7,8,9,10]"},
      {"5, 10, 3", "[1,[2,3],4,5,6,[7,9],10]"},
      {"0, 10", "[1,2,3,4,[5,9],10]"},
      {"99, 10", "[1,[2,6],7,8,9,10]"},
      {"2.9, 10", "[1,2,3,4,[5,9],10]"},
      {"-0, 3", "[1,2,3]"},
      {"-1, 10", "TypeError: pagination_items(current_page, total_pages, visible_pages?) expects non-negative numbers"},
      {"1, NaN", "TypeError: pagination_items(current_page, total_pages, visible_pages?) expects non-negative numbers"},
      {"1, 10, Infinity", "TypeError: pagination_items(current_page, total_pages, visible_pages?) expects non-negative numbers"},
      // At most 1,000 visible entries, whatever the script asks for.
      {"1, 4e9, 4e9", "502"},
  };
  for (const Case& c : cases) {
    // Writes a page as its number and a gap as its pair. Above 100 entries only the length is
    // returned, which keeps the row with four billion pages down to one number.
    std::string source = std::string("(() => { const items = __zoda.pagination_items(") + c.call +
                         "); return items.length > 100 ? items.length : items.map(i => 'page' in i ? i.page : i.ellipsis); })()";
    // A thrown error comes back as text too, so rows that throw are compared like the others.
    EXPECT_EQ(shell_test::eval_or_thrown(*rt, rt->main_context(), source), c.items) << c.call;
  }
}

TEST(ContextNatives, ADatePickerNeedsALiveFocusHandle) {
  shell_test::WindowApp w;
  auto rt = shell_test::isolated_runtime();
  namespace ent = rizi_vivuz::entities;
  uint64_t live = 0, released = 0;
  // Focus handles come from the App, so the records are made inside an update. The two are built
  // alike and differ only in the release that follows.
  w.t.update([&](App& app) {
    live = *rt->entity_store().push(ent::Record{ent::FocusRecord{app.focus_handle()}, {}});
    released = *rt->entity_store().push(ent::Record{ent::FocusRecord{app.focus_handle()}, {}});
  });
  ASSERT_TRUE(rt->entity_store().release(released));
  // Checks only the type of the result, so the test does not depend on which number the picker
  // gets.
  EXPECT_EQ(shell_test::eval_or_thrown(*rt, rt->main_context(), fmt::format("typeof __date_picker('d', {})", live)),
            "\"number\"");
  EXPECT_EQ(shell_test::eval_or_thrown(*rt, rt->main_context(), fmt::format("__date_picker('d', {})", released)),
            "TypeError: the focus handle given to DatePicker.new(id, focus_handle) has been released; a date picker "
            "takes the keyboard through that handle, so it needs a live one");
  // The runtime goes first and its remaining work runs while `w` still exists, as in the fixture's
  // destructor.
  rt = {};
  w.t.run_until_parked();
}

// A shell runtime names its payloads' keys with atoms it made once; an engine runtime it did not
// make gets the same payload, its names looked up as it goes.
TEST(Payloads, AnEngineRuntimeNoShellRuntimeMadeGetsTheSameKeys) {
  const zoda::Bounds<zoda::Pixels> box{{zoda::px(10), zoda::px(20)}, {zoda::px(100), zoda::px(50)}};
  zoda::Modifiers alt;
  alt.alt = true;
  // Takes just a context, so the same code builds the payload in both engines. The point (15, 25)
  // less the box's origin gives (5, 5).
  auto payload = [&](JSContext* ctx) {
    auto built = qjs::mouse_button_payload(ctx, zoda::MouseButton::Middle, 2, alt, &box, 15, 25);
    EXPECT_TRUE(built);
    // The error made here is only a filler for the failed case, which ends as "no payload" and so
    // fails the comparisons too.
    auto json = built ? shell_test::json_of(ctx, *built) : std::unexpected(qjs::EngineError::exception());
    return json ? *json : std::string("no payload");
  };
  JSRuntime* engine = JS_NewRuntime();
  JSContext* ctx = JS_NewContext(engine);
  const std::string bare = payload(ctx);
  // QuickJS needs the contexts freed before their runtime. `bare` is a std::string, so it stays
  // valid after both are gone.
  JS_FreeContext(ctx);
  JS_FreeRuntime(engine);
  auto shell = qjs::ShellRuntime::new_isolated_with_components_and_dependency_store({}, {});
  ASSERT_TRUE(shell);
  auto in_shell = (*shell)->with_js([&](JSContext* c) -> qjs::EngineResult<std::string> { return payload(c); });
  ASSERT_TRUE(in_shell);
  // Compares the two engines with each other first; the literal below then fixes the text that
  // both must give.
  EXPECT_EQ(*in_shell, bare);
  EXPECT_EQ(bare, R"({"button":"middle","click_count":2,"position":{"x":15,"y":25},"local_position":{"x":5,"y":5},)"
                  R"("bounds":{"x":10,"y":20,"width":100,"height":50},"modifiers":{"shift":false,"control":false,)"
                  R"("alt":true,"platform":false,"function":false}})");
}

}  // namespace dispatch_test
