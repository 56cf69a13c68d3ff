// The prelude's handles, cx members and window global as scripts see them: each check, default
// and narrowing, and the exact calls that reach the host. The natives are recording stand-ins
// that answer what a case asks of them.
#include <gtest/gtest.h>

#include <string>

#include "kit/shell/engine/quickjs/context_object.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;

// Installs `record(names, replies)`: each named global becomes a function that logs its name and
// arguments into `calls` and answers replies[name].
constexpr const char* kRecorder = R"(
globalThis.calls = [];
globalThis.record = (names, replies = {}) => {
  for (const name of names) {
    globalThis[name] = (...args) => { calls.push([name, ...args]); return replies[name]; };
  }
};
0)";

// Runs `code` (an expression, after `setup`) and gives {"calls": [...], "result": ...} or
// {"calls": [...], "thrown": "Name: message"} as JSON.
std::string run_case(qjs::ShellRuntime& rt, const std::string& setup, const std::string& code) {
  // Emptying the log first keeps calls made by the previous case out of this one; whatever the
  // setup does runs after that and would be counted. A throw still returns the log, so a case can
  // show how far a member got before it refused. As the outcome is JSON, an undefined result drops
  // its key, and undefined values or functions inside an array turn into null. A handler passed to
  // a native therefore reads as null in the expected calls.
  std::string source =
      "calls.length = 0;" + setup + ";(() => { try { const result = (" + code +
      "); return {calls, result}; } catch (e) { return {calls, thrown: e.name + ': ' + e.message}; } })()";
  auto r = eval_json(rt, source);
  // An engine failure gets a prefix that no JSON text starts with, so it can never equal the
  // expected outcome.
  return r ? *r : "engine: " + r.error();
}

// The pointers are borrowed. A case built from a std::string needs that string to live until
// run_cases has returned.
struct Case {
  const char* setup;
  const char* code;
  const char* expected;
};

// All cases of one call share a runtime, so the recorded globals persist from case to case, and it
// is the setup of each case that defines the natives again with their replies.
void run_cases(std::initializer_list<Case> cases) {
  auto rt = isolated_runtime();
  // The recorder script ends in 0 so that its value is a number; the value of its last assignment
  // would be a function, which JSON cannot express.
  ASSERT_TRUE(eval_json(*rt, kRecorder));
  for (const Case& c : cases) {
    auto got = run_case(*rt, c.setup, c.code);
    // The expected JSON is compared after a round trip through the engine, so it may be spaced.
    auto want = eval_json(*rt, std::string("(") + c.expected + ")");
    ASSERT_TRUE(want) << c.expected;
    // Two strings are compared, so key order counts: an expected outcome has to list calls before
    // result or thrown, and nested objects must name their keys in the order the prelude creates
    // them.
    EXPECT_EQ(got, *want) << c.code;
  }
}

