// A script dock area's chrome as the window draws it: an area without handlers shows its panels
// only; a tab bar is described once while its group stays as it was, and again when the group
// changes; the drop hint of a merge into a group's tabs has no placement; a dock handler that
// draws nothing or leaves out dock_content() still shows the dock's panels; and the chrome's cache
// is emptied rather than grown past 4,096 pieces.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/dock/dock_area.h"
#include "kit/shell/dock/script_dock.h"
#include "kit/shell/engine/quickjs/dock_chrome.h"
#include "kit/shell/engine/quickjs/interaction_layer.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/scope/scope.h"
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/app/app.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"

namespace dock_chrome_test {

namespace qjs = rizi_vivuz::engine::quickjs;

// The dock natives are the interaction layer's: it is installed before the window's runtime.
struct DockWindow : qjs::InteractionLayer, shell_test::ScriptWindow {
  // A click makes the area: a red panel in the centre and a blue one in a 100 px left dock.
  void open_with(std::string_view chrome) {
    std::string source = R"(import { View, div } from "zoda";
import { DockArea, dock_area, dock_content } from "dedo-rive";
globalThis.calls = {};
globalThis.hints = [];
const pane = (color) => class extends View { render() { return div().size_full().bg(color); } };
const Red = pane("#ff0000"), Blue = pane("#0000ff");
export default class Page extends View {
  setup(cx) {
    this.area = DockArea.new("work");
    globalThis.area = this.area;
    this.area.add_panel(cx.new(Red), {name: "red"});
    this.area.add_panel(cx.new(Blue), {name: "blue", placement: "left", size: 100});
  }
  render(cx) {
    if (!this.area) return div().size_full().bg("#ffffff").on_click((e, cx) => { this.setup(cx); cx.notify(); });
    const area = dock_area(this.area).size_full();
    CHROME;
    return div().size_full().child(area);
  }
}
)";
    source.replace(source.find("CHROME"), 6, chrome);
    open(source, 400, 300);
    click(200, 150);
    draw();
  }
  // A press, two moves with the button held and the release at the end.
  void drag(float x0, float y0, float x1, float y1) {
    move(x0, y0);
    press(x0, y0);
    input(zoda::MouseMoveEvent{{zoda::px((x0 + x1) / 2), zoda::px((y0 + y1) / 2)}, zoda::MouseButton::Left, {}});
    input(zoda::MouseMoveEvent{{zoda::px(x1), zoda::px(y1)}, zoda::MouseButton::Left, {}});
  }
  // `expression` in an event call of the application, as queries need.
  std::string ask(std::string_view expression) {
    std::string out;
    in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = rizi_vivuz::scope::push(&window, &app, rizi_vivuz::scope::Phase::Event, *view, rt.downgrade(), policy,
                               view->read(app).object.application_generation);
      out = eval(expression);
    });
    return out;
  }
  // The area and each of its tab groups draw again, with nothing about them changed.
  void redraw_groups() {
    const uint64_t handle = std::stoull(eval("area.__dock"));
    t.update([&](zoda::App& app) {
      auto area = rt->entity_store().dock(handle);
      ASSERT_TRUE(area);
      app.notify(area->entity_id());
      for (const auto& [node, group] : area->read(app).tab_groups) app.notify(group.entity.entity_id());
    });
    draw();
  }
  // The area's chrome and skin, through the store.
  std::shared_ptr<rizi_vivuz::dock::ScriptDockSkin> skin() {
    std::shared_ptr<rizi_vivuz::dock::ScriptDockSkin> out;
    const uint64_t handle = std::stoull(eval("area.__dock"));
    in_window([&](zoda::Window&, zoda::App& app) {
      auto area = rt->entity_store().dock(handle);
      if (area) out = std::dynamic_pointer_cast<rizi_vivuz::dock::ScriptDockSkin>(area->read(app).renderer);
    });
    return out;
  }
};

TEST(DockChrome, AnAreaWithoutHandlersShowsItsPanelsOnly) {
  DockWindow w;
  w.open_with("");
  EXPECT_EQ(w.color_at(250, 1), 0xff0000u);  // no tab bar above the centre's panel
  EXPECT_EQ(w.color_at(50, 1), 0x0000ffu);   // nor a frame around the dock's
  EXPECT_EQ(w.color_at(50, 299), 0x0000ffu);
  EXPECT_EQ(w.color_at(399, 299), 0xff0000u);
}

