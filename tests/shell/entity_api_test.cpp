// The entity interface as scripts call it: handles and their liveness, the render-phase and
// live-call rules, releases, the element natives, the text fields, sliders, calendars, one-time
// codes, focus and scroll handles, subscriptions, and one application's handles seen by another.
#include <gtest/gtest.h>

#include <string>

#include "kit/shell/engine/quickjs/entity_api.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/interaction_fixture.h"
#include "tests/shell/script_window.h"
#include "zoda/app/context.h"

namespace {

using namespace shell_test;

using Entities = Natives;

// One script and the whole text it must produce: the JSON of its value, or the thrown error as
// "Name: message". `phase` stays Event unless a row depends on running elsewhere, so a row that
// spells a phase out is also checking that phase.
struct Case {
  const char* code;
  const char* expected;
  Phase phase = Phase::Event;
};

TEST_F(Entities, HandlesReadAsReleasedUnlessTheyNameALiveRecordOfTheirKind) {
  set("s", "__slider_state_new(0, 100, 1, 'linear', [50])");
  set("i", "__input_state_new(null, 'hi')");
  // The rows run in order against the same `s` and `i`, and some depend on earlier ones. `i` must
  // still read "hi" before `__slider_release(i)` drops it, and the second release answers false
  // because nothing is left under that handle. An unknown number is simply false, while -1 is
  // refused as an argument before any lookup.
  const Case cases[] = {
      {"__input_value(s)", "TypeError: this input state has been released"},
      {"__slider_value(i)", "TypeError: this slider state has been released"},
      {"__calendar_year(s)", "TypeError: this calendar state has been released; a handle cannot be used after release()"},
      {"__otp_len(s)", "TypeError: this OTP state has been released"},
      {"__focus_is_focused(s)", "TypeError: this focus handle has been released"},
      {"__input_value(i)", "\"hi\""},
      // Any release native releases any kind but a view; the next lookup reads it as released.
      {"__slider_release(i)", "true"},
      {"__input_value(i)", "TypeError: this input state has been released"},
      {"__slider_release(i)", "false"},
      {"__input_release(123456789)", "false"},
      {"__input_release(-1)", "TypeError: expected a whole number from 0 to 9007199254740992, got Int(-1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.code, c.phase), c.expected) << c.code;
}

// Views sit in the same store as the script-made states, so a release native can be handed a
// view's number. This is the one kind it leaves alone: the answer is false, where
// `__slider_release` on a live input state answers true.
TEST_F(Entities, AViewRecordIsNotReleasedHere) {
  uint64_t view = 0;
  with_store([&](entities::EntityStore& store, zoda::Window&, zoda::App& app) {
    auto entity = app.new_entity<rizi_vivuz::view::ScriptView>(
        [](zoda::Context<rizi_vivuz::view::ScriptView>&) { return rizi_vivuz::view::ScriptView(); });
    // The record is owned by the generation and policy of `a`. A record of another application
    // would also answer false, so the owner has to match for the result below to speak about the
    // record's kind.
    view = *store.push(entities::Record{entities::ViewRecord{entity, rt.downgrade()}, entities::Owner{a.generation, a.policy}});
  });
  // The handle was made in C++ and has no script global, so its number is written into the code as
  // a literal.
  EXPECT_EQ(run("__focus_release(" + std::to_string(view) + ")"), "false");
}

// Two rules are at work: making state or paging a calendar is refused while a frame is being
// built, and so is moving the focus, but with a text of its own. The three states are made first,
// in a phase that allows it, so that the refused calls have live handles to work on.
TEST_F(Entities, CreationAndMutationAreRefusedWhileRendering) {
  set("c", "__calendar_state_new()");
  set("f", "__focus_handle_new()");
  set("i", "__input_state_new(null, null)");
  // The shared ending of the creation messages, which the month-paging natives use as well. The
  // two focus natives word theirs differently and are spelled out in full below.
  const std::string creation = " cannot run during render; create state in init() or in an event handler and keep it on the view";
  const std::string in_render[][2] = {
      {"__input_state_new(null, null)", "TypeError: InputState.new(...)" + creation},
      {"__textarea_state_new(null, null, null)", "TypeError: TextareaState.new(...)" + creation},
      {"__editor_state_new('{}')", "TypeError: EditorState.new(...)" + creation},
      {"__slider_state_new(0, 1, 1, 'linear', [0])", "TypeError: SliderState.new(...)" + creation},
      {"__calendar_state_new()", "TypeError: CalendarState.new()" + creation},
      {"__otp_state_new(4, null, false)", "TypeError: OtpState.new(...)" + creation},
      {"__virtual_scroll_new()", "TypeError: VirtualListScrollHandle.new()" + creation},
      {"__calendar_next_month(c)", "TypeError: next_month()" + creation},
      {"__calendar_prev_month(c)", "TypeError: prev_month()" + creation},
      {"__focus_focus(f)",
       "TypeError: FocusHandle.focus() cannot run during render or layout; mutate state from an event handler or task"},
      {"__focus_handle_new()",
       "TypeError: cx.focus_handle() cannot run during render; a handle created there would be a new one every frame, "
       "so the focus it tracks would be dropped by the next repaint. Create it in init() or in an event handler and "
       "keep it on the view"},
  };
  // Layout is held to the same texts as Render, so a creation refused during layout still says
  // "during render".
  for (Phase phase : {Phase::Render, Phase::Layout})
    for (const auto& [code, expected] : in_render) EXPECT_EQ(run(code, phase), expected) << code;
  // Reads, subscriptions and elements are fine in render; changes too, where no rule applies.
  EXPECT_EQ(run("__input_set_value(i, 'x'); __input_value(i)", Phase::Render), "\"x\"");
  // An element native returns a number, not an object, so the type is all that is compared; the
  // number itself depends on what was pushed before.
  EXPECT_EQ(run("typeof __input_element(i)", Phase::Render), "\"number\"");
  // The calendar opens on December 2024, so one step forward gives month 1. That also relies on
  // the refused calls above having left the month where it was.
  EXPECT_EQ(run("__calendar_next_month(c); __calendar_month(c)", Phase::Task), "1");
}

TEST_F(Entities, WithoutAHostCallCreationsNameThemselvesAndOnlyScrollHandlesAreMade) {
  // Each creation names itself the way a script would write it. The editor's hint differs from the
  // others by mentioning render. The scroll handle is the exception that succeeds, as it can be
  // made with no window or app at hand.
  const Case cases[] = {
      {"__input_state_new(null, null)",
       "TypeError: InputState.new(...) needs a live host call; call it from init() or an event handler"},
      {"__textarea_state_new(null, null, 2)",
       "TypeError: TextareaState.new(...) needs a live host call; call it from init() or an event handler"},
      {"__editor_state_new('{}')",
       "TypeError: EditorState.new(...) needs a live host call; call it from render or an event handler"},
      {"__slider_state_new(0, 1, 1, 'linear', [0])",
       "TypeError: SliderState.new(...) needs a live host call; call it from init() or an event handler"},
      {"__calendar_state_new()",
       "TypeError: CalendarState.new() needs a live host call; call it from init() or an event handler"},
      {"__otp_state_new(4, null, false)",
       "TypeError: OtpState.new(...) needs a live host call; call it from init() or an event handler"},
      {"__focus_handle_new()", "TypeError: cx.focus_handle() needs a live host call; call it from init() or an event handler"},
      {"typeof __virtual_scroll_new()", "\"number\""},
  };
  for (const Case& c : cases) EXPECT_EQ(bare(c.code), c.expected) << c.code;
  set("i", "__input_state_new(null, 'kept')");
  // `i` was made inside a host call and is still alive, so this error is about the missing call
  // and not about the handle.
  EXPECT_EQ(bare("__input_value(i)"), "TypeError: value() needs a live host call; call it from render or an event handler");
}

TEST_F(Entities, ElementNativesPushTheirKindOrSayTheStateCannotBeRendered) {
  set("i", "__input_state_new(null, null)");
  set("s", "__slider_state_new(0, 1, 1, 'linear', [0])");
  set("o", "__otp_state_new(6, null, false)");
  // The whole check is one script because the elements belong to the render pass that pushes them.
  // One input state can back both a plain and a number input, and one slider state backs the
  // slider and its three parts.
  EXPECT_EQ(run("[__input_element(i), __number_input_element(i), __slider_element(s), __slider_track_element(s),"
                " __slider_indicator_element(s), __slider_thumb_element(s), __otp_element(o)].every(n => typeof n === 'number')",
                Phase::Render),
            "true");
  // Only `i` and `s` are released, and outside render. `o` stays alive, so the OTP failure below
  // comes from passing the wrong handle.
  run("__input_release(i); __slider_release(s)");
  EXPECT_EQ(run("__input_element(i)", Phase::Render),
            "TypeError: this input state has been released and can no longer be rendered");
  EXPECT_EQ(run("__slider_thumb_element(s)", Phase::Render),
            "TypeError: this slider state has been released and can no longer be rendered");
  // The wording follows the native that was called, not the record the handle once named: a former
  // input handle is reported here as an OTP state.
  EXPECT_EQ(run("__otp_element(i)", Phase::Render), "TypeError: this OTP state has been released and can no longer be rendered");
}

TEST(EntitiesShutDown, AfterTheRuntimeReleaseAnswersFalseAndEverythingElseThrowsThePlainError) {
  // A context whose runtime is gone: the natives find no runtime through it.
  JSRuntime* engine = JS_NewRuntime();
  // A bare engine context with nothing of the shell attached. Installing the natives still has to
  // succeed, because the lack of a runtime is only noticed when one of them is called.
  JSContext* ctx = JS_NewContext(engine);
  ASSERT_TRUE(qjs::entity_api::install(ctx));
  // Gives the JSON of the result or, when there is none, the text of the pending exception. Taking
  // the exception also clears it, so one failing case does not leak into the next.
  auto eval = [&](const char* code) {
    JSValue v = JS_Eval(ctx, code, std::strlen(code), "<case>", JS_EVAL_TYPE_GLOBAL);
    auto json = json_of(ctx, v);
    return json ? *json : take_thrown(ctx);
  };
  // Release is the quiet one: with no runtime there is nothing to drop, so it answers false
  // instead of throwing. The others throw a plain Error, where the rule violations elsewhere throw
  // TypeError.
  EXPECT_EQ(eval("__input_release(5)"), "false");
  EXPECT_EQ(eval("__input_value(5)"), "Error: the runtime has shut down");
  EXPECT_EQ(eval("__slider_element(5)"), "Error: the runtime has shut down");
  EXPECT_EQ(eval("__input_state_new(null, null)"), "Error: the runtime has shut down");
  // QuickJS needs every context freed before the runtime that owns it.
  JS_FreeContext(ctx);
  JS_FreeRuntime(engine);
}

TEST_F(Entities, TextFields) {
  set("e", "__editor_state_new(JSON.stringify({value: 'ro', readonly: true}))");
  set("i", "__input_state_new('name', null)");
  set("t", "__textarea_state_new(null, 'wide', 3)");
  const Case cases[] = {
      {"__editor_state_new('{')", "TypeError: EOF while parsing an object at line 1 column 1"},
      {"__editor_state_new('{\"font_size\": 0}')", "TypeError: EditorState font_size must be positive and finite"},
      {"__editor_state_new('{\"font_size\": -3}')", "TypeError: EditorState font_size must be positive and finite"},
      // The reader refuses a size past the 32-bit range, so no infinite size gets through.
      {"__editor_state_new('{\"font_size\": 1e999}')", "TypeError: number out of range at line 1 column 19"},
      {"typeof __editor_state_new('{\"font_size\": 13}')", "\"number\""},
      {"__editor_state_new('{\"syntax\": {\"keyword\": \"red\"}}')",
       "TypeError: `red` is not a color value; pass a color from `cx.theme().colors` or a #rgb, #rrggbb, or #rrggbbaa literal"},
      {"__editor_state_new('{\"syntax\": {\"keyword\": \"#12\"}}')",
       "TypeError: `#12` is not a valid color literal (expected #rgb, #rrggbb or #rrggbbaa)"},
      // A read-only editor's value still reaches its state.
      {"__editor_set_value(e, 'changed'); __editor_value(e)", "\"changed\""},
      {"__input_value(i)", "\"\"", Phase::Render},
      {"__textarea_value(t)", "\"wide\"", Phase::Render},
      // The token operations: reads run in render, changes are refused there.
      {"__input_token_call(i, 'content', [])", R"({"text":"","tokens":[]})", Phase::Render},
      {"__input_token_call(i, 'content', [1])", "TypeError: invalid arguments for input state operation `content`"},
      {"__input_token_call(i, 'set_value', [{text: 'a\\u{1F600}b', tokens: [{range: {start: 1, end: 3}, "
       "token: {id: 'e', text: '\\u{1F600}'}}]}]); __input_token_call(i, 'tokens', [])",
       "[{\"range\":{\"start\":1,\"end\":3},\"token\":{\"id\":\"e\",\"text\":\"\xF0\x9F\x98\x80\",\"label\":\"\xF0\x9F\x98\x80\"}}]"},
      {"__input_token_call(i, 'set_selected_range', [{start: 2, end: 3}])",
       "TypeError: token range splits a Unicode grapheme"},
      {"__input_token_call(i, 'replace', ['x'])",
       "TypeError: replace cannot run during render or layout; mutate state from an event handler or task", Phase::Render},
      {"__textarea_token_call(i, 'tokens', [])", "TypeError: textarea state has been released"},
  };
  // The column in a parse error counts from 1 within the JSON text. In {"font_size": 1e999} the
  // number occupies columns 15 to 19, so the error names 19, its last digit.
  for (const Case& c : cases) EXPECT_EQ(run(c.code, c.phase), c.expected) << c.code;
}

TEST_F(Entities, NumberStepsAndBoundsAreStoredAsGiven) {
  set("i", "__input_state_new(null, null)");
  const uint64_t i = handle("i");
  // Copies the setting out of the state, so the checks can run after the store access has ended.
  // An empty optional means that the state has no number step at all.
  auto step = [&] {
    std::optional<dedo_rive::input::NumberStep> out;
    with_store([&](entities::EntityStore& store, zoda::Window&, zoda::App& app) {
      out = store.input(i)->read(app).number_step;
    });
    return out;
  };
  // Three separate calls fill one record: each setter has to leave what the others stored in
  // place, or the checks below would find a bound missing.
  run("__input_set_step(i, 0.5); __input_set_min(i, -2); __input_set_max(i, 8)");
  ASSERT_TRUE(step());
  EXPECT_EQ(step()->step, 0.5);
  EXPECT_EQ(step()->min, -2.0);
  EXPECT_EQ(step()->max, 8.0);
  // A null bound removes that bound alone; the step must stay, since the optional is still read
  // through here.
  run("__input_set_max(i, null)");
  EXPECT_EQ(step()->max, std::nullopt);
  // A null step removes the whole record, and the bounds go with it.
  run("__input_set_step(i, null)");
  EXPECT_FALSE(step());
}

TEST_F(Entities, SoftWrapBringsASidewaysScrollBackAndKeepsTheVerticalOne) {
  set("t", "__textarea_state_new(null, 'a long line', null)");
  const uint64_t t = handle("t");
  with_store([&](entities::EntityStore& store, zoda::Window&, zoda::App& app) {
    // Both axes are given an offset first, so that clearing one and keeping the other can be told
    // apart. The handle is moved through a read of the state, which works because the offset lives
    // behind the handle and not in the state's own fields.
    store.textarea(t)->read(app).scroll_handle.set_offset({zoda::px(-40), zoda::px(-12)});
  });
  run("__textarea_set_soft_wrap(t, true)");
  with_store([&](entities::EntityStore& store, zoda::Window&, zoda::App& app) {
    const auto& s = store.textarea(t)->read(app);
    EXPECT_TRUE(s.soft_wrap);
    // Wrapped lines have nothing to the side to scroll to, so a leftover x of -40 would keep the
    // start of each line out of view. The y of -12 is still a valid position and must survive.
    EXPECT_EQ(s.scroll_handle.offset().x.value, 0.0f);
    EXPECT_EQ(s.scroll_handle.offset().y.value, -12.0f);
  });
}

TEST_F(Entities, Sliders) {
  const std::string bounds_text =
      "TypeError: SliderState.new needs a finite min below its max and a positive step, and a logarithmic scale needs "
      "a min above zero";
  // 1e39 is a finite script number but lies above the largest 32-bit float, about 3.4e38, so it is
  // a RangeError and not a bounds error; NaN as the step fails the same way. The checks have an
  // order too: the row with scale 'log' also passes three values, yet the scale is what gets
  // reported.
  const std::string cases[][2] = {
      {"const s = __slider_state_new(0, 100, 1, 'linear', [50]); __slider_value(s)", "[50]"},
      {"__slider_state_new(0, 100, 1, 'log', [1, 2, 3])",
       "TypeError: SliderState.new scale must be \"linear\" or \"logarithmic\""},
      {"__slider_state_new(0, 100, 1, 'linear', [1, 2, 3])",
       "TypeError: SliderState.new value must be a number, or a pair [start, end]"},
      {"__slider_state_new(0, 100, 1, 'linear', [])", "TypeError: SliderState.new value must be a number, or a pair [start, end]"},
      {"__slider_state_new(0, 100, 1, 'linear', [1e39])", "RangeError: SliderState.new value does not fit the native slider number range"},
      {"__slider_state_new(1e39, 100, 1, 'linear', [0])", "RangeError: SliderState.new min does not fit the native slider number range"},
      {"__slider_state_new(0, 100, NaN, 'linear', [0])", "RangeError: SliderState.new step does not fit the native slider number range"},
      {"__slider_state_new(5, 5, 1, 'linear', [5])", bounds_text},
      {"__slider_state_new(0, 10, 0, 'linear', [5])", bounds_text},
      {"__slider_state_new(0, 10, 1, 'logarithmic', [5])", bounds_text},
      // A range on a single slider, and values past the bounds, are stored as given.
      {"const s = __slider_state_new(0, 100, 1, 'linear', [50]); __slider_set_value(s, [20, 80]); __slider_value(s)",
       "[20,80]"},
      {"const s = __slider_state_new(0, 100, 1, 'linear', [50]); __slider_set_value(s, [250]); __slider_value(s)", "[250]"},
      {"const s = __slider_state_new(0, 100, 1, 'linear', [50]); __slider_set_value(s, [])",
       "TypeError: set_value(value) expects a number, or a pair [start, end]"},
      {"const s = __slider_state_new(0, 100, 1, 'linear', [50]); __slider_set_value(s, [-1e40])",
       "RangeError: set_value(value) does not fit the native slider number range"},
      {"__slider_bounds(__slider_state_new(-1, 9, 0.5, 'linear', [0]))", "[-1,9,0.5]"},
  };
  // The braces give each row its own block, so `const s` can be declared again and again. At the
  // top level the second declaration would be a SyntaxError. A block's completion value is that of
  // its last expression, so the result still comes through.
  for (const auto& [code, expected] : cases) EXPECT_EQ(run("{ " + code + " }"), expected) << code;
  set("s", "__slider_state_new(0, 1, 1, 'linear', [0])");
  // The three bounds come from one native, but its live-call error names `min_value()`.
  EXPECT_EQ(bare("__slider_bounds(s)"), "TypeError: min_value() needs a live host call; call it from render or an event handler");
}

TEST_F(Entities, Calendars) {
  set("c", "__calendar_state_new()");
  // All rows share `c`, and each starts from the month the last one left. A refused date moves
  // nothing, so `__calendar_month_days` still shows January 2024, set by '2024-01-02'. That month
  // begins on a Monday and weeks start on Sunday, so the first cell is 2023-12-31. In the same way
  // 9999-12-31 is a Friday, found at index 5 of the last week.
  const Case cases[] = {
      {"__calendar_today(c)", "\"2024-12-15\""},
      {"[__calendar_year(c), __calendar_month(c)]", "[2024,12]"},
      {"__calendar_next_month(c); [__calendar_year(c), __calendar_month(c)]", "[2025,1]"},
      {"__calendar_prev_month(c); [__calendar_year(c), __calendar_month(c)]", "[2024,12]"},
      {"__calendar_set_value(c, ['2024-03-05']); __calendar_value(c)", "[\"2024-03-05\"]"},
      {"[__calendar_year(c), __calendar_month(c)]", "[2024,3]"},
      {"__calendar_set_value(c, [null]); __calendar_value(c)", "[null]"},
      {"__calendar_set_value(c, ['2024-01-02', null]); __calendar_value(c).length", "2"},
      {"__calendar_value(c)[1] === undefined", "true"},
      {"__calendar_set_value(c, ['2023-02-30'])",
       "TypeError: `2023-02-30` is not a date in the form \"YYYY-MM-DD\": input is out of range"},
      {"__calendar_set_value(c, ['2024-1-2x'])",
       "TypeError: `2024-1-2x` is not a date in the form \"YYYY-MM-DD\": trailing input"},
      {"__calendar_set_value(c, [])", "TypeError: a calendar date is null, \"YYYY-MM-DD\", or a two-element array of those"},
      {"__calendar_set_value(c, ['2024-01-01', '2024-01-02', '2024-01-03'])",
       "TypeError: a calendar date is null, \"YYYY-MM-DD\", or a two-element array of those"},
      {"const g = __calendar_month_days(c); [g.length, g[0].every(w => w.length === 7), g[0][0][0]]",
       "[1,true,\"2023-12-31\"]"},
      // The supported years' ends: paging past them stays on their first and last months.
      {"__calendar_set_value(c, ['9999-12-31']); __calendar_next_month(c); [__calendar_year(c), __calendar_month(c)]",
       "[9999,12]"},
      {"__calendar_month_days(c)[0].at(-1)[5]", "\"9999-12-31\""},
      {"__calendar_set_value(c, ['-9999-01-01']); __calendar_prev_month(c); [__calendar_year(c), __calendar_month(c)]",
       "[-9999,1]"},
      {"__calendar_next_month(c); [__calendar_year(c), __calendar_month(c)]", "[-9999,2]"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.code, c.phase), c.expected) << c.code;
}

TEST_F(Entities, OneTimeCodes) {
  const std::string length_text = "TypeError: OtpState.new(length) expects a whole number between 1 and 64";
  // 0 and 65 lie just outside the allowed range of 1 to 64; 2.5 and NaN are not whole numbers.
  for (const char* length : {"0", "65", "2.5", "NaN"})
    EXPECT_EQ(run(std::string("__otp_state_new(") + length + ", null, false)"), length_text) << length;
  set("o", "__otp_state_new(6, '12', true)");
  EXPECT_EQ(run("[__otp_len(o), __otp_value(o), __otp_is_masked(o)]"), "[6,\"12\",true]");
  // The setter neither trims nor filters: 'abc1234' has seven characters, letters among them, and
  // is kept whole by a code of length 6.
  EXPECT_EQ(run("__otp_set_value(o, 'abc1234'); __otp_set_masked(o, false); [__otp_value(o), __otp_is_masked(o)]"),
            "[\"abc1234\",false]");
}

// Counts the notifications a view receives when a script changes a code during a call made on that
// view's behalf. A change made in render must not ask for another render, or a view that sets its
// code on each pass would never settle.
TEST_F(Entities, ACodeChangedFromAHandlerAsksItsViewToRenderAgainButNotFromRender) {
  std::optional<zoda::Entity<rizi_vivuz::view::ScriptView>> view;
  std::optional<zoda::Subscription> observing;
  size_t notified = 0;
  w.t.update([&](zoda::App& app) {
    view = app.new_entity<rizi_vivuz::view::ScriptView>(
        [](zoda::Context<rizi_vivuz::view::ScriptView>&) { return rizi_vivuz::view::ScriptView(); });
    // The subscription is held in the test's scope, so that it lasts through every change made
    // below.
    observing = app.observe(*view, [&](zoda::Entity<rizi_vivuz::view::ScriptView>, zoda::App&) { ++notified; });
  });
  set("o", "__otp_state_new(4, null, false)");
  // Runs the same change in the given phase and returns how many notifications came of it. The
  // count restarts on every call, so each result stands alone.
  auto change_in = [&](Phase phase) {
    notified = 0;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      // Pushes the host call by hand, because the view it runs for has to be the observed one. The
      // scope lasts as long as `frame`, so it needs a name: a temporary would be gone before the
      // script ran.
      auto frame = scope::push(&window, &app, phase, *view, rt.downgrade(), a.policy, a.generation);
      EXPECT_EQ(eval_or_thrown(*rt, *a.context, "__otp_set_value(o, '1')"), "undefined");
    });
    // Notifications are queued, so the count is only meaningful once the queue has been drained.
    w.t.run_until_parked();
    return notified;
  };
  EXPECT_EQ(change_in(Phase::Event), 1u);
  // The code is already '1' from the call before, so the view is notified because of the call and
  // not because the value differs.
  EXPECT_EQ(change_in(Phase::Task), 1u);
  EXPECT_EQ(change_in(Phase::Render), 0u);
}

}  // namespace