// Constructor options and setters treat values differently: the value 3 given to new reaches the
// native as a number, while set_value(12) sends "12" and set_value(null) sends an empty string. An
// object with text and tokens takes another route altogether, through __input_token_call with the
// method name and an argument list.
TEST(PreludeHandles, InputAndTextAreaStates) {
  // The replies 4 and 9 are the handles of the input and the textarea. They return as the first
  // argument of later natives, which proves that a method passes on the handle of its own object.
  const char* natives =
      "record(['__input_state_new', '__input_set_value', '__input_token_call', '__input_set_step', '__input_set_min',"
      " '__input_set_masked', '__input_on', '__textarea_state_new', '__textarea_set_rows', '__textarea_set_auto_grow',"
      " '__textarea_token_call'], {__input_state_new: 4, __textarea_state_new: 9})";
  // A refused constructor leaves the log empty, so rows: 0 never reaches the host. A refused
  // method leaves only the construction in it: set_auto_grow(2, 1.5) accepts the first number,
  // rejects the second and sends neither. set_step('2') arrives as the number 2, set_masked(1) as
  // true and the event name 7 as "7".
  run_cases({
      {natives, "__zoda.InputState.new().set_value(null)",
       R"js({calls: [["__input_state_new", null, null], ["__input_set_value", 4, ""]]})js"},
      {natives, "__zoda.InputState.new({placeholder: 'p', value: 3}).set_value(12)",
       R"js({calls: [["__input_state_new", "p", 3], ["__input_set_value", 4, "12"]]})js"},
      {natives, "__zoda.InputState.new().set_value({text: 'a', tokens: []})",
       R"js({calls: [["__input_state_new", null, null], ["__input_token_call", 4, "set_value", [{text: "a", tokens: []}]]]})js"},
      {natives,
       "(() => { const s = __zoda.InputState.new(); s.set_step(undefined); s.set_step('2'); s.set_min(null); })()",
       R"js({calls: [["__input_state_new", null, null], ["__input_set_step", 4, null], ["__input_set_step", 4, 2],
                   ["__input_set_min", 4, null]]})js"},
      {natives,
       "(() => { const s = __zoda.InputState.new(); s.set_masked(1); s.on(7, null); s.replace(1, 2, 'x'); })()",
       R"js({calls: [["__input_state_new", null, null], ["__input_set_masked", 4, true], ["__input_on", 4, "7", null],
                   ["__input_token_call", 4, "replace", [1, 2, "x"]]]})js"},
      {natives, "__zoda.TextareaState.new({rows: 0})",
       R"js({calls: [], thrown: "TypeError: TextareaState.new rows must be a whole number of at least 1"})js"},
      {natives, "(() => { const t = __zoda.TextareaState.new({rows: 3}); t.set_rows(2); t.tokens(); })()",
       R"js({calls: [["__textarea_state_new", null, null, 3], ["__textarea_set_rows", 9, 2],
                   ["__textarea_token_call", 9, "tokens", []]]})js"},
      {natives, "__zoda.TextareaState.new().set_auto_grow(2, 1.5)",
       R"js({calls: [["__textarea_state_new", null, null, null]],
           thrown: "TypeError: set_auto_grow(min_rows, max_rows) max_rows must be a whole number of at least 1"})js"},
  });
}

