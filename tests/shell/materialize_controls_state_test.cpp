// The kit's stateful and semantic components drawn from a script: number inputs and their step
// decorations, sliders placed from their state, toggles, radios and groups, one-time-code cells,
// avatars, pagination landmarks, tables and the frame-rate monitor. Each case asserts what was
// drawn, what reached the script and the lines logged once per description.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/materialize/components/otp_input.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/accessibility/node.h"
#include "zoda/accessibility/tree.h"

namespace materialize_controls_state_test {

using shell_test::ScriptWindow;

// The state natives are the interaction layer's: installed before the window's runtime is made.
struct Layered {
  // Members are constructed in declaration order, so the layer comes first and is destroyed last,
  // after the window that uses it. Swapping the two would make the runtime before its natives
  // exist.
  rizi_vivuz::engine::quickjs::InteractionLayer layer;
  ScriptWindow window;
};

// Every page begins with this text, so each window starts with an empty `seen`. Script handlers
// push to that array and the C++ side reads it back through `eval`.
constexpr const char* kImports = R"(import { View, div, svg } from "zoda";
import { h_flex, v_flex, Button, NumberInput, InputState, Slider, SliderTrack, SliderIndicator, SliderThumb,
  SliderState, Toggle, Radio, RadioGroup, ToggleGroup, OtpInput, OtpState, Avatar, AvatarImage, AvatarFallback,
  Pagination, Table, TableBody, TableRow, TableCell, Progress } from "dedo-rive";
import { fps_monitor } from "vave-vav";
globalThis.seen = [];
)";

// A page whose `init` body and `render` result are given.
std::string page(std::string_view init, std::string_view tree) {
  // Both arguments are pasted in verbatim. `tree` lands after `return`, so it must be a single
  // expression; a case that needs statements wraps them in an arrow function called on the spot,
  // and slider_page uses the comma operator.
  return std::string(kImports) + "export default class Page extends View {\n  init() { " + std::string(init) +
         " }\n  render(cx) { return " + std::string(tree) + "; }\n}\n";
}

// `line` is a fragment of a message, such as "is no longer live", and a `count` of 0 asserts that
// the message was not logged.
struct Expected {
  const char* line;
  size_t count;
};

// Opens each page and checks the lines it logs (each once per description, however many frames).
void expect_lines(std::string_view name, std::string_view init, std::string_view tree,
                  std::initializer_list<Expected> lines) {
  // Capturing starts before the window is opened, because opening the page already logs.
  shell_test::LogLines log;
  Layered l;
  l.window.open(page(init, tree));
  // One more frame than opening needs, so a count of 1 also shows that the line is not repeated on
  // later draws.
  l.window.draw();
  for (const Expected& e : lines) EXPECT_EQ(log.count(e.line), e.count) << name << ": " << e.line;
}

// ---- number input

