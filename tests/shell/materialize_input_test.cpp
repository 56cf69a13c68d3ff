// Input on script elements on the test platform: what reaches the scripts' handlers (the exact
// JSON of their payloads), what stays with an element's position, what a handler changes on
// screen, sizes reported after the frame, and scroll areas.
#include <gtest/gtest.h>

#include <string>

#include "kit/shell/action/shell_action.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/materialize/thread_state.h"
#include "tests/shell/script_window.h"
#include "zoda/inspector/inspector.h"

namespace materialize_input_test {

using shell_test::ScriptWindow;

// The boxes stack in a full-size root, the first over y 0 to 50 and the second over y 50 to 100.
// Each handler pushes a tag and its payload onto the global seen, so a test can check the order of
// events as well as their fields. The colour depends on this.green, and the click handler calls
// cx.notify() after flipping it.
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
  // Red first, so that the green found after the click can only come from the handler.
  EXPECT_EQ(w.color_at(50, 25), 0xff0000u);
  w.move(50, 25);
  EXPECT_TRUE(w.border_at(50, 25, 0xffffff)) << "hovered";
  w.click(50, 25);
  EXPECT_EQ(w.color_at(50, 25), 0x00ff00u);
  // The script stringifies the payload and eval returns its result as JSON, hence the doubly
  // escaped text. Comparing the whole string also pins the order of the fields and fails on an
  // extra one.
  EXPECT_EQ(w.eval("JSON.stringify(seen[0])"),
            R"("[\"click\",{\"click_count\":1,\"modifiers\":{\"shift\":false,\"control\":false,\"alt\":false,\"platform\":false,\"function\":false}}]")");
  // The press focused the box; Tab moves on to the next stop, whose key-up it then gets.
  w.key("tab");
  // One key call sends a press and a release. Tab's key-down went to the first box, which has no
  // key handlers, so the list gains Tab's "up" and then the "down" and "up" of this key.
  w.key("a");
  EXPECT_EQ(w.eval("seen.map(s => s[0])"), R"(["click","up","down","up"])");
  // A keyboard activation is a click of one with nothing held.
  w.key("shift-tab");
  // There are only two stops, so Shift-Tab from the second box leads back to the first.
  w.key("enter");
  // The last entry is read instead of a fixed index, because Shift-Tab's own key-down also lands
  // in the list through the second box.
  EXPECT_EQ(w.eval("JSON.stringify(seen[seen.length - 1])"),
            R"("[\"click\",{\"click_count\":1,\"modifiers\":{\"shift\":false,\"control\":false,\"alt\":false,\"platform\":false,\"function\":false}}]")");
}

// Before anything was clicked nothing holds the focus: Tab still reaches the first stop and
// Shift-Tab the last, and Space then presses the button there.
TEST(MaterializeInput, WithNothingFocusedTabAndShiftTabReachTheStopsAndSpacePresses) {
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
import { Button, h_flex } from "dedo-rive";
globalThis.seen = [];
export default class Stops extends View {
  render(cx) {
    return h_flex()
      .child(Button.new("first").w(50).h(40).on_click(() => seen.push("first")))
      .child(div().id("middle").w(50).h(40).tab_index(0).on_key_down(() => seen.push("middle")))
      .child(Button.new("last").w(50).h(40).on_click(() => seen.push("last")));
  }
}
)");
  // The flag is captured by reference and returned at once, which relies on in_window running its
  // callback before it returns.
  auto focused = [&] {
    bool any = false;
    w.in_window([&](zoda::Window& window, zoda::App& app) { any = window.focused(app).has_value(); });
    return any;
  };
  // If something held the focus already, the next check on Space would prove nothing, so the test
  // stops here.
  ASSERT_FALSE(focused());
  w.key("space");
  EXPECT_EQ(w.eval("seen"), "[]") << "nothing focused: Space presses nothing";
  w.key("tab");
  ASSERT_TRUE(focused());
  w.key("space");
  EXPECT_EQ(w.eval("seen"), R"(["first"])");
  w.key("tab");
  // The middle stop is a plain div that listens for key-down only. The release of the Tab that
  // brought the focus here adds no entry, and this key adds exactly one.
  w.key("x");
  EXPECT_EQ(w.eval("seen"), R"(["first","middle"])");
  // Without the blur, Shift-Tab would step back from the middle stop to the first, and the third
  // entry below would read "first" instead of "last".
  w.in_window([](zoda::Window& window, zoda::App&) { window.blur(); });
  w.draw();
  w.key("shift-tab");
  w.key("space");
  EXPECT_EQ(w.eval("seen"), R"(["first","middle","last"])");
}

TEST(MaterializeInput, ARightPressReportsItsButtonPositionAndBoundsAndANavigationButtonReachesNoHandler) {
  ScriptWindow w;
  w.open(kBoxes);
  // The pointer goes onto the box first so that its hover border is there when the press is
  // measured. With 2 px on each side, the local position is 30 - 2 = 28 and 20 - 2 = 18, and the
  // bounds are 100 - 4 = 96 by 50 - 4 = 46.
  w.move(30, 20);
  w.press(30, 20, zoda::MouseButton::Right);
  w.press(30, 20, zoda::MouseButton::NavigateBack);
  // Two presses were sent and one entry came back: the right press.
  EXPECT_EQ(w.eval("seen.length"), "1");
  // Hovered, the box has a 2 px border: the probe measures the box inside it.
  EXPECT_EQ(w.eval("JSON.stringify(seen[0][1])"),
            R"("{\"button\":\"right\",\"click_count\":1,\"position\":{\"x\":30,\"y\":20},\"local_position\":{\"x\":28,\"y\":18},\"bounds\":{\"x\":2,\"y\":2,\"width\":96,\"height\":46},\"modifiers\":{\"shift\":false,\"control\":false,\"alt\":false,\"platform\":false,\"function\":false}}")");
}

// The press-outside listener runs in the capture phase, before the bubble listeners of the same
// press, for any button; a press inside is not reported.
TEST(MaterializeInput, APressOutsideIsReportedBeforeTheBubbleListenersAndAPressInsideIsNot) {
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
globalThis.seen = [];
export default class Outside extends View {
  render(cx) {
    return div().size_full()
      .child(div().id("menu").w(100).h(50).bg("#ff0000").on_mouse_down_out((e) => seen.push("out " + e.button + " " + e.local_position.x)))
      .child(div().id("other").w(100).h(50).bg("#00ff00").on_mouse_down("left", () => seen.push("other")));
  }
}
)");
  // This point is on the second box and so outside the first. One press therefore gives two
  // entries, "out" and then "other".
  w.press(50, 75);
  w.press(50, 25);
  // The outside listener reports this button as "left", yet the second box's left listener does
  // not run, so the list ends with a lone "out" entry.
  w.press(50, 75, zoda::MouseButton::NavigateForward);
  EXPECT_EQ(w.eval("seen"), R"(["out left 50","other","out left 50"])");
}

TEST(MaterializeInput, AHoverExitIsReportedOnlyOnceThePointerLeavesTheElement) {
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
globalThis.seen = [];
export default class Hover extends View {
  render(cx) {
    return div().size_full()
      .child(div().id("card").w(200).h(100).bg("#ff0000").on_hover((h) => seen.push(h))
        .child(div().id("inner").w(50).h(50).bg("#00ff00").on_click(() => {})));
  }
}
)");
  // Inside the 200 by 100 card but clear of its 50 by 50 child: this is the entry that reports
  // true.
  w.move(150, 50);
  w.move(25, 25);  // onto the child, which has a hitbox of its own
  // Below the card's lower edge at y 100. Had the move onto the child counted as an exit, the list
  // would already hold a false before this one.
  w.move(25, 150);
  EXPECT_EQ(w.eval("seen"), "[true,false]");
}