// These states translate between the shapes scripts use and the lists the natives use. A lone
// slider number or calendar date travels as a list of one and is unwrapped again when read or
// handed to a handler, while a pair stays a pair.
TEST(PreludeHandles, SliderOtpEditorAndCalendarStates) {
  // The replies differ on purpose from what the constructors are given. The bounds answer a step
  // of 5 although the slider is created with step 1, so step_value() returning 5 shows that it
  // asks the host and does not remember its options.
  const char* natives =
      "record(['__slider_state_new', '__slider_value', '__slider_set_value', '__slider_bounds', '__otp_state_new',"
      " '__otp_set_value', '__editor_state_new', '__editor_set_value', '__calendar_state_new', '__calendar_set_value',"
      " '__calendar_value', '__calendar_on'],"
      " {__slider_state_new: 2, __slider_value: [0], __slider_bounds: [0, 100, 5], __otp_state_new: 3,"
      "  __editor_state_new: 6, __calendar_state_new: 8, __calendar_value: ['2024-01-01', null]})";
  // The limits are tested from both sides: a max equal to the min is refused, and an OTP length of
  // 64 passes where 0, 65 and 6.5 do not. In the change handler case, calls[1] is the
  // __calendar_on entry and its index 3 is the wrapper given to the host, after the name, the
  // handle and the event. Calling it with ['2024-03-04'] must give the script's handler the bare
  // date.
  run_cases({
      // A slider with no options: min 0, max 100, step 1, linear, at 0; one thumb reads as its number.
      {natives, "__zoda.SliderState.new().value()",
       R"js({calls: [["__slider_state_new", 0, 100, 1, "linear", [0]], ["__slider_value", 2]], result: 0})js"},
      {natives, "__zoda.SliderState.new({value: [10, 20]}).step_value()",
       R"js({calls: [["__slider_state_new", 0, 100, 1, "linear", [10, 20]], ["__slider_bounds", 2]], result: 5})js"},
      {natives, "__zoda.SliderState.new({min: 5, max: 5})",
       R"js({calls: [], thrown: "TypeError: SliderState.new needs a max greater than its min"})js"},
      {natives, "__zoda.SliderState.new({scale: 'logarithmic', min: 0})",
       R"js({calls: [], thrown: "TypeError: SliderState.new with a logarithmic scale needs a min greater than 0"})js"},
      {natives, "__zoda.SliderState.new({step: Infinity})",
       R"js({calls: [], thrown: "TypeError: SliderState.new step must be a finite number"})js"},
      {natives, "__zoda.SliderState.new({scale: 'cubic'})",
       R"js({calls: [], thrown: "TypeError: SliderState.new scale must be linear or logarithmic"})js"},
      {natives, "__zoda.SliderState.new().set_value([1, 2, 3])",
       R"js({calls: [["__slider_state_new", 0, 100, 1, "linear", [0]]],
           thrown: "TypeError: set_value(value) expects a finite number, or a pair [start, end] of them"})js"},
      {natives, "__zoda.OtpState.new(0)",
       R"js({calls: [], thrown: "TypeError: OtpState.new(length) expects a whole number between 1 and 64"})js"},
      {natives, "__zoda.OtpState.new(65)",
       R"js({calls: [], thrown: "TypeError: OtpState.new(length) expects a whole number between 1 and 64"})js"},
      {natives, "__zoda.OtpState.new(6.5)",
       R"js({calls: [], thrown: "TypeError: OtpState.new(length) expects a whole number between 1 and 64"})js"},
      {natives, "__zoda.OtpState.new(64, {masked: 'yes'}).set_value(undefined)",
       R"js({calls: [["__otp_state_new", 64, null, true], ["__otp_set_value", 3, ""]]})js"},
      {natives, "__zoda.EditorState.new({language: 'js'}).set_value(5)",
       R"js({calls: [["__editor_state_new", "{\"language\":\"js\"}"], ["__editor_set_value", 6, "5"]]})js"},
      {natives, "__zoda.CalendarState.new().set_value('2024-01-02')",
       R"js({calls: [["__calendar_state_new"], ["__calendar_set_value", 8, ["2024-01-02"]]]})js"},
      {natives, "__zoda.CalendarState.new().set_value(['2024-01-01', undefined])",
       R"js({calls: [["__calendar_state_new"], ["__calendar_set_value", 8, ["2024-01-01", null]]]})js"},
      {natives, "__zoda.CalendarState.new().set_value(null)",
       R"js({calls: [["__calendar_state_new"], ["__calendar_set_value", 8, [null]]]})js"},
      {natives, "__zoda.CalendarState.new().set_value(['a', 'b', 'c'])",
       R"js({calls: [["__calendar_state_new"]],
           thrown: "TypeError: set_value(value) range expects a two-element array [start, end]"})js"},
      {natives, "__zoda.CalendarState.new().set_value(20240102)",
       R"js({calls: [["__calendar_state_new"]],
           thrown: "TypeError: set_value(value) expects null, a \"YYYY-MM-DD\" string, or a pair of those"})js"},
      // A range without its end stays a range.
      {natives, "__zoda.CalendarState.new().value()",
       R"js({calls: [["__calendar_state_new"], ["__calendar_value", 8]], result: ["2024-01-01", null]})js"},
      {natives,
       "(() => { let seen; __zoda.CalendarState.new().on('change', (v, cx) => { seen = [v, cx]; });"
       " calls[1][3](['2024-03-04'], 'cx'); return seen; })()",
       R"js({calls: [["__calendar_state_new"], ["__calendar_on", 8, "change", null]], result: ["2024-03-04", "cx"]})js"},
  });
}