TEST(DockChrome, ATabBarIsDescribedOnceWhileItsGroupStaysAndAgainAfterAZoom) {
  shell_test::LogLines log;
  DockWindow w;
  w.open_with(R"(area.tab_bar((g) => {
      const name = g.tabs.length ? g.tabs[0].name : "none";
      calls[name] = (calls[name] || 0) + 1;
      return div().h(20).w_full().flex_none().bg(g.zoomed ? "#00ff00" : "#333333").toggle_zoom(g);
    }))");
  auto calls = [&] { return w.eval("[calls['shell:app/red'], calls['shell:app/blue']]"); };
  EXPECT_EQ(calls(), "[1,1]");
  EXPECT_EQ(w.color_at(250, 10), 0x333333u);
  // Frames that draw the area and its groups again.
  for (int i = 0; i < 3; ++i) w.redraw_groups();
  EXPECT_EQ(calls(), "[1,1]");
  w.click(250, 10);  // toggle_zoom(g) on the centre's bar
  EXPECT_EQ(w.ask("area.is_zoomed()"), "true");
  EXPECT_EQ(w.color_at(250, 10), 0x00ff00u);
  EXPECT_EQ(calls(), "[2,1]");
  w.redraw_groups();
  EXPECT_EQ(calls(), "[2,1]");
  w.click(250, 10);
  EXPECT_EQ(w.ask("area.is_zoomed()"), "false");
  EXPECT_EQ(w.color_at(250, 10), 0x333333u);
  EXPECT_EQ(calls(), "[3,1]");  // the dock shown again with its bar as it was
  // A render of the script's view records its handlers afresh, under new numbers.
  w.rerender();
  EXPECT_EQ(calls(), "[4,2]");
  EXPECT_FALSE(log.contains("error"));
}

TEST(DockChrome, TheHintOfAMergeIntoAGroupsTabsHasNoPlacement) {
  DockWindow w;
  w.open_with(R"(area.tab_bar((g) => {
      const bar = div().h(20).w_full().flex_none().flex().flex_row().bg("#333333");
      g.tabs.forEach((t, i) => bar.child(div().w(40).h(20).bg("#999999").drag_tab(g, i)));
      return bar;
    }).drop_indicator((hint) => {
      hints.push(hint.placement);
      return div().absolute().left(hint.to.x).top(hint.to.y).w(hint.to.width).h(hint.to.height).bg("#00ff00");
    }))");
  // The dock's tab over the middle of the centre's panel.
  w.drag(20, 10, 250, 160);
  EXPECT_EQ(w.eval("hints.includes(null)"), "true") << w.eval("hints");
  EXPECT_EQ(w.color_at(250, 160), 0x00ff00u);
  w.release(250, 160);
  w.draw();
  EXPECT_EQ(w.ask("area.panels().map(p => p.placement + ':' + p.name)"),
            R"(["center:shell:app/red","center:shell:app/blue"])");
}

