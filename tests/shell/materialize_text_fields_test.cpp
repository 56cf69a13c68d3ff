// Code editors and text areas drawn from a script: the frame around the retained state, its font,
// its focus-on-press listener, what a dead handle draws, and the token handlers of a text area.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"

namespace materialize_text_fields_test {

// The state natives are the interaction layer's: installed before the window's runtime is made.
struct Layered {
  // Members are built in the order they are declared and destroyed in reverse. The layer has to
  // stay above the window, so that it is there first and also outlives it.
  rizi_vivuz::engine::quickjs::InteractionLayer layer;
  shell_test::ScriptWindow window;
};
using shell_test::ScriptWindow;

// The options are a script object literal pasted in as the argument of EditorState.new. The first
// raw string ends at `)"`, so its text stops right after the opening bracket, and the next one
// supplies the closing bracket. The state is a global so that tests can read its handle, and the
// padding of 20 leaves room to press beside the text.
std::string editor_page(std::string_view options) {
  return std::string(R"(import { View, div } from "zoda";
import { Editor, EditorState } from "dedo-rive";
globalThis.seen = [];
export default class Page extends View {
  init() {
    globalThis.ed = EditorState.new()") +
         std::string(options) + R"();
    ed.on("focus", () => seen.push("focus"));
  }
  render(cx) {
    return div().size_full().child(div().w(300).h(120).child(Editor.new(ed).p(20).bg("#ff0000")));
  }
}
)";
}

// Evaluates the name as a script expression and parses the printed number. std::stoull throws if
// the result does not start with a number, which fails the test.
uint64_t handle_of(ScriptWindow& w, std::string_view name) {
  return std::stoull(w.eval(std::string(name) + ".__handle"));
}

// Returns 0 when the store has no such editor or the editor has not been laid out, so the window
// must be drawn first and the caller has to check for 0.
float editor_line_height(ScriptWindow& w) {
  float height = 0;
  const uint64_t handle = handle_of(w, "ed");
  w.in_window([&](zoda::Window&, zoda::App& app) {
    auto state = w.rt->entity_store().editor(handle);
    if (!state) return;
    const auto& s = state->read(app);
    if (s.last_layout) height = s.last_layout->line_height.value;
  });
  return height;
}

TEST(MaterializeTextFields, AnEditorTakesTheThemesMonospaceSizeUnlessItsStateGivesOne) {
  float heights[2] = {};
  int i = 0;
  // The order matters: heights[0] belongs to the theme's size and heights[1] to the state's 16 px.
  for (std::string_view options : {"{value: \"let x = 1\"}", "{value: \"let x = 1\", font_size: 16}"}) {
    Layered l;
    ScriptWindow& w = l.window;
    w.open(editor_page(options));
    w.draw();
    heights[i++] = editor_line_height(w);
    // The frame fills its parent: its background covers the far corner of the 300 by 120 box.
    EXPECT_EQ(w.color_at(295, 115), 0xff0000u) << options;
  }
  // Stops here if there was no layout, because heights[0] is the divisor in the ratio below, which
  // should come to about 1.23.
  ASSERT_GT(heights[0], 0);
  // The theme's code size is 13 px; the line height follows the font size.
  EXPECT_NEAR(heights[1] / heights[0], 16.0f / 13.0f, 0.02f);
}

TEST(MaterializeTextFields, ALeftPressOnTheEditorsPaddingFocusesItsStateAndARightPressDoesNot) {
  Layered l;
  ScriptWindow& w = l.window;
  w.open(editor_page("{value: \"text\"}"));
  // The point lies inside the 20 px padding, beside the text. The right press comes first, while
  // the editor is still unfocused; after a left press it could no longer show that it does
  // nothing.
  w.click(5, 5, zoda::MouseButton::Right);
  // The script returns a string that is itself JSON, and eval prints it quoted, hence the second
  // pair of quotes and the escapes further down.
  EXPECT_EQ(w.eval("JSON.stringify(seen)"), R"("[]")");
  w.click(5, 5);
  EXPECT_EQ(w.eval("JSON.stringify(seen)"), R"("[\"focus\"]")");
  const uint64_t handle = handle_of(w, "ed");
  bool caret_shown = false;
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto state = w.rt->entity_store().editor(handle);
    ASSERT_TRUE(state);
    caret_shown = state->read(app).blink_cursor.read(app).caret_shown();
    // Compares with the handle kept in the state, so focus must be on the editor itself and not on
    // the frame around it.
    EXPECT_EQ(window.focused_id(), state->read(app).focus_handle.id());
  });
  EXPECT_TRUE(caret_shown);
}