// A view made through cx.new carries its handle and an entity mark. The dock tests below write
// objects of that same form by hand, {__handle: 21, __entity: true}, in place of creating a view.
TEST(PreludeHandles, ScrollFocusAndEntityHandles) {
  const char* natives =
      "record(['__virtual_scroll_new', '__virtual_scroll_to_item', '__focus_handle_new', '__focus_is_focused',"
      " '__view_new', '__view_set_props', '__view_release'],"
      " {__virtual_scroll_new: 5, __focus_handle_new: 11, __focus_is_focused: true, __view_new: 21})";
  // The check logs itself where its order matters and is an empty function elsewhere. One "check"
  // entry for focus_handle().is_focused() shows that making the handle is checked while asking it
  // afterwards is not. For cx.new the class is a function and so reads as null, followed by the
  // props. A class that does not extend View is refused before __view_new, and index -1 after the
  // scroll handle exists but before any scrolling.
  run_cases({
      {natives, "__zoda.VirtualListScrollHandle.new().scroll_to_item(3)",
       R"js({calls: [["__virtual_scroll_new"], ["__virtual_scroll_to_item", 5, 3, "top"]]})js"},
      {natives, "__zoda.VirtualListScrollHandle.new().scroll_to_item(3, 'center')",
       R"js({calls: [["__virtual_scroll_new"], ["__virtual_scroll_to_item", 5, 3, "center"]]})js"},
      {natives, "__zoda.VirtualListScrollHandle.new().scroll_to_item(-1)",
       R"js({calls: [["__virtual_scroll_new"]], thrown: "TypeError: scroll_to_item(index) needs a whole, non-negative index"})js"},
      {natives, "__zoda.__context_members(() => calls.push(['check'])).focus_handle().is_focused()",
       R"js({calls: [["check"], ["__focus_handle_new"], ["__focus_is_focused", 11]], result: true})js"},
      {natives,
       "(() => { class Panel extends __zoda.View {}; const e = __zoda.__context_members(() => {}).new(Panel, {a: 1});"
       " e.set_props({a: 2}); e.release(); return [e.__handle, e.__entity]; })()",
       R"js({calls: [["__view_new", null, {a: 1}], ["__view_set_props", 21, {a: 2}], ["__view_release", 21]],
           result: [21, true]})js"},
      {natives, "__zoda.__context_members(() => {}).new(class NotAView {}, {})",
       R"js({calls: [], thrown: "TypeError: cx.new(Class, props) expects a View subclass"})js"},
  });
}