TEST(DockChrome, ADockHandlerThatDrawsNothingOrNoContentStillShowsThePanels) {
  {
    DockWindow w;
    w.open_with(R"(area.dock((d) => null))");
    EXPECT_EQ(w.color_at(50, 10), 0x0000ffu);
    EXPECT_EQ(w.color_at(50, 150), 0x0000ffu);
  }
  {
    shell_test::LogLines log;
    DockWindow w;
    w.open_with(R"(area.dock((d) => div().w_full().h(20).bg("#00ff00")))");
    EXPECT_TRUE(log.contains("a dock's chrome handler drew no dock_content(), so the dock's own panels are drawn after it"));
    EXPECT_EQ(w.color_at(50, 10), 0x00ff00u);   // the handler's element first
    EXPECT_EQ(w.color_at(50, 150), 0x0000ffu);  // the dock's panel after it
    EXPECT_EQ(w.color_at(250, 150), 0xff0000u);
  }
}

TEST(DockChrome, TheCacheIsEmptiedRatherThanGrownPast4096Pieces) {
  DockWindow w;
  w.open_with(R"(area.tab_bar((g) => div().h(20).w_full().flex_none().bg("#333333")))");
  std::shared_ptr<rizi_vivuz::dock::ScriptDockSkin> skin = w.skin();
  ASSERT_TRUE(skin);
  auto* chrome = dynamic_cast<qjs::dock_api::ScriptChrome*>(skin->chrome.get());
  ASSERT_TRUE(chrome);
  ASSERT_EQ(chrome->cached(), 2u);  // the two groups on screen
  // Groups made and closed over time: each new node is a new piece.
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    rizi_vivuz::dock::TabGroupContext group;
    for (uint64_t node = 1; node <= 4094; ++node) {
      group.node = dedo_rive::dock::layout::NodeId{(uint64_t(1) << 40) + node};
      (void)skin->render_tab_bar(group, window, app);
    }
    EXPECT_EQ(chrome->cached(), 4096u);
    // A piece already held is replaced in place; the 4,097th distinct one empties the cache.
    (void)skin->render_tab_bar(group, window, app);
    EXPECT_EQ(chrome->cached(), 4096u);
    group.node = dedo_rive::dock::layout::NodeId{(uint64_t(1) << 41)};
    (void)skin->render_tab_bar(group, window, app);
    EXPECT_EQ(chrome->cached(), 1u);
  });
  // The groups on screen are described again at their next draw.
  w.redraw_groups();
  EXPECT_EQ(chrome->cached(), 3u);
  EXPECT_EQ(w.color_at(250, 10), 0x333333u);
}

// Chrome handlers run while the area is laid out, where views cannot be made.
TEST(DockChrome, AChromeHandlerCannotMakeAView) {
  DockWindow w;
  w.open_with(R"(area.tab_bar((g, cx) => {
      try { cx.new(Red); globalThis.made = "made"; } catch (e) { globalThis.made = String(e); }
      return div().h(20).w_full().flex_none().bg("#333333");
    }))");
  EXPECT_EQ(w.eval("made"),
            R"("TypeError: cx.new(Class, props) cannot run during layout; create retained views from init(), an event )"
            R"(handler or a task")");
  EXPECT_EQ(w.color_at(250, 10), 0x333333u);  // the bar it returned is drawn all the same
  EXPECT_EQ(w.ask("area.panels().length"), "2");
}

TEST(DockChrome, ASecondDockContentInOneHandlerIsEmptyAndWarns) {
  shell_test::LogLines log;
  DockWindow w;
  w.open_with(R"(area.dock((d) => div().size_full().flex().flex_col().bg("#00ff00")
      .child(dock_content().w_full().h(150)).child(dock_content().w_full().flex_1().bg("#ffff00"))))");
  EXPECT_TRUE(log.contains("dock_content() was used outside a dock's chrome handler, or twice inside one"));
  EXPECT_EQ(w.color_at(50, 100), 0x0000ffu);  // the panels in the first
  EXPECT_EQ(w.color_at(50, 250), 0x00ff00u);  // the second draws nothing, not even its background
}

TEST(DockChrome, AnAreaDrawnTwiceInOneRenderIsRefused) {
  DockWindow w;
  w.open_with(R"(try { dock_area(this.area); } catch (e) { globalThis.twice = String(e); })");
  EXPECT_EQ(w.eval("twice"),
            R"("TypeError: a child view handle can be mounted only once in one snapshot; create a second Entity for a )"
            R"(second position")");
  EXPECT_EQ(w.color_at(250, 150), 0xff0000u);  // the first is drawn
}

// Released by an event that asks for no new render: the description still names the area, and
// its next drawing shows nothing in its place and says why.
TEST(DockChrome, AReleasedAreaDrawsNothing) {
  shell_test::LogLines log;
  DockWindow w;
  w.open_with("");
  ASSERT_EQ(w.color_at(250, 150), 0xff0000u);
  EXPECT_EQ(w.ask("area.release()"), "true");
  w.in_window([](zoda::Window& window, zoda::App&) { window.refresh(); });
  w.draw();
  EXPECT_TRUE(log.contains("is no longer live"));
  EXPECT_EQ(w.color_at(250, 150), std::nullopt);
  EXPECT_EQ(w.color_at(50, 150), std::nullopt);
}

}  // namespace dock_chrome_test