TEST(MaterializeControlsState, NumberInputSlotsReportWhatTheyCannotCarry) {
  const char* init = "this.i = InputState.new({value: \"5\"});";
  expect_lines("no step slots", init, "NumberInput.new(this.i).w(200).h(30)",
               {{"a NumberInput whose `decrement_button` or `increment_button` slot is empty", 1}});
  // Any element fills a slot, even an h_flex() without children, so neither complaint appears
  // here.
  expect_lines("text in a step slot", init,
               "NumberInput.new(this.i).decrement_button(div().child(\"-\")).increment_button(h_flex())",
               {{"a NumberInput's `decrement_button` slot supplies", 0}, {"slot is empty", 0}});
  // The slot keeps the button's styles and children but not its identity, so the id passed to the
  // constructor is what gets reported.
  expect_lines("a button with an id", init,
               "NumberInput.new(this.i).decrement_button(Button.new(\"minus\").child(\"-\")).increment_button(h_flex())",
               {{"the id in Button.new(\"minus\") is dropped in a NumberInput's `decrement_button` slot", 1}});
  expect_lines("an svg", init, "NumberInput.new(this.i).decrement_button(svg(\"a.svg\")).increment_button(h_flex())",
               {{"a NumberInput's `decrement_button` slot supplies the styles and the children of the step button base "
                 "builds, so a svg put there loses whatever it draws itself. Wrap it in an h_flex()",
                 1}});
  // Only settings that would be lost are reported: disabled(true) on one slot logs a line, while
  // disabled(false) on the other asks for nothing and stays silent.
  expect_lines("disabled and a click on a step", init,
               "NumberInput.new(this.i).decrement_button(h_flex().disabled(true).on_click(() => {}))"
               ".increment_button(h_flex().disabled(false))",
               {{"`disabled` on a NumberInput's `decrement_button` slot is overwritten", 1},
                {"`on_click` on a NumberInput's `decrement_button` slot is overwritten", 1},
                {"`disabled` on a NumberInput's `increment_button` slot", 0}});
  expect_lines("a slot it lacks and state styles", init,
               "NumberInput.new(this.i).header(div()).hover((s) => s.bg(\"#ff0000\"))"
               ".decrement_button(h_flex()).increment_button(h_flex())",
               {{"NumberInput has no `header` slot", 1}, {"state styles on a NumberInput are ignored", 1}});
  // The input is built while its state is live and the state is released before the element is
  // returned, so the dead handle is met when the element is drawn and not when it is constructed.
  expect_lines("a released state", "this.i = InputState.new({}); globalThis.h = this.i.__handle;",
               "(() => { const n = NumberInput.new(this.i); this.i.release(); return n; })()",
               {{"is no longer live", 1}});
}

