// Dock chrome commands from a script's tab bar: a click on a tab the script drew shows that tab's
// panel, a drag of a tab that is no longer in its group is logged and leaves the element without a
// drag, and a command naming a released area is dropped with an error.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/scope/scope.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"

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

// A red and a gray panel in the centre, a blue one in a 100 px left dock. Each tab is 30 px of
// body (select, drag and drop) and a 10 px close button; the bar takes drops past its last tab;
// the dock's frame has a 4 px edge on its right that resizes it.
constexpr const char* kTwoGroups = R"(import { View, div } from "zoda";
import { DockArea, dock_area, dock_content } from "dedo-rive";
globalThis.events = 0;
const pane = (color) => class extends View { render() { return div().size_full().bg(color); } };
const Red = pane("#ff0000"), Blue = pane("#0000ff"), Gray = pane("#808080");
export default class Page extends View {
  setup(cx) {
    this.area = DockArea.new("work");
    globalThis.area = this.area;
    this.area.add_panel(cx.new(Red), {name: "red"});
    this.area.add_panel(cx.new(Gray), {name: "gray"});
    this.area.add_panel(cx.new(Blue), {name: "blue", placement: "left", size: 100});
    this.area.on("layout_changed", () => events++);
  }
  render(cx) {
    if (!this.area) return div().size_full().bg("#ffffff").on_click((e, cx) => { this.setup(cx); cx.notify(); });
    return div().size_full().child(dock_area(this.area).size_full().tab_bar((group) => {
      const bar = div().flex().flex_row().h(20).flex_none().bg("#111111").drop_tab(group);
      group.tabs.forEach((tab, i) => bar.child(div().flex().flex_row().w(40).h(20)
        .child(div().w(30).h(20).bg(i === group.active_index ? "#00ff00" : "#333333")
          .select_tab(group, i).drag_tab(group, i).drop_tab(group, i))
        .child(div().w(10).h(20).bg("#ff00ff").close_panel(group, tab.id))));
      return bar;
    }).dock((dock) => div().size_full().flex().flex_row()
      .child(div().flex_1().h_full().child(dock_content().size_full()))
      .child(div().w(4).h_full().bg("#ffffff").resize_dock(dock))));
  }
}
)";

struct TwoGroups : DockWindow {
  TwoGroups() {
    open(kTwoGroups, 400, 300);
    click(200, 150);
    draw();
  }
  // `expression` in an event call of the application, as the area's queries need.
  std::string ask(std::string_view expression) {
    std::string out;
    in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = rizi_vivuz::scope::push(&window, &app, rizi_vivuz::scope::Phase::Event, *view, rt.downgrade(), policy,
                               view->read(app).object.application_generation);
      out = eval(expression);
    });
    return out;
  }
  std::string layout() { return ask("area.panels().map(p => p.placement + ':' + p.name.split('/')[1])"); }
  // A press, two moves with the button held and the release.
  void drag(float x0, float y0, float x1, float y1) {
    move(x0, y0);
    press(x0, y0);
    input(zoda::MouseMoveEvent{{zoda::px((x0 + x1) / 2), zoda::px((y0 + y1) / 2)}, zoda::MouseButton::Left, {}});
    input(zoda::MouseMoveEvent{{zoda::px(x1), zoda::px(y1)}, zoda::MouseButton::Left, {}});
    release(x1, y1);
  }
};

TEST(DockCommands, ATabDroppedPastTheLastTabAppendsAndOntoATabTakesItsPlace) {
  TwoGroups w;
  ASSERT_EQ(w.layout(), R"(["center:red","center:gray","left:blue"])");
  EXPECT_EQ(w.color_at(50, 150), 0x0000ffu);
  // The dock's tab onto the centre's bar past its last tab: drop_tab(group) appends.
  w.drag(15, 10, 300, 10);
  EXPECT_EQ(w.layout(), R"(["center:red","center:gray","center:blue"])");
  EXPECT_EQ(w.color_at(250, 150), 0x0000ffu);  // the dropped tab is the active one
  EXPECT_EQ(w.eval("events > 0"), "true");
  // Its tab, now the third, onto the first: drop_tab(group, 0) reorders the group.
  w.drag(195, 10, 110, 10);
  EXPECT_EQ(w.layout(), R"(["center:blue","center:red","center:gray"])");
  EXPECT_EQ(w.color_at(115, 10), 0x00ff00u);
}

TEST(DockCommands, AClosedTabLeavesItsGroupAndTheDocksEdgeResizesIt) {
  TwoGroups w;
  // close_panel(group, id) on the gray tab's button, the second in the centre's bar.
  w.click(135 + 40, 10);
  EXPECT_EQ(w.layout(), R"(["center:red","left:blue"])");
  EXPECT_EQ(w.color_at(250, 150), 0xff0000u);
  // resize_dock(dock) on the left dock's edge, dragged 60 px to the right.
  ASSERT_EQ(w.ask("area.dock_size('left')"), "100");
  w.drag(98, 150, 158, 150);
  EXPECT_EQ(w.ask("area.dock_size('left')"), "158");  // the edge where the pointer let go
  EXPECT_EQ(w.color_at(150, 150), 0x0000ffu);
  EXPECT_EQ(w.color_at(170, 150), 0xff0000u);
}

}  // namespace dock_commands_test