namespace {

TEST_F(Entities, FocusHandlesCompareTheFocusedIdExactly) {
  set("outer", "__focus_handle_new()");
  set("inner", "__focus_handle_new()");
  // Asking is allowed in render, which is where a view needs the answer to draw its focus ring;
  // only moving the focus is refused there.
  EXPECT_EQ(run("[__focus_is_focused(outer), __focus_is_focused(inner)]", Phase::Render), "[false,false]");
  EXPECT_EQ(run("__focus_focus(inner)"), "undefined");
  // Another handle holding the focus does not count for this one, whatever encloses what.
  EXPECT_EQ(run("[__focus_is_focused(outer), __focus_is_focused(inner)]", Phase::Render), "[false,true]");
  EXPECT_EQ(bare("__focus_is_focused(inner)"),
            "TypeError: is_focused() needs a live host call; call it from render or an event handler");
  // The release's own answer is lost, since the script's result is that of its last call, which
  // throws.
  EXPECT_EQ(run("__focus_release(inner); __focus_focus(inner)"), "TypeError: this focus handle has been released");
}

// The handle of an element whose child holds the focus is not focused itself.
TEST(FocusHandles, AFocusedChildDoesNotCountForItsParentsHandle) {
  // Declared before the window, so it is destroyed after it.
  qjs::InteractionLayer natives;
  ScriptWindow w;
  // The outer element fills the window and the inner one covers its top left 100 by 50. Each
  // render appends what both handles say, so a click shows up in `seen` only after the next frame.
  // The inner handler stops propagation, as otherwise the outer handler would run for the same
  // click and take the focus back.
  w.open(R"(import { View, div } from "zoda";
globalThis.seen = [];
export default class Focus extends View {
  init(props, cx) {
    globalThis.outer = cx.focus_handle();
    globalThis.inner = cx.focus_handle();
  }
  render(cx) {
    seen.push([outer.is_focused(), inner.is_focused()]);
    return div().size_full().track_focus(outer).on_click((e, cx) => { outer.focus(); cx.notify(); })
      .child(div().id("inner").w(100).h(50).track_focus(inner)
        .on_click((e, cx) => { inner.focus(); cx.stop_propagation(); cx.notify(); }));
  }
}
)");
  // The middle of the inner element, which also lies within the outer one.
  w.click(50, 25);
  w.draw();
  EXPECT_EQ(w.eval("seen[seen.length - 1]"), "[false,true]");
  // Beyond the inner element in both directions, so only the outer handler runs.
  w.click(200, 200);
  w.draw();
  EXPECT_EQ(w.eval("seen[seen.length - 1]"), "[true,false]");
}

TEST_F(Entities, ScrollRequestsWaitInTheHandleForTheListsNextLayout) {
  set("h", "__virtual_scroll_new()");
  // Strategy names are matched exactly, case included. The two refused rows come first, so the
  // request found below can only be the one for item 7. That row runs in render, where a scroll
  // request is allowed.
  const Case cases[] = {
      {"__virtual_scroll_to_item(h, 3, 'bottom')", "TypeError: unknown scroll strategy `bottom`; expected top or center"},
      {"__virtual_scroll_to_item(h, 3, 'Top')", "TypeError: unknown scroll strategy `Top`; expected top or center"},
      {"__virtual_scroll_to_item(h, 7, 'center')", "undefined", Phase::Render},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.code, c.phase), c.expected) << c.code;
  const uint64_t h = handle("h");
  with_store([&](entities::EntityStore& store, zoda::Window&, zoda::App&) {
    // No list is drawn in this test, so nothing picks the request up and it can still be read from
    // the handle's state. A layout between the call and this read could consume it.
    auto pending = store.virtual_scroll(h)->state()->borrow()->deferred_scroll_to_item;
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->item_index, 7u);
    EXPECT_EQ(pending->strategy, dedo_rive::virtual_list::ScrollStrategy::Center);
  });
  EXPECT_EQ(bare("__virtual_scroll_to_bottom(h)"), "undefined");
  run("__virtual_scroll_release(h)");
  // 'bottom' is also an unknown strategy, yet the release is reported: the handle is looked up
  // before the strategy is judged.
  EXPECT_EQ(run("__virtual_scroll_to_item(h, 1, 'bottom')"), "TypeError: this scroll handle has been released");
}