TEST(MaterializeControlsState, StepButtonsAndUpDownCallOnStepAndLeaveTheValueToTheScript) {
  Layered l;
  ScriptWindow& w = l.window;
  // The state is a global rather than a field of the page, so the step handler can name it without
  // `this`. The field is 200 wide with 20-wide steps at its ends: red covers x 0 to 20 and green
  // 180 to 200, hence the samples at 10 and 190.
  w.open(page("globalThis.i = InputState.new({value: \"5\"});",
              "div().size_full().child(NumberInput.new(i).w(200).h(30)"
              ".decrement_button(h_flex().w(20).h(30).bg(\"#ff0000\"))"
              ".increment_button(h_flex().w(20).h(30).bg(\"#00ff00\"))"
              ".on_step((step) => seen.push(step + \" \" + i.value())))"));
  EXPECT_EQ(w.color_at(10, 15), 0xff0000u);
  EXPECT_EQ(w.color_at(190, 15), 0x00ff00u);
  w.click(10, 15);
  w.click(190, 15);
  // `eval` hands back its result as JSON text, so a string comes back in quotes and the output of
  // JSON.stringify is escaped a second time. Both entries say 5 because a step only calls the
  // handler and nothing here writes the value.
  EXPECT_EQ(w.eval("JSON.stringify(seen)"), R"("[\"decrement 5\",\"increment 5\"]")");
  // A click between the two steps focuses the field, so that the arrow keys reach it. Up then
  // reports an increment and down a decrement, again without changing the 5.
  w.click(100, 15);
  w.key("up");
  w.key("down");
  EXPECT_EQ(w.eval("JSON.stringify(seen)"),
            R"("[\"decrement 5\",\"increment 5\",\"increment 5\",\"decrement 5\"]")");
}

// ---- slider

std::string slider_page(std::string_view state, std::string_view thumbs, bool vertical = false) {
  // The axis is repeated on the slider, the track and the indicator here; the `thumbs` text has to
  // set its own, as the vertical thumb below does.
  const std::string axis = vertical ? ".axis(\"vertical\")" : "";
  const std::string size = vertical ? ".w(20).h(200)" : ".w(200).h(20)";
  // All parts share the state `s`. The indicator paints the whole bar blue and the filled range
  // green, so a pixel's colour tells which side of the value it is on. `renders` is reset in
  // `init` and then counts each call of the page's `render`, which lets a test prove that a change
  // was drawn without running the script.
  return page(std::string("globalThis.s = SliderState.new(") + std::string(state) +
                  "); globalThis.renders = 0; s.on(\"change\", () => seen.push(\"change\")); "
                  "s.on(\"release\", () => seen.push(\"release\"));",
              "(renders++, div().size_full().child(Slider.new(s)" + axis + size + ".child(SliderTrack.new(s)" + axis +
                  ".size_full().child(SliderIndicator.new(s)" + axis + ".relative()" + size +
                  ".bg(\"#0000ff\").range_style((r) => r.bg(\"#00ff00\"))" + std::string(thumbs) + "))))");
}

TEST(MaterializeControlsState, TheFillAndTheThumbArePlacedFromTheState) {
  struct Case {
    const char* name;
    const char* state;
    const char* thumbs;
    bool vertical;
    // Window positions, x then y, each with the colour expected there.
    std::vector<std::pair<std::pair<float, float>, uint32_t>> pixels;
  };
  // The table below keeps c_str() pointers into these two strings, so they must stay named locals
  // that outlive it.
  const std::string thumb = ".child(SliderThumb.new(s).w(10).h(20).bg(\"#ff0000\"))";
  const std::string vthumb = ".child(SliderThumb.new(s).axis(\"vertical\").w(20).h(10).bg(\"#ff0000\"))";
  // A thumb's left edge sits at value / 100 * 200. With [20, 70] the start thumb covers 40 to 50
  // (red at 45), the end thumb 140 to 150 (yellow at 145), and the green fill lies between them.
  // At 100 the thumb begins at 200, so 195 still shows the fill. The position from the state wins
  // over the thumb's own left(0). Vertically, 25 fills the lowest 50 pixels, y 150 to 200, with
  // the thumb just above at 140 to 150.
  const Case cases[] = {
      {"at its minimum", "{value: 0}", thumb.c_str(), false, {{{5, 10}, 0xff0000}, {{50, 10}, 0x0000ff}}},
      {"at its maximum", "{value: 100}", thumb.c_str(), false, {{{150, 10}, 0x00ff00}, {{195, 10}, 0x00ff00}}},
      {"half way", "{value: 50}", thumb.c_str(), false,
       {{{50, 10}, 0x00ff00}, {{105, 10}, 0xff0000}, {{150, 10}, 0x0000ff}}},
      {"a range", "{value: [20, 70]}",
       ".child(SliderThumb.new(s).start(true).w(10).h(20).bg(\"#ff0000\"))"
       ".child(SliderThumb.new(s).w(10).h(20).bg(\"#ffff00\"))",
       false,
       {{{20, 10}, 0x0000ff}, {{45, 10}, 0xff0000}, {{100, 10}, 0x00ff00}, {{145, 10}, 0xffff00},
        {{170, 10}, 0x0000ff}}},
      {"a thumb with its own left inset", "{value: 50}",
       ".child(SliderThumb.new(s).absolute().left(0).w(10).h(20).bg(\"#ff0000\"))", false,
       {{{105, 10}, 0xff0000}, {{5, 10}, 0x00ff00}}},
      {"vertical, growing from the bottom", "{value: 25}", vthumb.c_str(), true,
       {{{10, 190}, 0x00ff00}, {{10, 100}, 0x0000ff}, {{10, 145}, 0xff0000}}},
  };
  for (const Case& c : cases) {
    // A fresh window for each case, so no state or script global carries over.
    Layered l;
    ScriptWindow& w = l.window;
    w.open(slider_page(c.state, c.thumbs, c.vertical));
    for (const auto& [at, rgb] : c.pixels)
      EXPECT_EQ(w.color_at(at.first, at.second), rgb) << c.name << " at " << at.first << "," << at.second;
  }
}

TEST(MaterializeControlsState, ADragMovesTheThumbWithoutAScriptRenderAndReportsThroughTheState) {
  Layered l;
  ScriptWindow& w = l.window;
  w.open(slider_page("{value: 50}", ".child(SliderThumb.new(s).w(10).h(20).bg(\"#ff0000\"))"));
  // Taken after the first frame, so any later difference could only come from the drag.
  const std::string renders = w.eval("renders");
  // At value 50 the thumb covers x 100 to 110, so 105 grabs it in the middle.
  w.move(105, 10);
  w.press(105, 10);
  // The button stays down through all these moves, which is what makes them a drag. The release
  // comes only after the pixels have been checked, so those show the drag while it is still under
  // way.
  for (float x : {110.0f, 130.0f, 155.0f})
    w.input(zoda::MouseMoveEvent{{zoda::px(x), zoda::px(10)}, zoda::MouseButton::Left, {}});
  EXPECT_EQ(w.color_at(155, 10), 0xff0000u) << "the thumb follows the pointer";
  // The old thumb position now lies inside the filled range.
  EXPECT_EQ(w.color_at(105, 10), 0x00ff00u);
  EXPECT_EQ(w.eval("renders"), renders) << "no script render";
  EXPECT_EQ(w.eval("seen.includes(\"change\")"), "true");
  w.release(155, 10);
  EXPECT_EQ(w.eval("seen[seen.length - 1]"), R"("release")");
  float value = 0;
  // The script object carries the number of its native entity; the store turns that number back
  // into the state the slider was drawn from.
  const uint64_t handle = std::stoull(w.eval("s.__handle"));
  w.in_window([&](zoda::Window&, zoda::App& app) {
    auto state = w.rt->entity_store().slider(handle);
    // A fatal assertion inside a lambda leaves only the lambda. `value` would then stay 0 and the
    // check after it fails as well.
    ASSERT_TRUE(state);
    value = state->read(app).value().end();
  });
  // 155 / 200 * 100 is 77.5. The tolerance of 3 equals 6 pixels, enough for the thumb's half width
  // of 5 whether the pointer marks its edge or its centre.
  EXPECT_NEAR(value, 77.5f, 3.0f) << "where the thumb was dropped";
}

// What the state's subscribers are given once a drag ends: the value for a single slider, [start,
// end] for a range, whichever thumb moved.
TEST(MaterializeControlsState, AReleasedDragReportsTheNumberOrTheRange) {
  struct Case {
    const char* state;
    const char* thumbs;
    // Pointer x where the drag starts and ends.
    float from, to;
    const char* check;  // over `v`, the released payload
  };
  // In the range case 145 is inside the end thumb. Dropping it at 165 gives about 82.5, within the
  // 75 to 90 allowed, while the start must remain exactly 20.
  const Case cases[] = {
      {"{value: 50}", ".child(SliderThumb.new(s).w(10).h(20).bg(\"#ff0000\"))", 105, 155,
       "typeof v === 'number' && Math.abs(v - 77.5) < 3"},
      {"{value: [20, 70]}",
       ".child(SliderThumb.new(s).start(true).w(10).h(20).bg(\"#ff0000\"))"
       ".child(SliderThumb.new(s).w(10).h(20).bg(\"#ffff00\"))",
       145, 165, "Array.isArray(v) && v.length === 2 && v[0] === 20 && v[1] > 75 && v[1] < 90"},
  };
  for (const Case& c : cases) {
    Layered l;
    ScriptWindow& w = l.window;
    std::string main = slider_page(c.state, c.thumbs);
    const std::string plain = "s.on(\"release\", () => seen.push(\"release\"))";
    // slider_page's release handler is swapped for one that records its payload. `plain` has to
    // match the text there character for character: if `find` came back with npos, `replace` would
    // throw std::out_of_range.
    main.replace(main.find(plain), plain.size(), "s.on(\"release\", (v, cx) => seen.push(v))");
    w.open(main);
    w.move(c.from, 10);
    w.press(c.from, 10);
    for (float x : {c.from + 5, c.to})
      w.input(zoda::MouseMoveEvent{{zoda::px(x), zoda::px(10)}, zoda::MouseButton::Left, {}});
    w.release(c.to, 10);
    EXPECT_EQ(w.eval(std::string("(() => { const v = seen[seen.length - 1]; return ") + c.check + "; })()"), "true")
        << c.state << " " << w.eval("JSON.stringify(seen)");
  }
}

TEST(MaterializeControlsState, SliderPartsReportStateStylesAMissingIndicatorAndADeadHandle) {
  // Two states, so that an indicator can be bound to a different one than its slider.
  const char* init = "this.s = SliderState.new({}); this.o = SliderState.new({});";
  // An indicator counts for a slider only when both use the same state; being nested under it is
  // not enough.
  expect_lines("an indicator of another state", init,
               "Slider.new(this.s).child(SliderTrack.new(this.s).child(SliderIndicator.new(this.o)))",
               {{"this Slider has no SliderIndicator under it", 1}});
  // The zero counts mark what is accepted: an id on a thumb, and an indicator that shares the
  // slider's state. The track's `hover` is likewise not named in its message, only `active` and
  // `focus` are.
  expect_lines("state styles", init,
               "Slider.new(this.s).hover((x) => x.bg(\"#ff0000\")).child(SliderTrack.new(this.s).id(\"t\")"
               ".hover((x) => x.bg(\"#ff0000\")).active((x) => x.bg(\"#ff0000\"))"
               ".child(SliderIndicator.new(this.s).active((x) => x.bg(\"#ff0000\"))"
               ".child(SliderThumb.new(this.s).id(\"k\"))))",
               {{"state styles on a Slider are ignored: it is not an interactive element. Put them on the SliderTrack "
                 "inside it",
                 1},
                {"`active` and `focus` styles on a SliderTrack are ignored", 1},
                {"id(\"t\") is ignored on a SliderTrack", 1},
                {"id(\"k\")", 0},
                {"no SliderIndicator", 0}});
}

// ---- toggles, radios and groups

TEST(MaterializeControlsState, AToggleReportsTheValueAndStaysAsTheScriptLastDrewIt) {
  Layered l;
  ScriptWindow& w = l.window;
  // The handler records every report but stores it only once `globalThis.store` is set, so one
  // page shows both the ignored and the accepted change. The toggle covers y 0 to 50 and the radio
  // y 50 to 100.
  w.open(page("this.on = false;",
              "div().size_full().child(Toggle.new(\"t\").w(50).h(50).bg(this.on ? \"#00ff00\" : \"#ff0000\")"
              ".pressed(this.on).on_change((v, cx) => { seen.push(v); if (globalThis.store) { this.on = v; cx.notify(); } }))"
              ".child(RadioGroup.new(\"g\").child(Radio.new(\"r\").w(50).h(50).bg(\"#0000ff\").checked(false)"
              ".on_change((v) => seen.push([\"radio\", v]))))"));
  w.click(25, 25);
  EXPECT_EQ(w.eval("JSON.stringify(seen)"), R"("[true]")");
  EXPECT_EQ(w.color_at(25, 25), 0xff0000u) << "not pressed until the script stores it";
  w.click(25, 75);
  EXPECT_EQ(w.eval("JSON.stringify(seen)"), R"("[true,[\"radio\",true]]")");
  (void)w.eval("globalThis.store = true");
  // `this.on` is still false, so this click reports true again; now the handler keeps it and
  // notify() brings the redraw in green.
  w.click(25, 25);
  EXPECT_EQ(w.color_at(25, 25), 0x00ff00u) << "pressed once the script stores it";
}

// A radio only ever reports being chosen: an unchecked one reports true, a checked one nothing.
TEST(MaterializeControlsState, ARadioReportsTrueOnlyWhenItWasNotChecked) {
  for (bool checked : {false, true}) {
    Layered l;
    ScriptWindow& w = l.window;
    w.open(page("", std::string("div().size_full().child(RadioGroup.new(\"g\").child(Radio.new(\"r\").w(50).h(50)"
                                ".bg(\"#0000ff\").checked(") +
                        (checked ? "true" : "false") + ").on_change((v, cx) => seen.push(v))))"));
    w.click(25, 25);
    EXPECT_EQ(w.eval("JSON.stringify(seen)"), checked ? R"("[]")" : R"("[true]")") << checked;
  }
}

TEST(MaterializeControlsState, TogglesAndRadiosHonourTheirFocusSettingsAndReportTheRest) {
  // `tab_index` and `tab_stop` are wired on a Radio and so log nothing, whereas a ToggleGroup
  // below does report its `tab_index`.
  expect_lines("role on a radio", "",
               "Radio.new(\"r\").role(\"button\").tab_index(2).tab_stop(false).aria_selected(true)",
               {{"`role` is not wired on a Radio", 1},
                {"`aria_selected` is not wired on a Radio", 1},
                {"`tab_index` is not wired", 0},
                {"`tab_stop` is not wired", 0}});
  expect_lines("groups", "",
               "div().child(ToggleGroup.new(\"g\").axis(\"vertical\").tab_index(1)).child(RadioGroup.new(\"r\").id(\"x\"))",
               {{"`tab_index` is not wired on a ToggleGroup", 1}, {"id(\"x\") is ignored on a RadioGroup", 1}});
}

// ---- one-time code

TEST(MaterializeControlsState, ACellShowsItsCharacterTheBulletOrTheCaret) {
  namespace otp = rizi_vivuz::materialize::components::otp_input;
  struct Case {
    const char* name;
    // One element per code point, so `index` and `caret` count characters and not bytes; an emoji
    // takes one cell.
    std::u32string value;
    size_t index;
    bool masked, active;
    size_t caret;
    // The blink phase of the caret, which matters only for the cell the caret is in.
    bool visible;
    char32_t shows;
  };
  // A character wins over the caret: with seven digits and the caret on cell 5, that cell shows 6,
  // and the seventh digit has no cell. Without a character, the caret needs an active input, a
  // matching index and the visible phase; failing any of these the cell is empty.
  const Case cases[] = {
      {"a digit", U"12", 1, false, true, 2, true, U'2'},
      {"the caret cell", U"12", 2, false, true, 2, true, otp::CARET},
      {"the caret's hidden phase", U"12", 2, false, true, 2, false, otp::EMPTY},
      {"after the caret", U"12", 3, false, true, 2, true, otp::EMPTY},
      {"not focused", U"12", 2, false, false, 2, true, otp::EMPTY},
      {"masked", U"12", 0, true, true, 2, true, otp::BULLET},
      {"seven digits in six cells", U"1234567", 5, false, true, 5, true, U'6'},
      {"a character of four bytes", U"a\U0001F600", 1, false, true, 2, true, U'\U0001F600'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(otp::cell_content(c.value, c.index, c.masked, c.active, c.caret, c.visible), c.shows) << c.name;
}

TEST(MaterializeControlsState, CodeCellsTakeTheActiveTemplateAndTypedDigits) {
  Layered l;
  ScriptWindow& w = l.window;
  // Six cells of 20 pixels in a row. The code already holds two characters, so the next one goes
  // into cell 2, x 40 to 60, which is sampled at 50.
  w.open(page("globalThis.code = OtpState.new(6, {value: \"12\"}); code.on(\"change\", () => seen.push(code.value()));",
              "div().size_full().child(OtpInput.new(code).flex().flex_row()"
              ".cell_style((c) => c.w(20).h(20).bg(\"#ffffff\"))"
              ".cell_active_style((c) => c.bg(\"#0000ff\"))"
              ".caret_style((c) => c.w(2).h(10).bg(\"#ff0000\")))"));
  EXPECT_EQ(w.color_at(50, 15), 0xffffffu) << "not focused: no active cell";
  // The click lands in the last cell, x 100 to 120, yet cell 2 becomes active: the active cell
  // follows the length of the code, not the pointer.
  w.click(110, 10);
  EXPECT_EQ(w.color_at(50, 15), 0x0000ffu) << "the caret cell takes the active template";
  w.key("3");
  // A letter is not accepted, so 3, a, 4 after "12" leaves "1234".
  w.key("a");
  w.key("4");
  EXPECT_EQ(w.eval("seen[seen.length - 1]"), R"("1234")") << w.eval("JSON.stringify(seen)");
  // With four characters entered the caret is in cell 4, x 80 to 100, and cell 2 is back to the
  // plain template.
  EXPECT_EQ(w.color_at(90, 15), 0x0000ffu);
  EXPECT_EQ(w.color_at(50, 15), 0xffffffu);
}

TEST(MaterializeControlsState, CodeInputsReportTheirMisuse) {
  const char* init = "this.code = OtpState.new(4);";
  expect_lines("no cell style and a change handler", init,
               "OtpInput.new(this.code).on_change(() => {}).hover((s) => s.bg(\"#ff0000\"))",
               {{"`on_change` is not an OtpInput method", 1},
                {"state styles on an OtpInput are ignored", 1},
                {"this OtpInput has no `cell_style`", 1}});
}

// ---- avatar and pagination

TEST(MaterializeControlsState, AnAvatarDrawsItsImageOrItsFallbackAndReportsMisplacedParts) {
  {
    Layered l;
    ScriptWindow& w = l.window;
    // The avatar draws only its slots, so an ordinary child is laid out after its 40-pixel box.
    // The red square therefore covers y 40 to 50 and is found at (5, 45), not on top of the
    // fallback.
    w.open(page("", "div().size_full().child(Avatar.new().w(40).h(40)"
                    ".fallback(AvatarFallback.new().size_full().bg(\"#00ff00\").child(\"AL\"))"
                    ".child(div().w(10).h(10).bg(\"#ff0000\")))"));
    EXPECT_EQ(w.color_at(20, 20), 0x00ff00u) << "the fallback with its own styles";
    EXPECT_EQ(w.color_at(5, 45), 0xff0000u) << "the ordinary child beside the avatar";
  }
  // Each slot accepts just its own part type, and a slot name the avatar does not know is reported
  // too.
  expect_lines("a div as the image", "",
               "Avatar.new().image(div()).fallback(h_flex().child(div())).header(div())",
               {{"an Avatar's `image` slot must be an AvatarImage.new(path); a div there is not rendered at all", 1},
                {"an Avatar's `fallback` slot must be an AvatarFallback.new(); a h_flex there", 1},
                {"Avatar has no `header` slot", 1}});
  expect_lines("nothing", "", "Avatar.new().hover((s) => s.bg(\"#ff0000\"))",
               {{"an Avatar with neither an `image` nor a `fallback` slot draws nothing", 1},
                {"state styles on an Avatar are ignored", 1}});
  // The two parts mean nothing outside an avatar, so each one logs its own line when used as a
  // plain child.
  expect_lines("orphans", "", "div().child(AvatarImage.new(\"a.png\")).child(AvatarFallback.new())",
               {{"AvatarImage belongs in an Avatar's slot", 1}, {"AvatarFallback belongs in an Avatar's slot", 1}});
}

TEST(MaterializeControlsState, APaginationLandmarkHoldsThePageButtons) {
  shell_test::LogLines log;
  Layered l;
  ScriptWindow& w = l.window;
  // The buttons sit side by side, 20 pixels each, which shows that the landmark applies its flex
  // row. Its hover style is the one thing reported.
  w.open(page("", "div().size_full().child(Pagination.new(\"pages\").accessibility_label(\"Results\").flex().flex_row()"
                  ".hover((s) => s.bg(\"#ff0000\"))"
                  ".child(Button.new(\"p1\").w(20).h(20).bg(\"#ff0000\"))"
                  ".child(Button.new(\"p2\").w(20).h(20).bg(\"#00ff00\"))"
                  ".child(Button.new(\"p3\").w(20).h(20).bg(\"#0000ff\")))"));
  EXPECT_EQ(w.color_at(10, 10), 0xff0000u);
  EXPECT_EQ(w.color_at(30, 10), 0x00ff00u);
  EXPECT_EQ(w.color_at(50, 10), 0x0000ffu);
  EXPECT_EQ(log.count("state styles on a Pagination are ignored"), 1u);
}

// ---- tables

TEST(MaterializeControlsState, TableRowsCallTheirHandlerUnlessDisabled) {
  Layered l;
  ScriptWindow& w = l.window;
  // Rows are keyed by a string or a number, followed by their row index. The first covers y 0 to
  // 20 and the second y 20 to 40; disabled() without an argument disables the row, so the click at
  // y 30 records nothing.
  w.open(page("", "div().size_full().child(Table.new(\"t\").row_count(2).column_count(1).child(TableBody.new(\"b\")"
                  ".child(TableRow.new(\"r1\", 1).w(100).h(20).bg(\"#ff0000\").on_click((e) => seen.push([\"r1\", e])))"
                  ".child(TableRow.new(7, 2).w(100).h(20).bg(\"#00ff00\").disabled().on_click(() => seen.push(\"r2\"))"
                  ".child(TableCell.new(\"c\", 1).w(10).h(10)))))"));
  w.click(50, 10);
  w.click(50, 30);
  EXPECT_EQ(w.eval("seen.length"), "1");
  EXPECT_EQ(w.eval("JSON.stringify(seen[0])"),
            R"("[\"r1\",{\"click_count\":1,\"modifiers\":{\"shift\":false,\"control\":false,\"alt\":false,\"platform\":false,\"function\":false}}]")");
  expect_lines("misuse", "", "Table.new(\"t\").id(\"x\").child(TableCell.new(\"c\", 1).tab_index(0))",
               {{"id(\"x\") is ignored on a Table", 1}, {"`tab_index` is not wired on a TableCell", 1}});
}

// ---- what assistive technology reads

// The latest frame's accessibility tree, once a client listens.
const zoda::accessibility::TreeUpdate& listened_tree(ScriptWindow& w) {
  // Static, because the function returns a reference and needs something to refer to when no
  // update has arrived. Otherwise the result points into the platform's own list, so use it before
  // another frame can add to that list.
  static const zoda::accessibility::TreeUpdate kNone;
  std::vector<zoda::Box>& updates = w.platform().a11y_updates();
  return updates.empty() ? kNone : updates.back().downcast<zoda::accessibility::TreeUpdate>();
}

TEST(MaterializeControlsState, TablesAndProgressAnnounceTheirRolesIndicesCountsAndClampedValues) {
  using zoda::accessibility::Role;
  Layered l;
  ScriptWindow& w = l.window;
  w.open(page("", "div().size_full()"
                  ".child(Progress.new(\"over\").value(150).accessibility_label(\"over\"))"
                  ".child(Progress.new(\"under\").value(-5).accessibility_label(\"under\"))"
                  ".child(Table.new(\"t\").row_count(100).column_count(4).accessibility_label(\"People\")"
                  ".child(TableBody.new(\"b\").child(TableRow.new(\"r1\", 3).child(TableCell.new(\"c\", 2)))))"));
  (void)w.platform().simulate_a11y_activation();
  // The activation has to be processed before the frame is drawn again; the tree read below is the
  // one produced by that redraw.
  w.t.run_until_parked();
  w.rerender();
  // These stay empty when no matching node is found, so a missing node cannot pass for a value of
  // 0.
  std::optional<double> over, under;
  std::optional<size_t> rows, columns, row_index, column_index;
  for (const auto& [id, node] : listened_tree(w).nodes) {
    if (node.label && *node.label == "over") over = node.numeric_value;
    if (node.label && *node.label == "under") under = node.numeric_value;
    // The comma joins both assignments into one statement under the `if`.
    if (node.role == Role::Table) rows = node.row_count, columns = node.column_count;
    if (node.role == Role::Row) row_index = node.row_index;
    if (node.role == Role::Cell) column_index = node.column_index;
  }
  // Progress values are clamped to 0 to 100: 150 is announced as 100 and -5 as 0.
  EXPECT_EQ(over, std::optional<double>(100.0));
  EXPECT_EQ(under, std::optional<double>(0.0));
  // Counts and indices are those the script declares, not what is drawn: the table announces 100
  // rows although it holds a single one, and that row is announced as 3.
  EXPECT_EQ(rows, std::optional<size_t>(100));
  EXPECT_EQ(columns, std::optional<size_t>(4));
  EXPECT_EQ(row_index, std::optional<size_t>(3));
  EXPECT_EQ(column_index, std::optional<size_t>(2));
}

// ---- frame-rate monitor

TEST(MaterializeControlsState, TheFrameRateMonitorTakesNoStylesOfItsOwn) {
  // `anchor` is the monitor's own setting and is not a style; the background is what triggers the
  // line.
  expect_lines("a background", "", "div().relative().size_full().child(fps_monitor().anchor(\"bottom_left\").bg(\"#ff0000\"))",
               {{"styles on a fps_monitor are ignored", 1}});
}

}  // namespace materialize_controls_state_test