TEST(MaterializeInput, TheFirstActionEntryOfANameIsCalledAndAnUnmatchedActionGoesOutward) {
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
globalThis.seen = [];
export default class Actions extends View {
  render(cx) {
    return div().size_full().on_action("outer", (e) => seen.push("outer " + e.action))
      .child(div().id("inner").w(100).h(50).tab_index(0)
        .on_action("save", (e) => seen.push("first " + e.action))
        .on_action("save", () => seen.push("second")));
  }
}
)");
  w.press(50, 25);  // focuses the inner element
  // The focused element has two entries for "save" and none for "outer", which the root handles.
  // "nobody" matches neither element and leaves no trace in the list.
  for (const char* name : {"save", "outer", "nobody"})
    w.in_window([&](zoda::Window& win, zoda::App& app) {
      win.dispatch_action(std::make_unique<rizi_vivuz::action::ShellAction>(zoda::SharedString(name)), app);
    });
  // Lets work queued by the dispatches finish before the list is read.
  w.t.run_until_parked();
  EXPECT_EQ(w.eval("seen"), R"(["first save","outer outer"])");
}

// Elements without an id are named by their creation position, so press state stays with the
// position when two swap their creation order between renders.
TEST(MaterializeInput, StateKeptUnderADefaultIdFollowsTheCreationPosition) {
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
export default class Swap extends View {
  init() { globalThis.view = this; this.swap = false; }
  render(cx) {
    const make = (color) => div().w(100).h(50).bg(color).active((s) => s.bg("#ffffff")).on_click(() => {});
    let left, right;
    if (this.swap) { right = make("#0000ff"); left = make("#ff0000"); }
    else { left = make("#ff0000"); right = make("#0000ff"); }
    return div().size_full().child(left).child(right);
  }
}
)");
  w.move(50, 25);
  // The button is pressed and not released, so the active style stays on through the render that
  // follows.
  w.press(50, 25);
  EXPECT_EQ(w.color_at(50, 25), 0xffffffu);
  EXPECT_EQ(w.color_at(50, 75), 0x0000ffu);
  EXPECT_EQ(w.eval("view.swap = true"), "true");
  w.rerender();
  // After the swap the blue box is created first although it is still placed second. It takes over
  // the pressed state and turns white, while the red box, now created second, shows its own
  // colour.
  EXPECT_EQ(w.color_at(50, 25), 0xff0000u);
  EXPECT_EQ(w.color_at(50, 75), 0xffffffu) << "the press stayed with the first creation position";
}

