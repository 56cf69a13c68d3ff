// Dock chrome commands from a script's tab bar: a click on a tab the script drew shows that tab's
// panel, a drag of a tab that is no longer in its group is logged and leaves the element without a
// drag, and a command naming a released area is dropped with an error.
#include <gtest/gtest.h>

#include <string>

#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"

namespace dock_commands_test {

namespace qjs = rizi_vivuz::engine::quickjs;

// The dock natives are the interaction layer's: it is installed before the window's runtime.
struct DockWindow : qjs::InteractionLayer, shell_test::ScriptWindow {};

// Three panels in one group; the tab bar draws 50 px tabs at the top, green for the active one,
// and one stray drag source past the last tab.
constexpr const char* kDock = R"(import { View, div } from "zoda";
import { DockArea, dock_area } from "dedo-rive";
globalThis.events = [];
const pane = (color) => class extends View { render() { return div().size_full().bg(color); } };
const Red = pane("#ff0000"), Blue = pane("#0000ff"), Gray = pane("#808080");
export default class Page extends View {
  // Made on a click: panel bodies are views, made inside a view's call.
  setup(cx) {
    this.area = DockArea.new("work");
    this.area.add_panel(cx.new(Red), {name: "red"});
    this.area.add_panel(cx.new(Blue), {name: "blue"});
    this.area.add_panel(cx.new(Gray), {name: "gray"});
    this.area.on("layout_changed", () => events.push("changed"));
  }
  render(cx) {
    if (!this.area) return div().size_full().bg("#ffffff").on_click((e, cx) => { this.setup(cx); cx.notify(); });
    return div().size_full().child(dock_area(this.area).tab_bar((group) => {
      const bar = div().flex().flex_row().h(20).flex_none();
      group.tabs.forEach((tab, i) =>
        bar.child(div().w(50).h(20).bg(i === group.active_index ? "#00ff00" : "#333333").select_tab(group, i)));
      return bar.child(div().w(20).h(20).bg("#ffffff").drag_tab(group, group.tabs.length));
    }));
  }
}
)";

TEST(DockCommands, AClickOnADrawnTabShowsItsPanelAndAStaleDragIsLogged) {
  shell_test::LogLines log;
  DockWindow w;
  w.open(kDock, 400, 300);
  w.click(200, 150);
  w.draw();
  // The panel added last is the active one.
  EXPECT_EQ(w.color_at(125, 10), 0x00ff00u);
  EXPECT_EQ(w.color_at(200, 150), 0x808080u);
  w.click(25, 10);
  w.draw();
  EXPECT_EQ(w.color_at(25, 10), 0x00ff00u);
  EXPECT_EQ(w.color_at(125, 10), 0x333333u);
  EXPECT_EQ(w.color_at(200, 150), 0xff0000u);
  w.click(125, 10);  // select_tab(group, 2): the third tab
  w.draw();
  EXPECT_EQ(w.color_at(125, 10), 0x00ff00u);
  EXPECT_EQ(w.color_at(200, 150), 0x808080u);
  EXPECT_EQ(w.eval("events.includes('changed')"), "true");
  EXPECT_TRUE(log.contains("drag_tab(group, 3) names no panel in group"));
}

TEST(DockCommands, ACommandNamingAReleasedAreaIsDroppedWithAnError) {
  shell_test::LogLines log;
  DockWindow w;
  w.open(R"(import { View, div } from "zoda";
import { DockArea } from "dedo-rive";
export default class Page extends View {
  init() { this.area = DockArea.new("gone"); this.area.release(); }
  render(cx) {
    return div().w(50).h(20).bg("#00ff00").select_tab({__dock: this.area.__dock, node: 1}, 0);
  }
}
)");
  EXPECT_EQ(w.color_at(25, 10), 0x00ff00u);
  EXPECT_EQ(log.count("which is no longer live"), 1u);
  w.click(25, 10);  // nothing to act on
  EXPECT_EQ(w.color_at(25, 10), 0x00ff00u);
}

}  // namespace dock_commands_test
