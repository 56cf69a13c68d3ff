// Resizable groups drawn from a script: panels sized and ranged as described beside a plain child,
// a hidden panel keeping its place, a handle drag reported once with the sizes in panel order, and
// a panel outside a group drawn plainly with an error.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"

namespace materialize_resizable_test {

using shell_test::ScriptWindow;

// A 500 x 100 group: a red 220 px panel ranged 160-320, a blue plain child, an optional hidden panel.
constexpr const char* kSplit = R"(import { View, div } from "zoda";
import { h_resizable, resizable_panel } from "dedo-rive";
globalThis.resized = [];
export default class Page extends View {
  render(cx) {
    const group = h_resizable("split").w(500).h(100)
      .child(resizable_panel().size(220).size_range(160, 320).child(div().size_full().bg("#ff0000")));
    group.child(div().size_full().bg("#0000ff"));
    if (globalThis.hidden_panel) group.child(resizable_panel().visible(false).child(div().size_full().bg("#00ff00")));
    if (globalThis.report) group.on_resize((sizes) => resized.push(sizes));
    return div().size_full().child(group);
  }
}
)";

struct Split : ScriptWindow {
  void start(const char* globals) {
    std::string main = std::string(globals) + kSplit;
    open(main, 600, 300);
  }
  void drag(float from, float to) {
    move(from, 50);
    press(from, 50);
    input(zoda::MouseMoveEvent{{zoda::px((from + to) / 2), zoda::px(50)}, zoda::MouseButton::Left, {}});
    input(zoda::MouseMoveEvent{{zoda::px(to), zoda::px(50)}, zoda::MouseButton::Left, {}});
    release(to, 50);
  }
};

TEST(MaterializeResizable, APanelTakesItsSizeBesideAPlainChildAndADragReportsOnceInPanelOrder) {
  struct Case {
    const char* what;
    const char* globals;
    const char* reported;  // after dragging the boundary from 220 to 280 (none: not compared)
  };
  const Case cases[] = {
      {"with on_resize", "globalThis.report = true;\n", "[[280,220]]"},
      // Its size keeps its place in the list; how the kit sizes around it is the kit's.
      {"a hidden panel keeps its place", "globalThis.report = true; globalThis.hidden_panel = true;\n", nullptr},
      {"without on_resize the group still resizes", "", "[]"},
  };
  for (const Case& c : cases) {
    Split w;
    w.start(c.globals);
    EXPECT_EQ(w.color_at(10, 50), 0xff0000u) << c.what;
    EXPECT_EQ(w.color_at(215, 50), 0xff0000u) << c.what;
    EXPECT_EQ(w.color_at(226, 50), 0x0000ffu) << c.what;
    EXPECT_EQ(w.color_at(495, 50), 0x0000ffu) << c.what;
    EXPECT_NE(w.color_at(200, 150), 0xff0000u) << c.what;  // the wrapper is 100 px high
    w.drag(220, 280);
    if (!c.reported) {
      EXPECT_EQ(w.eval("resized.length === 1 && resized[0].length === 3"), "true") << c.what << ": " << w.eval("resized");
      continue;
    }
    EXPECT_EQ(w.color_at(275, 50), 0xff0000u) << c.what;
    EXPECT_EQ(w.color_at(286, 50), 0x0000ffu) << c.what;
    EXPECT_EQ(w.eval("resized"), c.reported) << c.what;
    // The range holds: 320 at most.
    w.drag(280, 380);
    EXPECT_EQ(w.color_at(315, 50), 0xff0000u) << c.what;
    EXPECT_EQ(w.color_at(326, 50), 0x0000ffu) << c.what;
  }
}

TEST(MaterializeResizable, APanelAsTheRenderRootIsDrawnPlainlyWithAnError) {
  shell_test::LogLines log;
  ScriptWindow w;
  w.open(R"(import { View } from "zoda";
import { resizable_panel } from "dedo-rive";
export default class Page extends View {
  render(cx) { return resizable_panel().size(50).w(100).h(40).bg("#00ff00"); }
}
)");
  EXPECT_EQ(w.color_at(90, 30), 0x00ff00u);
  EXPECT_EQ(log.count("a resizable_panel() outside an h_resizable()/v_resizable() cannot resize: its size and its "
                      "drag handle both belong to the group. Rendered as a plain element instead"),
            1u);
}

}  // namespace materialize_resizable_test