TEST(MaterializeInput, ADisabledContainerDeliversNoClickButItsOtherHandlers) {
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
globalThis.seen = [];
export default class Disabled extends View {
  render(cx) {
    return div().size_full().child(div().id("off").w(100).h(50).disabled()
      .on_click(() => seen.push("click")).on_mouse_down("left", () => seen.push("down")));
  }
}
)");
  // The click includes a left press, which still reaches on_mouse_down; only the click handler
  // stays silent.
  w.click(50, 25);
  EXPECT_EQ(w.eval("seen"), R"(["down"])");
}

// The view is published as a global so that a test can set its width from outside. That assignment
// does not call notify, so the test has to ask for a render itself.
constexpr const char* kSized = R"(import { View, div } from "zoda";
globalThis.seen = [];
export default class Sized extends View {
  init() { globalThis.view = this; this.width = 100; }
  render(cx) {
    return div().size_full().child(div().w(this.width).h(20).on_size_change((s) => seen.push(s.width + "x" + s.height)));
  }
}
)";

TEST(MaterializeInput, ASizeIsReportedOnceThenOnEveryChangeAndAfterAReload) {
  ScriptWindow w;
  // Two device pixels to a logical one: layout keeps half pixels.
  w.open(kSized, 400, 300, 2.0f);
  // Neither a repeated draw nor a render with the same width may add an entry.
  w.draw();
  w.rerender();
  EXPECT_EQ(w.eval("seen"), R"(["100x20"])");
  // At scale 2, 100.5 logical pixels are 201 device pixels, a whole number, so the half pixel
  // reaches the report unrounded.
  EXPECT_EQ(w.eval("view.width = 100.5"), "100.5");
  w.rerender();
  EXPECT_EQ(w.eval("seen"), R"(["100x20","100.5x20"])");
  // A new load of the application reports the unchanged size once more.
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    // The frame is held until the lambda ends, so loading, constructing, initializing and the
    // reload all happen while it is alive.
    auto frame = shell_test::scope::push(&window, &app, shell_test::scope::Phase::Task, std::nullopt, w.rt.downgrade(),
                                         w.policy, {});
    auto type = shell_test::qjs::load_app(*w.rt, w.folder.path(), "main.js");
    auto object = shell_test::qjs::construct(*w.rt, *type);
    // A failed ASSERT leaves only this lambda; the test goes on after in_window.
    ASSERT_TRUE(object);
    ASSERT_TRUE(shell_test::qjs::initialize(*w.rt, *object));
    // Later eval calls have to read the globals of the new load. The context is taken before the
    // next statement moves the object away.
    w.app_context = object->app();
    rizi_vivuz::view::reload(app, *w.view, std::move(*object));
  });
  w.draw();
  EXPECT_EQ(w.eval("seen"), R"(["100x20"])") << "the new load's own list";
}

TEST(MaterializeInput, NoSizeIsReportedDuringATrialOrAfterTheWindowClosed) {
  shell_test::LogLines log;
  ScriptWindow w;
  w.open(kSized);
  EXPECT_EQ(w.eval("seen.length"), "1");
  // Only the field changes here; nothing has been rendered at 50 yet, so both the trial and the
  // last frame below have a new size they could report.
  EXPECT_EQ(w.eval("view.width = 50"), "50");
  // A trial materializes the new description and reports nothing.
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto snapshot = shell_test::qjs::build_snapshot(w.rt, w.view->read(app).object, std::nullopt, w.policy, window, app);
    ASSERT_TRUE(snapshot);
    ASSERT_TRUE(rizi_vivuz::materialize::try_materialize(w.rt, *snapshot, window, app));
  });
  // Gives a wrongly scheduled report the chance to run; without this the length check could pass
  // too early.
  w.t.run_until_parked();
  EXPECT_EQ(w.eval("seen.length"), "1");
  // The frame schedules its report; the window closes before the report runs.
  w.t.update([&](zoda::App& app) {
    // Marks the view so that the draw below renders it at the new width.
    rizi_vivuz::view::mark_dirty(app, *w.view);
    (void)app.update_window(*w.handle, [](zoda::AnyView, zoda::Window& window, zoda::App& a) {
      window.draw(a).clear(a);
      // Drawing and removal share one update, which leaves the scheduled report no turn in
      // between.
      window.remove_window();
    });
  });
  w.t.run_until_parked();
  w.handle.reset();
  EXPECT_EQ(w.eval("seen.length"), "1");
  // The late report must be dropped quietly, without a log line either.
  EXPECT_TRUE(log.lines.empty());
}

