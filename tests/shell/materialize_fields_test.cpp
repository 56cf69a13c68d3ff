// Text fields and rich text a description names: an input over a retained state takes the focus
// from a left press only, shows what is typed and reports it; a released state draws nothing; a
// text view's links go to the script's handler, or open under the shell's rule without one.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/blink_cursor.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"

namespace materialize_fields_test {

using shell_test::ScriptWindow;

// The entity natives are installed before the window's runtime prepares its contexts.
struct FieldWindow {
  shell_test::qjs::InteractionLayer layer;
  ScriptWindow w;
};

constexpr std::string_view kField = R"(import { View, div } from "zoda";
import { Input, InputState, v_flex } from "dedo-rive";
globalThis.seen = [];
export default class Field extends View {
  init() {
    globalThis.state = InputState.new({ placeholder: "Name", value: "ab" });
    state.on("change", () => seen.push("change " + state.value()));
    state.on("submit", () => seen.push("submit " + state.value()));
  }
  render(cx) {
    return v_flex().child(Input.new(state).w(200).h(40).p(10)).child(div().w(200).h(30).bg("#00ff00"));
  }
}
)";

uint64_t handle_of(ScriptWindow& w) { return std::stoull(w.eval("state.__handle")); }

// Whether the window's focus is the field's, and (when `caret`) whether its caret shows.
bool field_focused(ScriptWindow& w, bool* caret = nullptr) {
  bool focused = false;
  const uint64_t handle = handle_of(w);
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    std::optional<zoda::Entity<rizi_vivuz::entities::InputState>> state = w.rt->entity_store().input(handle);
    ASSERT_TRUE(state);
    focused = window.focused_id() == state->read(app).focus_handle.id();
    if (caret) *caret = state->read(app).blink_cursor.read(app).caret_shown();
  });
  return focused;
}

TEST(MaterializeFields, OnlyALeftPressFocusesTheFieldWhateverTheModifiers) {
  struct Case {
    zoda::MouseButton button;
    zoda::Modifiers modifiers;
    uint32_t clicks;
    bool focuses;
  };
  zoda::Modifiers shift;
  shift.shift = true;
  const Case cases[] = {
      {zoda::MouseButton::Left, {}, 1, true},         {zoda::MouseButton::Left, shift, 2, true},
      {zoda::MouseButton::Right, {}, 1, false},       {zoda::MouseButton::Middle, {}, 1, false},
      {zoda::MouseButton::NavigateBack, {}, 1, false}, {zoda::MouseButton::NavigateForward, {}, 1, false},
  };
  for (const Case& c : cases) {
    FieldWindow f;
    ScriptWindow& w = f.w;
    w.open(kField);
    // Above the text line, where only the field's frame lies (the text takes its own presses).
    w.move(50, 2);
    ASSERT_FALSE(field_focused(w));
    w.input(zoda::MouseDownEvent{c.button, {zoda::px(50), zoda::px(2)}, c.modifiers, c.clicks});
    bool caret = false;
    EXPECT_EQ(field_focused(w, &caret), c.focuses) << static_cast<int>(c.button);
    if (!c.focuses) continue;
    EXPECT_TRUE(caret);
    // A second press on the focused field keeps its caret shown.
    w.input(zoda::MouseDownEvent{c.button, {zoda::px(50), zoda::px(2)}, c.modifiers, c.clicks});
    EXPECT_TRUE(field_focused(w, &caret));
    EXPECT_TRUE(caret);
  }
}

TEST(MaterializeFields, APressOutsideTheFieldLeavesTheFocus) {
  FieldWindow f;
  ScriptWindow& w = f.w;
  w.open(kField);
  w.press(50, 55);
  EXPECT_FALSE(field_focused(w));
}

TEST(MaterializeFields, TypedTextReachesTheStateAndItsChangeAndSubmitHandlers) {
  FieldWindow f;
  ScriptWindow& w = f.w;
  w.open(kField);
  w.click(50, 20);
  ASSERT_TRUE(field_focused(w));
  w.key("end");
  {
    auto handler = w.platform().take_input_handler();
    ASSERT_TRUE(handler) << "the focused field takes the input method's text";
    handler->replace_text_in_range(std::nullopt, "c");
    w.platform().set_input_handler(std::move(handler));
  }
  w.t.run_until_parked();
  w.key("enter");
  EXPECT_EQ(w.eval("seen"), R"(["change abc","submit abc"])");
}