// Two halves meet here. The area's own methods send its handle 7 to the natives, and the commands
// on elements find the same handle in the __dock mark of the group passed to a chrome handler.
// Without that mark a command could not tell which area it belongs to, and it refuses.
TEST(PreludeHandles, DockAreasAndTheirChrome) {
  // __apply has no reply, yet the chained commands below still work: a command returns the element
  // it was called on, not the answer of the native, hence the result {__id: 12}.
  const char* natives =
      "record(['__dock_area_new', '__dock_add_panel', '__dock_dump', '__dock_toggle', '__dock_set_size',"
      " '__dock_register_panel', '__dock_area_element', '__apply', '__dock_remove_panel'],"
      " {__dock_area_new: 7, __dock_dump: '{\"center\":[1]}', __dock_register_panel: 'ok', __dock_area_element: 30})";
  // The add_panel rows spell out the complete record: given only a name, the placement is center,
  // size and bounds are null and the three flags are true, and closable: 0 becomes false. In the
  // tab_bar case calls[2] is the __apply entry, and [3][0] picks the wrapper out of its argument
  // list; given {node: 4} it passes on {node: 4, __dock: 7}. The commands turn such a group into
  // [area, node, position], so select_tab(group, 2) sends [7, 4, 2], a missing position is sent as
  // null and '9' as 9.
  run_cases({
      {natives, "__zoda.DockArea.new('main', {version: -1})",
       R"js({calls: [], thrown: "TypeError: DockArea.new(id, options) version expects a whole, non-negative safe integer"})js"},
      {natives, "__zoda.DockArea.new(5, {version: 3}).dump()",
       R"js({calls: [["__dock_area_new", "5", 3], ["__dock_dump", 7]], result: {center: [1]}})js"},
      {natives, "__zoda.DockArea.new('d').add_panel({__handle: 21, __entity: true})",
       R"js({calls: [["__dock_area_new", "d", null]],
           thrown: "TypeError: add_panel(view, options) needs a name: it is what the panel is filed under in a saved layout, and what register_panel finds it again by"})js"},
      {natives, "__zoda.DockArea.new('d').add_panel({__handle: 21, __entity: true}, {name: 'files'})",
       R"js({calls: [["__dock_area_new", "d", null],
                   ["__dock_add_panel", 7, 21, {name: "files", placement: "center", size: null, bounds: null,
                                                closable: true, zoomable: true, visible: true}]]})js"},
      {natives, "__zoda.DockArea.new('d').add_panel({__id: 3}, {name: 'files'})",
       R"js({calls: [["__dock_area_new", "d", null]],
           thrown: "TypeError: add_panel(view, options) expects a view from cx.new(Class): a panel's body is a view, not an element"})js"},
      {natives,
       "__zoda.DockArea.new('d').add_panel({__handle: 21, __entity: true},"
       " {name: 'f', placement: 'left', size: 200, bounds: {x: 1, y: 2, width: 3, height: 4}, closable: 0})",
       R"js({calls: [["__dock_area_new", "d", null],
                   ["__dock_add_panel", 7, 21, {name: "f", placement: "left", size: 200,
                                                bounds: {x: 1, y: 2, width: 3, height: 4},
                                                closable: false, zoomable: true, visible: true}]]})js"},
      {natives,
       "__zoda.DockArea.new('d').add_panel({__handle: 21, __entity: true}, {name: 'f', bounds: {x: 1, y: 2, width: -3, "
       "height: 4}})",
       R"js({calls: [["__dock_area_new", "d", null]],
           thrown: "RangeError: add_panel(view, options) bounds.width expects a non-negative number"})js"},
      {natives, "__zoda.DockArea.new('d').add_panel({__handle: 21, __entity: true}, {name: 'f', placement: 'top'})",
       R"js({calls: [["__dock_area_new", "d", null]],
           thrown: "TypeError: add_panel placement expects \"center\", \"left\", \"right\" or \"bottom\""})js"},
      {natives, "__zoda.DockArea.new('d').toggle_dock()",
       R"js({calls: [["__dock_area_new", "d", null], ["__dock_toggle", 7, "center"]]})js"},
      {natives, "__zoda.DockArea.new('d').set_dock_size('left', -1)",
       R"js({calls: [["__dock_area_new", "d", null]], thrown: "RangeError: set_dock_size(placement, size) expects a non-negative number"})js"},
      {natives, "__zoda.DockArea.new('d').remove_panel(1.5)",
       R"js({calls: [["__dock_area_new", "d", null]], thrown: "TypeError: remove_panel(id) expects a whole, non-negative position"})js"},
      {natives, "__zoda.DockArea.register_panel('', class extends __zoda.View {})",
       R"js({calls: [], thrown: "TypeError: DockArea.register_panel(name, Class) needs the name the panel is added under"})js"},
      {natives, "__zoda.DockArea.register_panel('files', () => 1)",
       R"js({calls: [], thrown: "TypeError: DockArea.register_panel(name, Class) expects the View subclass the panel is rebuilt from"})js"},
      {natives, "__zoda.DockArea.register_panel('files', class extends __zoda.View {})",
       R"js({calls: [["__dock_register_panel", "files", null]], result: "ok"})js"},
      {natives, "__zoda.dock_area({})",
       R"js({calls: [], thrown: "TypeError: dock_area(area) expects a DockArea from DockArea.new(id)"})js"},
      // The chrome hook's wrapper marks the payload with the area before the handler sees it.
      {natives,
       "(() => { const el = __zoda.dock_area(__zoda.DockArea.new('d')); el.tab_bar((group, cx) => [group, cx]);"
       " return calls[2][3][0]({node: 4}, 'cx'); })()",
       R"js({calls: [["__dock_area_new", "d", null], ["__dock_area_element", 7], ["__apply", 30, "tab_bar", [null]]],
           result: [{node: 4, __dock: 7}, "cx"]})js"},
      {natives, "__zoda.dock_area(__zoda.DockArea.new('d')).empty_group(5)",
       R"js({calls: [["__dock_area_new", "d", null], ["__dock_area_element", 7]],
           thrown: "TypeError: empty_group(handler) expects a function returning an element"})js"},
      // Chrome commands on any element: the area, the group node and the position.
      {natives, "__zoda.__element(12).select_tab({__dock: 7, node: 4}, 2).drop_tab({__dock: 7, node: 4})",
       R"js({calls: [["__apply", 12, "select_tab", [7, 4, 2]], ["__apply", 12, "drop_tab", [7, 4, null]]], result: {__id: 12}})js"},
      {natives, "__zoda.__element(12).close_panel({__dock: 7, node: 4}, '9').toggle_dock({__dock: 7})",
       R"js({calls: [["__apply", 12, "close_panel", [7, 4, 9]], ["__apply", 12, "toggle_dock", [7, "center"]]], result: {__id: 12}})js"},
      {natives, "__zoda.__element(12).resize_dock({__dock: 7, placement: 'bottom'}).toggle_zoom({__dock: 7, node: 1})",
       R"js({calls: [["__apply", 12, "resize_dock", [7, "bottom"]], ["__apply", 12, "toggle_zoom", [7, 1]]], result: {__id: 12}})js"},
      {natives, "__zoda.__element(12).drag_tab({node: 4}, 0)",
       R"js({calls: [], thrown: "TypeError: drag_tab(group, index) expects the group or dock your chrome handler was given as its first argument"})js"},
      {natives, "__zoda.__element(12).select_tab({__dock: 7}, 0)",
       R"js({calls: [], thrown: "TypeError: select_tab(group, index) expects a tab group, which is what tab_bar and empty_group are given"})js"},
      {natives, "__zoda.__element(12).select_tab({__dock: 7, node: 1}, -1)",
       R"js({calls: [], thrown: "TypeError: select_tab(group, index) expects a whole, non-negative position"})js"},
  });
}