TEST(MaterializeTextFields, ADeadHandleLogsItsNumberAndDrawsNothing) {
  struct Case {
    const char* name;
    // An expression that yields the state given to the builder and leaves its handle number in the
    // global `h`. The released case returns a bare object with that number, so the dead handle is
    // passed on without the state object itself.
    const char* make;  // what the node is built over
    const char* element;
    const char* line;  // with {} for the handle
  };
  const Case cases[] = {
      {"released editor", "(() => { const e = EditorState.new({}); globalThis.h = e.__handle; e.release(); "
                          "return { __handle: h }; })()", "Editor", "editor handle {} is no longer live"},
      {"editor over a text area", "(() => { const t = TextareaState.new({}); globalThis.h = t.__handle; return t; })()",
       "Editor", "editor handle {} is no longer live"},
      {"text area over an editor", "(() => { const e = EditorState.new({}); globalThis.h = e.__handle; return e; })()",
       "Textarea", "textarea handle {} is no longer live"},
  };
  for (const Case& c : cases) {
    shell_test::LogLines log;
    Layered l;
    ScriptWindow& w = l.window;
    // The constructor call is wrapped in a try, so a builder that refuses the state leaves its
    // error in `refused` and the page still renders with a plain div.
    w.open(std::string(R"(import { View, div } from "zoda";
import { Editor, EditorState, Textarea, TextareaState } from "dedo-rive";
export default class Page extends View {
  init() { this.state = )") + c.make + R"(; }
  render(cx) {
    let field;
    try { field = )" + c.element + R"(.new(this.state); } catch (e) { field = div(); globalThis.refused = String(e); }
    return div().size_full().child(field.w(100).h(100).bg("#ff0000"));
  }
}
)");
    const std::string refused = w.eval("globalThis.refused ?? null");
    if (refused != "null") {
      // The builder itself refuses a handle of another kind: nothing reaches the adapter.
      EXPECT_NE(refused.find("released"), std::string::npos) << c.name << refused;
      // The log and colour checks below are for a node that was really drawn over the dead handle.
      // After a refusal the red box is the plain div's, so they would not apply.
      continue;
    }
    std::string line = c.line;
    // Puts the number into the first placeholder; each expected line has exactly one.
    line.replace(line.find("{}"), 2, w.eval("h"));
    EXPECT_EQ(log.count(line), 1u) << c.name;
    // The node asked for a red 100 by 100 box, so a missing red shows that not even its background
    // was drawn.
    EXPECT_NE(w.color_at(50, 50), 0xff0000u) << c.name;
  }
}

TEST(MaterializeTextFields, ATextAreaIsFullWidthOneRowHighAndDrawsItsChildrenBeforeTheText) {
  Layered l;
  ScriptWindow& w = l.window;
  w.open(R"(import { View, div } from "zoda";
import { Textarea, TextareaState } from "dedo-rive";
export default class Page extends View {
  init() { globalThis.ta = TextareaState.new({value: "one"}); }
  render(cx) {
    return div().w(300).h(200).child(Textarea.new(ta).bg("#0000ff").child(div().w(30).h(10).bg("#00ff00")));
  }
}
)");
  // Full width; one row of text high (well under the 200 px of its parent).
  EXPECT_EQ(w.color_at(290, 15), 0x0000ffu);
  // y 100 is inside the parent but below the single row, so blue here would mean that the area had
  // stretched to fill it.
  EXPECT_NE(w.color_at(290, 100), 0x0000ffu);
  // The child comes first, at the frame's start.
  EXPECT_EQ(w.color_at(5, 5), 0x00ff00u);
}

TEST(MaterializeTextFields, ATokenClickAndHoverReachTheScriptWithTheTokenItsRangeAndItsBounds) {
  Layered l;
  ScriptWindow& w = l.window;
  // In "Ask @ada now" the @ is at index 4 and the last letter of the name at 7, so the range 4 to
  // 8 with an open end covers exactly "@ada".
  w.open(R"(import { View, div } from "zoda";
import { Textarea, TextareaState } from "dedo-rive";
globalThis.seen = [];
export default class Page extends View {
  init() {
    globalThis.ta = TextareaState.new({value: "Ask @ada now"});
    ta.replace_range_with_token({start: 4, end: 8}, {id: "ada", text: "@ada", label: "Ada"});
  }
  render(cx) {
    return div().w(300).h(200).child(Textarea.new(ta)
      .on_token_click((e) => seen.push(["click", e]))
      .on_token_hover((e) => seen.push(["hover", e.token.id, e.range, e.hovered])));
  }
}
)");
  // The chip's bounds come from layout, so the window is drawn before they are read.
  w.draw();
  const uint64_t handle = handle_of(w, "ta");
  std::optional<zoda::Bounds<zoda::Pixels>> chip;
  w.in_window([&](zoda::Window&, zoda::App& app) {
    auto state = w.rt->entity_store().textarea(handle);
    // A failure here leaves just the lambda; `chip` then stays empty and the ASSERT after it ends
    // the test.
    ASSERT_TRUE(state);
    const auto& chips = state->read(app).token_chips;
    if (!chips.empty()) chip = chips.entries().front().bounds;
  });
  ASSERT_TRUE(chip) << "the token was laid out as a chip";
  // The centre of the chip, taken from its measured bounds because its position depends on the
  // font.
  const float x = chip->origin.x.value + chip->size.width.value / 2, y = chip->origin.y.value + chip->size.height.value / 2;
  w.move(x, y);
  w.click(x, y);
  // Leaves the chip but stays inside the 300 by 200 parent, which brings the second hover event
  // with `hovered` false.
  w.move(290, 190);
  const std::string seen = w.eval("JSON.stringify(seen)");
  EXPECT_NE(seen.find(R"([\"hover\",\"ada\",{\"start\":4,\"end\":8},true])"), std::string::npos) << seen;
  EXPECT_NE(seen.find(R"([\"hover\",\"ada\",{\"start\":4,\"end\":8},false])"), std::string::npos) << seen;
  // Stops at the opening of `bounds`, since the coordinates depend on text layout. The fragment
  // after it picks the event up again at the modifiers, which close it.
  EXPECT_NE(seen.find(R"({\"token\":{\"id\":\"ada\",\"text\":\"@ada\",\"label\":\"Ada\"},\"range\":{\"start\":4,\"end\":8},\"bounds\":{)"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find(R"(\"modifiers\":{\"shift\":false,\"alt\":false,\"control\":false,\"platform\":false}})"),
            std::string::npos)
      << seen;
}

}  // namespace materialize_text_fields_test