// The field's own events reach the script through the runtime's input dispatcher: Enter with its
// two flags, a change with an empty object, each followed by `cx`.
TEST(MaterializeFields, TheFieldsEventsCarryTheirPayloads) {
  FieldWindow f;
  ScriptWindow& w = f.w;
  w.open(R"(import { View } from "zoda";
import { Input, InputState } from "dedo-rive";
globalThis.seen = [];
export default class Field extends View {
  init() {
    globalThis.state = InputState.new({ value: "ab" });
    state.on("change", (e, cx) => seen.push(["change", e, typeof cx]));
    state.on("submit", (e, cx) => seen.push(["submit", e, typeof cx]));
  }
  render(cx) { return Input.new(state).w(200).h(40); }
}
)");
  w.click(50, 20);
  ASSERT_TRUE(field_focused(w));
  w.key("shift-enter");
  w.key("enter");
  {
    auto handler = w.platform().take_input_handler();
    ASSERT_TRUE(handler);
    handler->replace_text_in_range(std::nullopt, "c");
    w.platform().set_input_handler(std::move(handler));
  }
  w.t.run_until_parked();
  EXPECT_EQ(w.eval("JSON.stringify(seen)"),
            R"("[[\"submit\",{\"secondary\":false,\"shift\":true},\"object\"],)"
            R"([\"submit\",{\"secondary\":false,\"shift\":false},\"object\"],[\"change\",{},\"object\"]]")");
}

TEST(MaterializeFields, AReleasedStateIsLoggedAndDrawsNothing) {
  shell_test::LogLines log{"warn"};
  FieldWindow f;
  ScriptWindow& w = f.w;
  w.open(kField);
  const uint64_t handle = handle_of(w);
  ASSERT_TRUE(w.rt->entity_store().release(handle));
  w.rerender();  // the description still names the handle: the script has not rendered again
  EXPECT_EQ(log.count(fmt::format("input handle {} is no longer live", handle)), 1u) << log.lines.size();
}

// A field whose text holds a token chip: its click and hover reach the script's handlers with the
// token, its range in UTF-16 units, the chip's bounds and the press's modifiers or the hover flag.
TEST(MaterializeFields, ATokenClickAndHoverReachTheScriptWithTheTokenItsRangeAndItsBounds) {
  FieldWindow f;
  ScriptWindow& w = f.w;
  w.open(R"(import { View, div } from "zoda";
import { Input, InputState } from "dedo-rive";
globalThis.seen = [];
export default class Field extends View {
  init() {
    globalThis.state = InputState.new({ value: "Ask @ada now" });
    state.replace_range_with_token({start: 4, end: 8}, {id: "ada", text: "@ada", label: "Ada"});
  }
  render(cx) {
    return div().w(300).h(200).child(Input.new(state).w(300).h(40)
      .on_token_click((e) => seen.push(["click", e]))
      .on_token_hover((e) => seen.push(["hover", e.token.id, e.range, e.hovered])));
  }
}
)");
  w.draw();
  const uint64_t handle = handle_of(w);
  std::optional<zoda::Bounds<zoda::Pixels>> chip;
  w.in_window([&](zoda::Window&, zoda::App& app) {
    auto state = w.rt->entity_store().input(handle);
    ASSERT_TRUE(state);
    const auto& chips = state->read(app).token_chips;
    if (!chips.empty()) chip = chips.entries().front().bounds;
  });
  ASSERT_TRUE(chip) << "the token was laid out as a chip";
  const float x = chip->origin.x.value + chip->size.width.value / 2, y = chip->origin.y.value + chip->size.height.value / 2;
  // Shift, control and alt presses edit the selection instead; the platform key still activates.
  zoda::Modifiers platform;
  platform.platform = true;
  w.move(x, y);
  w.input(zoda::MouseDownEvent{zoda::MouseButton::Left, {zoda::px(x), zoda::px(y)}, platform, 1});
  w.input(zoda::MouseUpEvent{zoda::MouseButton::Left, {zoda::px(x), zoda::px(y)}, platform, 1});
  w.move(290, 190);
  const std::string seen = w.eval("JSON.stringify(seen)");
  EXPECT_NE(seen.find(R"([\"hover\",\"ada\",{\"start\":4,\"end\":8},true])"), std::string::npos) << seen;
  EXPECT_NE(seen.find(R"([\"hover\",\"ada\",{\"start\":4,\"end\":8},false])"), std::string::npos) << seen;
  EXPECT_LT(seen.find(R"(},true])"), seen.find(R"(},false])")) << seen;
  EXPECT_NE(seen.find(R"({\"token\":{\"id\":\"ada\",\"text\":\"@ada\",\"label\":\"Ada\"},\"range\":{\"start\":4,\"end\":8},\"bounds\":{\"x\":)"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find(R"(\"modifiers\":{\"shift\":false,\"alt\":false,\"control\":false,\"platform\":true}})"),
            std::string::npos)
      << seen;
}

// The first line of each view is one long link; the second view hands its links to the script.
constexpr std::string_view kLinks = R"js(import { View } from "zoda";
import { TextView, v_flex } from "dedo-rive";
globalThis.seen = [];
globalThis.target = "https://example.com/a";
export default class Links extends View {
  render(cx) {
    return v_flex()
      .child(TextView.markdown("plain", "[" + "x".repeat(30) + "](" + target + ")").w(300).h(40))
      .child(TextView.markdown("routed", "[" + "y".repeat(30) + "](https://example.com/b)").w(300).h(40)
        .on_link_click((url) => seen.push(url)));
  }
}
)js";

TEST(MaterializeFields, ATextViewOpensAnOpenableLinkOnALeftClickOnly) {
  struct Case {
    const char* target;
    zoda::MouseButton button;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/a", zoda::MouseButton::Left, true},
      {"https://example.com/a", zoda::MouseButton::Right, false},
      {"file:///etc/passwd", zoda::MouseButton::Left, false},
  };
  for (const Case& c : cases) {
    FieldWindow f;
    ScriptWindow& w = f.w;
    std::string main(kLinks);
    main.replace(main.find("https://example.com/a"), 21, c.target);
    w.open(main);
    w.click(10, 8, c.button);
    const std::vector<std::string> expected = c.opens ? std::vector<std::string>{c.target} : std::vector<std::string>{};
    EXPECT_EQ(w.t.platform().opened_urls(), expected) << c.target;
  }
}

TEST(MaterializeFields, ATextViewWithALinkHandlerGivesTheScriptTheAddressAndOpensNothing) {
  FieldWindow f;
  ScriptWindow& w = f.w;
  w.open(kLinks);
  w.click(10, 48);
  EXPECT_EQ(w.eval("seen"), R"(["https://example.com/b"])");
  EXPECT_TRUE(w.t.platform().opened_urls().empty());
}

}  // namespace materialize_fields_test