// The order in the log is the point: "check" has to stand before the native. Were a member to call
// the host first, a cx that is no longer valid could still have an effect.
TEST(PreludeHandles, ContextMembersCheckFirst) {
  // The clipboard write is recorded even though its only case must not reach it. If the check
  // failed to stop the member, the call would appear in the log and not raise a missing function
  // error.
  const char* natives =
      "record(['__open_url', '__clipboard_read_text', '__clipboard_write_text', '__bind_keys', '__spawn', '__sleep',"
      " '__timer_after', '__timer_every'], {__clipboard_read_text: 'clip'})";
  // The check passed in is an ordinary function that writes to the same log as the natives, which
  // makes its position among them visible.
  const char* members = "__zoda.__context_members(() => calls.push(['check']))";
  // The composed strings stay in local variables because the cases below keep only their c_str()
  // pointers.
  std::string open_url = std::string(members) + ".open_url(5)";
  std::string read = std::string(members) + ".read_from_clipboard()";
  std::string bind_keys = std::string(members) + ".bind_keys('ctrl-a')";
  // One members object is used three times, and the log expects three checks. The check belongs to
  // each use and is not done once when the object is made.
  std::string timers = std::string("(() => { const m = ") + members +
                       "; m.timer.after(10, null); m.timer.every(20, null, {a: 1}); m.sleep(5); })()";
  // Argument checks come second: bind_keys('ctrl-a') logs the check and then throws for the
  // argument. every() forwards its options {a: 1}, and after(), called without any, sends null in
  // that place. When the check itself throws, its error reaches the script unchanged and the log
  // stays empty.
  run_cases({
      {natives, open_url.c_str(), R"js({calls: [["check"], ["__open_url", "5"]]})js"},
      {natives, read.c_str(), R"js({calls: [["check"], ["__clipboard_read_text"]], result: "clip"})js"},
      {natives, bind_keys.c_str(),
       R"js({calls: [["check"]], thrown: "TypeError: cx.bind_keys(bindings) expects an array of { keystroke, action, context? }"})js"},
      {natives, timers.c_str(),
       R"js({calls: [["check"], ["__timer_after", 10, null, null], ["check"], ["__timer_every", 20, null, {a: 1}],
                   ["check"], ["__sleep", 5]]})js"},
      // A failing check stops the member before any native.
      {natives, "__zoda.__context_members(() => { throw new TypeError('stale'); }).write_to_clipboard('x')",
       R"js({calls: [], thrown: "TypeError: stale"})js"},
  });
}

