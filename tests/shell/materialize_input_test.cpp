// Input on script elements on the test platform: what reaches the script's handlers, as the
// exact JSON of their payloads, and what the handlers change on screen.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/script_window.h"

namespace materialize_input_test {

using shell_test::ScriptWindow;

constexpr const char* kBoxes = R"(import { View, div } from "zoda";
globalThis.seen = [];
export default class Boxes extends View {
  init() { this.green = false; }
  render(cx) {
    return div().size_full()
      .child(div().id("box").w(100).h(50).bg(this.green ? "#00ff00" : "#ff0000").tab_index(1)
        .hover((s) => s.border_2().border_color("#ffffff"))
        .on_click((e, cx) => { seen.push(["click", e]); this.green = !this.green; cx.notify(); })
        .on_mouse_down("right", (e) => seen.push(["right", e])))
      .child(div().id("keys").w(100).h(50).bg("#0000ff").tab_index(0)
        .on_key_down((e) => seen.push(["down", e]))
        .on_key_up((e) => seen.push(["up", e])));
  }
}
)";

TEST(MaterializeInput, AClickTurnsTheBoxGreenAndTabThenKeysReachTheFocusedBox) {
  ScriptWindow w;
  w.open(kBoxes);
  EXPECT_EQ(w.color_at(50, 25), 0xff0000u);
  w.click(50, 25);
  EXPECT_EQ(w.color_at(50, 25), 0x00ff00u);
  EXPECT_EQ(w.eval("seen.map(s => s[0])"), R"(["click"])");
  // The press focused the box; Tab moves on to the next stop.
  w.key("tab");
  w.key("a");
  // The key-up of the Tab lands on the box focus moved to.
  EXPECT_EQ(w.eval("seen.map(s => s[0])"), R"(["click","up","down","up"])");
}

}  // namespace materialize_input_test
