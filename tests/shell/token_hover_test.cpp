// A text area's token hovered and then deleted by the script while the pointer rests on it: the
// hover ends, reported with the range the token had when the hover began. And a token click whose
// runtime has closed: the field logs why nothing ran.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/input_tokens/callbacks.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"

namespace token_hover_test {

TEST(TokenHover, AHoverEndingAfterItsTokenWasDeletedReportsTheOldRange) {
  // The state natives are the interaction layer's: installed before the window's runtime is made.
  rizi_vivuz::engine::quickjs::InteractionLayer layer;
  shell_test::ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
import { Textarea, TextareaState } from "dedo-rive";
globalThis.seen = [];
export default class Page extends View {
  init(props, cx) {
    cx.timer.after(1000, () => { ta.set_value("Please ask now"); globalThis.after = ta.content(); });
    globalThis.ta = TextareaState.new({value: "Ask @ada now"});
    ta.replace_range_with_token({start: 4, end: 8}, {id: "ada", text: "@ada", label: "Ada"});
  }
  render(cx) {
    return div().w(300).h(200).child(Textarea.new(ta)
      .on_token_hover((e) => seen.push([e.token.id, e.range, e.hovered])));
  }
}
)");
  w.draw();
  const uint64_t handle = std::stoull(w.eval("ta.__handle"));
  std::optional<zoda::Bounds<zoda::Pixels>> chip;
  w.in_window([&](zoda::Window&, zoda::App& app) {
    auto state = w.rt->entity_store().textarea(handle);
    ASSERT_TRUE(state);
    const auto& chips = state->read(app).token_chips;
    if (!chips.empty()) chip = chips.entries().front().bounds;
  });
  ASSERT_TRUE(chip) << "the token was laid out as a chip";
  w.move(chip->origin.x.value + chip->size.width.value / 2, chip->origin.y.value + chip->size.height.value / 2);
  EXPECT_EQ(w.eval("JSON.stringify(seen)"), R"("[[\"ada\",{\"start\":4,\"end\":8},true]]")");
  // A timer (a host call of its own) replaces the text: no chip is left under the pointer.
  w.t.advance_clock(zoda::Duration::milliseconds(1000));
  w.draw();
  w.draw();
  EXPECT_EQ(w.eval("JSON.stringify(after)"), R"("{\"text\":\"Please ask now\",\"tokens\":[]}")");
  // The pointer moving on over where the chip was reports nothing more.
  w.move(chip->origin.x.value + chip->size.width.value / 2 + 1, chip->origin.y.value + chip->size.height.value / 2);
  EXPECT_EQ(w.eval("JSON.stringify(seen)"),
            R"("[[\"ada\",{\"start\":4,\"end\":8},true],[\"ada\",{\"start\":4,\"end\":8},false]]")");
}

TEST(TokenHover, ATokenClickAfterTheRuntimeClosedIsLoggedAsReleased) {
  rizi_vivuz::engine::quickjs::InteractionLayer layer;
  shell_test::ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
import { Textarea, TextareaState } from "dedo-rive";
export default class Page extends View {
  init() { globalThis.ta = TextareaState.new({value: "@ada"}); }
  render(cx) { return div().w(300).h(200).child(Textarea.new(ta)); }
}
)");
  const uint64_t handle = std::stoull(w.eval("ta.__handle"));
  // A callback of a runtime that has closed since.
  zoda::WeakRc<rizi_vivuz::engine::quickjs::ShellRuntime> closed = shell_test::isolated_runtime().downgrade();
  w.t.run_until_parked();
  shell_test::LogLines log;
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto state = w.rt->entity_store().textarea(handle);
    ASSERT_TRUE(state);
    using Callbacks = rizi_vivuz::input_tokens::InlineTokenCallbacks<dedo_rive::input::TextareaMode>;
    Callbacks callbacks = Callbacks::make(*state, std::nullopt, rizi_vivuz::component_registry::ComponentCallback{closed, 1});
    ASSERT_TRUE(callbacks.click);
    dedo_rive::input::InlineTokenClickEvent click{{}, dedo_rive::input::InlineToken::make("ada", "@ada"), {0, 4}, {}};
    (*callbacks.click)(click, window, app);
  });
  EXPECT_EQ(log.count("inline token activation failed: component callback runtime has been released"), 1u);
}

}  // namespace token_hover_test