TEST_F(Entities, AnotherApplicationsHandlesReadAsReleased) {
  // A second application on the same runtime and store. A handle is a plain number that it could
  // come by or guess, so every lookup has to compare owners.
  Application b = application();
  set("i", "__input_state_new(null, 'secret')");
  set("s", "__slider_state_new(0, 1, 1, 'linear', [1])");
  set("f", "__focus_handle_new()");
  // The numbers are written into the scripts as literals, because the globals `i`, `s` and `f`
  // were set for the first application.
  const std::string i = std::to_string(handle("i")), s = std::to_string(handle("s")), f = std::to_string(handle("f"));
  const std::string cases[][2] = {
      {"__input_value(" + i + ")", "TypeError: this input state has been released"},
      {"__input_set_value(" + i + ", 'x')", "TypeError: this input state has been released"},
      {"__input_on(" + i + ", 'change', () => {})", "TypeError: this input state has been released"},
      {"__input_element(" + i + ")", "TypeError: this input state has been released and can no longer be rendered"},
      {"__slider_set_value(" + s + ", [0])", "TypeError: this slider state has been released"},
      {"__slider_on(" + s + ", 'change', () => {})", "TypeError: this slider state has been released"},
      {"__focus_focus(" + f + ")", "TypeError: this focus handle has been released"},
      {"[__input_release(" + i + "), __slider_release(" + s + "), __focus_release(" + f + ")]", "[false,false,false]"},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(run(code, Phase::Event, &b), expected) << code;
  // Back in the owning application everything is as it was: the refused set, release and focus
  // calls of `b` changed nothing.
  EXPECT_EQ(run("[__input_value(i), __slider_value(s), __focus_is_focused(f)]"), "[\"secret\",[1],false]");
}

// ---- subscriptions

struct Subscriptions : Entities {
  // Handlers in these tests report by pushing to this script array, which `log()` reads and
  // empties.
  Subscriptions() { run("globalThis.log = []"); }
  // `event` emitted by the state of kind S under the script global `name`, as the kit would.
  template <class S, class E>
  void emit(std::string_view name, std::optional<zoda::Entity<S>> (entities::EntityStore::*lookup)(
                                       uint64_t, const entities::Asker&) const,
            E event) {
    // The store's lookup is passed in as a member pointer, which lets one helper serve every kind
    // of state. The handle is read through a script before the store is entered.
    const uint64_t h = handle(name);
    std::optional<zoda::Entity<S>> state;
    // Default arguments do not carry through a member pointer, so the asker is spelled out here.
    with_store([&](entities::EntityStore& store, zoda::Window&, zoda::App&) { state = (store.*lookup)(h, std::nullopt); });
    // This ends `emit` only, not the calling test, which goes on and would then find its log
    // empty.
    ASSERT_TRUE(state);
    w.t.update([&](zoda::App& app) { state->update(app, [&](S&, zoda::Context<S>& cx) { cx.emit(event); }); });
    // Drains the queue, so a test can read the log as soon as `emit` returns.
    w.t.run_until_parked();
  }
  // Returns the entries as JSON and empties the array, so each check sees only what came after the
  // previous one. The read has to come first.
  std::string log() {
    std::string out = run("log");
    run("log.length = 0");
    return out;
  }
};

using InputEvent = dedo_rive::input::InputEvent;

TEST_F(Subscriptions, TextStatesDeliverTheirEventsByName) {
  set("i", "__input_state_new(null, null)");
  // The handler receives the payload and a live context; logging the type of `cx.notify` shows
  // that the context is usable without storing it.
  EXPECT_EQ(run("__input_on(i, 'submit', (p, cx) => log.push(['submit', p, typeof cx.notify]))"), "true");
  EXPECT_EQ(run("__input_on(i, 'change', (p) => log.push(['first', p]))"), "true");
  // Text fields keep both handlers for one event and call them in the order they subscribed.
  // One-time codes behave differently, as the next test shows.
  EXPECT_EQ(run("__input_on(i, 'change', (p) => log.push(['second', p]))"), "true");
  EXPECT_EQ(run("__input_on(i, 'keydown', () => {})"),
            "TypeError: unknown input event `keydown`; expected one of: change, submit, focus, blur, paste_other");
  EXPECT_EQ(run("__input_on(i, 'submit', 5)"), "TypeError: expected a function");
  emit("i", &entities::EntityStore::input, InputEvent{InputEvent::Kind::Submit, false, false});
  // Only the last flag differs from the emit above, which ties it to `shift` and the one before it
  // to `secondary`.
  emit("i", &entities::EntityStore::input, InputEvent{InputEvent::Kind::Submit, false, true});
  EXPECT_EQ(log(), R"([["submit",{"secondary":false,"shift":false},"function"],)"
                   R"(["submit",{"secondary":false,"shift":true},"function"]])");
  emit("i", &entities::EntityStore::input, InputEvent{InputEvent::Kind::Change});
  EXPECT_EQ(log(), R"([["first",{}],["second",{}]])");
  // Released, the state takes its subscriptions with it.
  run("__input_release(i)");
  EXPECT_EQ(run("__input_on(i, 'change', () => {})"), "TypeError: this input state has been released");
  EXPECT_EQ(bare("__input_on(1, 'change', () => {})"),
            "TypeError: on(...) needs a live host call; subscribe from init() or an event handler");
}

TEST_F(Subscriptions, SlidersCodesAndCalendars) {
  using dedo_rive::slider::SliderEvent;
  using dedo_rive::slider::SliderValue;
  set("s", "__slider_state_new(0, 100, 1, 'linear', [0])");
  run("__slider_on(s, 'change', v => log.push(['change', v])); __slider_on(s, 'release', v => log.push(['release', v]))");
  // A single value reaches the handler as a bare number and a range as a pair. `__slider_value`
  // differs in this, as it wraps a single value in an array too.
  emit("s", &entities::EntityStore::slider, SliderEvent::change(SliderValue::single(10)));
  emit("s", &entities::EntityStore::slider, SliderEvent::change(SliderValue::range(10, 20)));
  emit("s", &entities::EntityStore::slider, SliderEvent::release(SliderValue::range(10, 20)));
  EXPECT_EQ(log(), R"([["change",10],["change",[10,20]],["release",[10,20]]])");
  EXPECT_EQ(run("__slider_on(s, 'drag', () => {})"), "TypeError: unknown slider event `drag`; expected one of: change, release");

  set("o", "__otp_state_new(2, null, false)");
  run("__otp_on(o, 'complete', () => log.push('first')); __otp_on(o, 'complete', p => log.push(['second', p]))");
  emit("o", &entities::EntityStore::otp, dedo_rive::OtpEvent{dedo_rive::OtpEvent::Kind::Complete});
  // A code holds one handler per event, so the second subscription replaced the first and 'first'
  // is absent.
  EXPECT_EQ(log(), R"([["second",{}]])");
  EXPECT_EQ(run("__otp_on(o, 'done', () => {})"),
            "TypeError: unknown OTP event `done`; expected one of: change, complete, focus, blur");

  set("c", "__calendar_state_new()");
  EXPECT_EQ(run("__calendar_on(c, 'select', () => {})"),
            "TypeError: unknown calendar event `select`; the only one is \"change\", which reports a date being selected");
  run("__calendar_on(c, 'change', d => log.push(d))");
  // Paging months tells the calendar's observers but chooses no date.
  run("__calendar_next_month(c)");
  // Drained before a date is set, so that an event wrongly sent for the paging would appear as an
  // entry of its own.
  w.t.run_until_parked();
  run("__calendar_set_value(c, ['2025-01-09'])");
  w.t.run_until_parked();
  // The outer brackets are the log itself; its one entry is the selection, which arrives as an
  // array even for a single date.
  EXPECT_EQ(log(), R"([["2025-01-09"]])");
}

// A change the script makes reaches its handlers once the call that made it is over, never inside
// it (a text field's set_value emits no change at all); a subscription made in render counts like
// any other.
TEST_F(Subscriptions, AChangeMadeByAScriptIsDeliveredAfterTheCallThatMadeIt) {
  set("c", "__calendar_state_new()");
  set("i", "__input_state_new(null, null)");
  EXPECT_EQ(run("__calendar_on(c, 'change', d => log.push(['change', d]))", Phase::Render), "true");
  EXPECT_EQ(run("__input_on(i, 'change', () => log.push('input change'))", Phase::Render), "true");
  // The final push marks the end of the calling script. If the calendar's event were delivered
  // during `__calendar_set_value`, its entry would stand ahead of 'handler done'.
  run("__calendar_set_value(c, ['2025-02-03']); __input_set_value(i, 'typed'); log.push('handler done')");
  w.t.run_until_parked();
  EXPECT_EQ(log(), R"(["handler done",["change",["2025-02-03"]]])");
}

// Released, a state's subscriptions go with its record: the kit's state may still live a while
// (here the test holds it) and emit, but no script hears it.
TEST_F(Subscriptions, AReleasedStateDeliversNothingMore) {
  set("i", "__input_state_new(null, null)");
  set("s", "__slider_state_new(0, 100, 1, 'linear', [0])");
  run("__input_on(i, 'change', () => log.push('input')); __slider_on(s, 'change', () => log.push('slider'))");
  const uint64_t i = handle("i"), s = handle("s");
  std::optional<zoda::Entity<entities::InputState>> input;
  std::optional<zoda::Entity<entities::SliderState>> slider;
  with_store([&](entities::EntityStore& store, zoda::Window&, zoda::App&) {
    // These copies keep both states alive past the release. Without them the states could go away
    // with their records, and there would be nothing left to emit from.
    input = store.input(i, std::nullopt);
    slider = store.slider(s, std::nullopt);
  });
  ASSERT_TRUE(input && slider);
  // The slider is let go through the OTP release on purpose: the subscriptions must end with the
  // record whichever release native was used.
  EXPECT_EQ(run("[__input_release(i), __otp_release(s)]"), "[true,true]");
  w.t.update([&](zoda::App& app) {
    input->update(app, [](entities::InputState&, zoda::Context<entities::InputState>& cx) {
      cx.emit(InputEvent{InputEvent::Kind::Change});
    });
    slider->update(app, [](entities::SliderState&, zoda::Context<entities::SliderState>& cx) {
      cx.emit(dedo_rive::slider::SliderEvent::change(dedo_rive::slider::SliderValue::single(3)));
    });
  });
  w.t.run_until_parked();
  // Both handlers were live before the release, so an empty log means that dropping the records
  // ended both subscriptions.
  EXPECT_EQ(log(), "[]");
}

TEST_F(Subscriptions, AFailingHandlerIsLoggedAndStaysSubscribed) {
  // Has to exist before the handler fails, so that it is there to catch the line.
  LogLines lines;
  set("i", "__input_state_new(null, null)");
  run("__input_on(i, 'blur', () => { log.push('ran'); throw new Error('nope'); })");
  emit("i", &entities::EntityStore::input, InputEvent{InputEvent::Kind::Blur});
  // The second emit is the point of the test: 'ran' appears twice only if the throw did not end
  // the subscription.
  emit("i", &entities::EntityStore::input, InputEvent{InputEvent::Kind::Blur});
  EXPECT_EQ(log(), R"(["ran","ran"])");
  EXPECT_TRUE(lines.contains("error in input handler: nope"));
}

TEST_F(Subscriptions, NothingIsDeliveredOnceTheRuntimeEnded) {
  set("i", "__input_state_new(null, null)");
  run("__input_on(i, 'change', () => log.push('ran'))");
  const uint64_t i = handle("i");
  std::optional<zoda::Entity<entities::InputState>> state;
  // Taken while the store can still be reached, since the runtime is given up on the next line.
  with_store([&](entities::EntityStore& store, zoda::Window&, zoda::App&) { state = store.input(i); });
  // Lets go of the test's hold on the runtime while the state and its queued work live on in the
  // app.
  rt = {};
  w.t.update([&](zoda::App& app) {
    state->update(app, [](entities::InputState&, zoda::Context<entities::InputState>& cx) {
      cx.emit(InputEvent{InputEvent::Kind::Change});
    });
  });
  // The script's log cannot be read any more, so the check is that the queue drains with the event
  // finding no runtime to run its handler in.
  w.t.run_until_parked();
}

}  // namespace