// Item i has the colour 0x000010 + i, so a single pixel tells which item is under it. Starting at
// 16 keeps the hex number at two digits for all 20 items. Each area holds 400 px of content in 100
// px, and the vertical one takes its id from the view.
constexpr const char* kScroll = R"(import { View, div } from "zoda";
import { v_flex, h_flex } from "dedo-rive";
export default class Scroll extends View {
  init() { globalThis.view = this; this.id = "a"; }
  render(cx) {
    const color = (i) => "#0000" + (16 + i).toString(16);
    const rows = v_flex().id(this.id).w(100).h(100).overflow_y_scrollbar();
    for (let i = 0; i < 20; i++) rows.child(div().h(20).w(100).bg(color(i)));
    const columns = h_flex().id("columns").w(100).h(50).overflow_x_scrollbar();
    for (let i = 0; i < 20; i++) columns.child(div().w(20).h(50).bg(color(i)));
    return div().size_full().child(rows).child(columns);
  }
}
)";

TEST(MaterializeInput, AScrollAreaKeepsItsPositionAcrossRendersAndANewIdStartsAtTheTop) {
  ScriptWindow w;
  w.open(kScroll);
  const uint32_t row0 = 0x000010, row2 = 0x000012;
  EXPECT_EQ(w.color_at(50, 5), row0);
  // 40 px is two rows: the point at y 5 now shows content from y 45, which is row 2.
  w.input(zoda::ScrollWheelEvent{{zoda::px(50), zoda::px(50)}, zoda::ScrollDelta::pixels(0, -40), {}});
  EXPECT_EQ(w.color_at(50, 5), row2);
  w.rerender();
  EXPECT_EQ(w.color_at(50, 5), row2) << "kept across renders";
  EXPECT_EQ(w.eval("view.id = 'b'"), R"("b")");
  w.rerender();
  w.draw();
  EXPECT_EQ(w.color_at(50, 5), row0) << "a new id starts at the origin";
  // The horizontal area does not move under a vertical wheel.
  w.input(zoda::ScrollWheelEvent{{zoda::px(50), zoda::px(125)}, zoda::ScrollDelta::pixels(0, -40), {}});
  // The second area covers y 100 to 150, and x 5 lies in its first column.
  EXPECT_EQ(w.color_at(5, 125), row0);
  w.input(zoda::ScrollWheelEvent{{zoda::px(50), zoda::px(125)}, zoda::ScrollDelta::pixels(-40, 0), {}});
  // The same arithmetic sideways: x 5 shows content from x 45, which is column 2.
  EXPECT_EQ(w.color_at(5, 125), row2);
}

}  // namespace materialize_input_test

namespace materialize_input_test {

// Quads narrower than a row inside the scroll area: the scrollbar's.
size_t bar_quads(ScriptWindow& w) {
  // Row quads start at x 0 and are 100 px wide, so they fail both the x and the width test. The
  // scene is that of the last rendered frame, so callers draw first.
  size_t n = 0;
  w.in_window([&](zoda::Window& window, zoda::App&) {
    for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads())
      n += q.bounds.origin.x.value >= 80 && q.bounds.origin.x.value < 100 && q.bounds.size.width.value < 20 &&
           q.bounds.origin.y.value < 100;
  });
  return n;
}

TEST(MaterializeInput, WhileTheInspectorPicksTheScrollAreaDrawsWithoutItsBar) {
  ScriptWindow w;
  w.open(R"(import { View, div } from "zoda";
export default class Bar extends View {
  render(cx) {
    const rows = div().id("rows").w(100).h(100).overflow_y_scrollbar().mode("always");
    for (let i = 0; i < 20; i++) rows.child(div().h(20).w(100).bg("#333333"));
    return div().size_full().child(rows);
  }
}
)");
  w.draw();
  // Shows that the count does find the bar; otherwise the zero at the end would mean nothing.
  EXPECT_GT(bar_quads(w), 0u);
  w.in_window([&](zoda::Window& window, zoda::App& app) { (void)zoda::inspector::open_inspector(window, app); });
  w.draw();
  w.rerender();
  EXPECT_EQ(bar_quads(w), 0u);
}

}  // namespace materialize_input_test