// A real cx whose call has returned: every prelude member refuses before reaching the host.
TEST(PreludeHandles, AStaleCxRefusesEveryMember) {
  auto rt = isolated_runtime();
  ASSERT_TRUE(eval_json(*rt, kRecorder));
  // Recorded after the recorder is in place, so that a call slipping through would raise
  // calls.length above 0.
  ASSERT_TRUE(eval_json(*rt, "record(['__open_url']); 0"));
  auto r = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<std::string> {
    // No call with this id is running, which leaves the cx in the state of one kept by a script
    // after its call ended.
    auto cx = qjs::context_object(ctx, qjs::ContextBinding{qjs::ContextBinding::Call{123456}});
    if (!cx) return std::unexpected(cx.error());
    JSValue global = JS_GetGlobalObject(ctx);
    // The property takes over the reference to cx, which is why only the global object is
    // released.
    JS_SetPropertyStr(ctx, global, "staleCx", *cx);
    JS_FreeValue(ctx, global);
    return std::string();
  });
  ASSERT_TRUE(r) << r.error().message();
  // The script returns the message and the number of recorded calls in one string, so a refusal
  // that came after the native had run would end in |1.
  auto got = eval_json(*rt,
                       "(() => { try { staleCx.open_url('x'); return 'ran'; } catch (e) { return e.message + '|' + "
                       "calls.length; } })()");
  ASSERT_TRUE(got);
  // eval_json answers with JSON, so the expected string carries its own quotes. The 0 after the
  // bar says the host was not reached.
  EXPECT_EQ(*got, std::string("\"") + qjs::stale_call_cx_text + "|0\"");
}

// Local and session storage go through the same natives. The first argument tells them apart:
// false for localStorage, true for sessionStorage.
TEST(PreludeHandles, TheWindowGlobalAndItsStorage) {
  // __storage_get has no reply, so getItem answers as it does for a key that is not there, seen as
  // null in the result list.
  const char* natives =
      "record(['__open_dialog', '__open_sheet', '__remove_toast', '__storage_key', '__storage_get', '__storage_set',"
      " '__storage_length', '__window_set_rem_size', '__dispatch_action', '__window_rem_size', '__path'],"
      " {__storage_key: 'k', __storage_length: 3, __window_rem_size: 16, __path: 40})";
  // key() drops an unusable index without asking the host: -1, 1.5 and 'x' give null and an empty
  // log, whereas '2' is turned into the number 2. Stored values become strings the way JavaScript
  // does it, so {a: 1} is saved as "[object Object]". A dialog or sheet builder is wrapped in an
  // object with a render method; JSON leaves out function properties, so that object shows as {},
  // and the dialog case calls render() itself to see that the builder is behind it. open_sheet
  // sends null where open_sheet_at sends its side as text.
  run_cases({
      {natives, "[localStorage.key(-1), localStorage.key(1.5), localStorage.key('x')]",
       R"js({calls: [], result: [null, null, null]})js"},
      {natives, "[localStorage.key('2'), sessionStorage.getItem(5), localStorage.length]",
       R"js({calls: [["__storage_key", false, 2], ["__storage_get", true, "5"], ["__storage_length", false]],
           result: ["k", null, 3]})js"},
      {natives, "[window.localStorage === localStorage, window.sessionStorage === sessionStorage]",
       R"js({calls: [], result: [true, true]})js"},
      {natives, "localStorage.setItem(1, {a: 1})",
       R"js({calls: [["__storage_set", false, "1", "[object Object]"]]})js"},
      {natives, "window.open_dialog({__id: 3})",
       R"js({calls: [], thrown: "TypeError: window.open_dialog takes a function returning an element, not an element and not a view class"})js"},
      {natives, "(() => { window.open_dialog(() => 'body', null); return calls[0][1].render(); })()",
       R"js({calls: [["__open_dialog", {}, null]], result: "body"})js"},
      {natives, "window.open_sheet_at(5, () => 1)", R"js({calls: [["__open_sheet", "5", {}]]})js"},
      {natives, "window.open_sheet(() => 1)", R"js({calls: [["__open_sheet", null, {}]]})js"},
      {natives, "window.open_sheet_at('left', 'not a function')",
       R"js({calls: [], thrown: "TypeError: window.open_sheet_at takes a function returning an element, not an element and not a view class"})js"},
      {natives, "[window.remove_toast(7), window.set_rem_size('18'), window.dispatch_action(1), window.rem_size()]",
       R"js({calls: [["__remove_toast", "7"], ["__window_set_rem_size", 18], ["__dispatch_action", "1"], ["__window_rem_size"]],
           result: [null, null, null, 16]})js"},
      {natives, "window.paint_path({}, '#fff')",
       R"js({calls: [], thrown: "TypeError: window.paint_path(path, background) expects a Path built by PathBuilder"})js"},
  });
}

}  // namespace
