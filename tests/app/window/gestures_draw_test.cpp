// Pointer gestures through the drawn window: the pane grips and the drop highlight, dragging a
// pane onto another, Escape, floats placed, dragged, settled and opened as drawers, and movable
// windows following the pointer.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "src/window/join.h"
#include "src/window/movable.h"
#include "src/window/window.h"
#include "tests/app/window/main_window_fixture.h"

namespace window_test {
namespace {

using zoda::style::CursorStyle;

// Two terminal panes side by side in a tab shown over the whole 900 x 600 window.
class PaneGestures : public MainWindowFixture {
 protected:
  // The model is filled before show, which draws the first frame from it. The two panes share the
  // 900 px evenly: p1 spans 0 to 450 and p2 spans 450 to 900, so their grips are centred at x 225
  // and x 675. The tests below rely on these numbers.
  void SetUp() override {
    MainWindowFixture::SetUp();
    model::Tab tab = model::Tab::with_terminal("tb", "", "p1", "t/1");
    tab.root.children().push_back(
        layout::Node("p2", layout::Kind::block(layout::Content{layout::Content::Terminal{"t/2"}})));
    core_window->model = model::Model();
    core_window->model.add_space("sp", "", "/", std::move(tab));
    show(R"({"id":"root","type":"row","titlebar":"none","children":[
      {"id":"tabs","type":"block","content":{"tab":"active"}}]})");
  }
  // Pane ids in the order the tab's tree gives them. They come from the model and not from the
  // drawing, so a drop shows here before another frame is drawn.
  std::vector<std::string> order() {
    std::vector<std::string> ids;
    for (const layout::Node* p : core_window->model.spaces[0].tabs[0].root.panes()) ids.push_back(p->id);
    return ids;
  }
  // The core's focus moves through the framework; the panes' views get framework focus handles.
  std::array<window::FocusId, 2> join_framework() {
    // Runs inside an update because the port is built from the app's async handle and focus map
    // and from the view's joined state. The core gets the port and is synced after that update;
    // then both panes' views get a focus handle. The result holds p1's handle first and p2's
    // second.
    t.update([&](zoda::App& app) {
      (void)update_main(app, [&](MainWindow& view, zoda::Window&, MainWindow::Context& cx) {
        framework = std::make_shared<window::FrameworkUi>(app.to_async(), app.focus_map(), view.joined);
        framework->bind(*handle, cx.weak_entity(), core_window);
      });
    });
    core_window->ports.ui = framework;
    core_window->sync();
    std::array<window::FocusId, 2> keys{};
    for (size_t i = 0; i < 2; ++i) {
      // The cast is unchecked, so the pane's terminal has to be a FakeView. EXPECT_TRUE does not
      // stop the helper, which is why the next line tests the pointer again; a pane without a view
      // keeps the id 0.
      auto* view = static_cast<FakeView*>(core_window->pane_term(i == 0 ? "p1" : "p2"));
      EXPECT_TRUE(view);
      if (view) view->focus = keys[i] = framework->new_focus();
    }
    return keys;
  }
  // The element holding the window's keyboard.
  window::FocusId holder() {
    // Stays 0 when nothing in the window has the focus.
    window::FocusId id = 0;
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
        if (auto focused = w.focused(inner)) id = focused->id().as_u64();
      });
    });
    return id;
  }
  // Null until join_framework has run. It is shared with the core's ports.ui, so a test's own
  // focus requests and those of the core go through the same port.
  std::shared_ptr<window::FrameworkUi> framework;
};

TEST_F(PaneGestures, APaneDraggedByItsGripOntoTheLeftOfAnotherMovesThere) {
  ASSERT_FLOAT_EQ(bounds("p2").x, 450);
  // Same x as the grip but 40 px down, to show that the pane's top strip counts and not the whole
  // column under the grip.
  move_to(675, 40);
  EXPECT_FALSE(core_window->grip_hover) << "below the grip strip";
  move_to(675, 9);
  EXPECT_EQ(core_window->grip_hover, "p2");
  EXPECT_EQ(cursor(), CursorStyle::Grab) << "an open hand over the grip";
  const std::vector<Rect> grip = quads(4, 0);
  ASSERT_EQ(grip.size(), 1u);
  // Half of the grip's 28 px is 14, so it starts at 661 and ends at 689.
  EXPECT_FLOAT_EQ(grip[0].x, 675 - 14) << "centred over the pane's top";
  EXPECT_FLOAT_EQ(grip[0].y, 0);
  EXPECT_FLOAT_EQ(grip[0].width, 28);

  press(675, 9);
  ASSERT_TRUE(core_window->pane_drag_state) << "the grip was drawn where the strip is";
  // The press alone already fills pane_drag_state; track.moved tells a drag from a click. This
  // move is 3 px across and 2 px down, still within the slack.
  move_to(678, 11, true);
  EXPECT_FALSE(core_window->pane_drag_state->track.moved) << "3 px is no drag yet";
  // x 60 is near the left edge of p1, which spans 0 to 450, and y 300 is far from its top and
  // bottom, so the zone is Left. The middle of the same pane, x 225, gives Centre in a later test.
  move_to(60, 300, true);
  EXPECT_EQ(core_window->pane_drag_state->target, (window::PaneTarget{"p1", window::DropZone::Left}));
  EXPECT_EQ(cursor(), CursorStyle::Move) << "a closed hand while dragging";
  const std::vector<Rect> highlight = quads(0, 2);
  ASSERT_EQ(highlight.size(), 1u);
  EXPECT_FLOAT_EQ(highlight[0].x, 0);
  EXPECT_FLOAT_EQ(highlight[0].width, 225) << "the left half of the pane under the pointer";
  EXPECT_FLOAT_EQ(highlight[0].height, 600);

  release(60, 300);
  EXPECT_FALSE(core_window->pane_drag_state);
  // p2 was taken out of its old place and put before p1. Inserting it without the removal would
  // list it twice.
  EXPECT_EQ(order(), (std::vector<std::string>{"p2", "p1"}));
  EXPECT_FLOAT_EQ(bounds("p2").x, 0) << "drawn on the left from the next frame";
}

// key returns true when the keystroke went on past the window and false when the window stopped
// it. Escape has to be stopped while it ends a drag and passed on otherwise, or programs in the
// panes would never get it.
TEST_F(PaneGestures, EscapeEndsADragWithoutAMove) {
  focus_root();
  EXPECT_TRUE(key("escape")) << "Escape without a drag goes on";
  move_to(225, 5);
  press(225, 5);
  move_to(800, 300, true);
  // The drag has a target here, so letting go would be a drop. Without this check the unchanged
  // order at the end would prove nothing.
  ASSERT_TRUE(core_window->pane_drag_state && core_window->pane_drag_state->target);
  EXPECT_FALSE(key("escape")) << "the key stops at the window";
  EXPECT_FALSE(core_window->pane_drag_state);
  // The button is still down after Escape, so its release arrives later. It must find no drag and
  // no target left over.
  release(800, 300);
  EXPECT_EQ(order(), (std::vector<std::string>{"p1", "p2"}));
}

TEST_F(PaneGestures, AButtonLetGoOutsideTheWindowEndsTheDragAtTheNextMove) {
  move_to(225, 5);
  press(225, 5);
  move_to(800, 300, true);
  // The last argument says whether the button is held. A release outside the window sends it no
  // event, so a move without the button is the first sign of it. The drag ends without a drop,
  // although the move before had the pointer over p2.
  move_to(800, 310, false);
  EXPECT_FALSE(core_window->pane_drag_state);
  EXPECT_EQ(order(), (std::vector<std::string>{"p1", "p2"}));
}

// With the framework's own focus port: the core's requests for the keyboard move it once the
// update that asked is over.
TEST_F(PaneGestures, ADroppedPaneKeepsTheKeyboardThroughAFrameDrawnBeforeItGetsIt) {
  const std::array<window::FocusId, 2> keys = join_framework();
  // A request alone does not move the keyboard at once; the draw that follows gives it the chance
  // to arrive before the holder is checked.
  framework->focus(keys[0]);
  draw();
  ASSERT_EQ(holder(), keys[0]);
  ASSERT_EQ(core_window->focused_pane, "p1");

  // p2, dragged by its grip onto the middle of p1, swaps with it and takes the keyboard.
  move_to(675, 9);
  press(675, 9);
  move_to(225, 300, true);
  // The middle of a pane means a swap, while a side zone puts the pane beside it.
  ASSERT_EQ(core_window->pane_drag_state->target, (window::PaneTarget{"p1", window::DropZone::Centre}));
  // Sent straight to the platform window so that the focus request made by the drop is still
  // waiting when the next frame is drawn.
  t.platform_window(*handle).simulate_input(zoda::MouseUpEvent{zoda::MouseButton::Left, {zoda::px(225), zoda::px(300)}, {}, 1});
  EXPECT_EQ(order(), (std::vector<std::string>{"p2", "p1"}));
  // In this frame the framework still has p1's handle focused while the core already names p2. A
  // frame that took the framework's holder as the truth would hand the focus back to p1, and the
  // dropped pane would lose the keyboard.
  draw_frame();
  EXPECT_EQ(core_window->focused_pane, "p2") << "a frame drawn before the keyboard moved";
  // Now the waiting request runs. Afterwards the framework's holder, the window's focused pane and
  // the model's focused pane have to agree on p2.
  t.run_until_parked();
  draw();
  EXPECT_EQ(holder(), keys[1]);
  EXPECT_EQ(core_window->focused_pane, "p2");
  EXPECT_EQ(core_window->model.focused_pane(), "p2");
}

TEST_F(PaneGestures, WhenWhatHeldTheKeyboardGoesTheFocusedPaneTakesItBack) {
  const std::array<window::FocusId, 2> keys = join_framework();
  focus_root();
  ASSERT_NE(holder(), keys[0]);
  // A field that holds the keyboard and is no longer drawn (its mod closed, say).
  std::optional<zoda::FocusHandle> field;
  t.update([&](zoda::App& app) {
    (void)app.update_window(*handle, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) {
      // The handle is focused but no drawn element tracks it, which is the state a field leaves
      // behind when it disappears. The next frame has to notice this and give the keyboard to p1,
      // the focused pane.
      field = inner.focus_handle();
      field->focus(w, inner);
    });
  });
  draw();
  EXPECT_EQ(holder(), keys[0]);
}

// A press and its release on what takes no keyboard (a bar of a mod over the tab), and the
// keys typed right after, reach the window in one read on a loaded machine: nothing runs between
// them. The keyboard stays with the focused pane all along, so the first key is not lost to the
// window's root box.
TEST_F(PaneGestures, APressOnWhatTakesNoKeyboardLeavesItWithThePaneForTheKeysRightAfter) {
  // The bar takes the top 42 px, so a press at y 21 lands in its middle, above the tab. The two
  // bounds checks below make sure of that before the press.
  show(R"({"id":"root","type":"column","titlebar":"none","children":[
    {"id":"bar","type":"block","content":{"mod":"m"},"size":{"px":42}},
    {"id":"tabs","type":"block","content":{"tab":"active"}}]})");
  const std::array<window::FocusId, 2> keys = join_framework();
  // The window's own focus, which the root box tracks, made through the framework as the
  // window core makes it.
  core_window->focus = framework->new_focus();
  framework->focus(keys[0]);
  draw();
  ASSERT_EQ(holder(), keys[0]);
  ASSERT_LT(bounds("bar").y, 21);
  ASSERT_GT(bounds("bar").y + bounds("bar").height, 21);

  // Events go directly to the platform window, with no parked work and no frame between them. The
  // holder is read after each one, so a loss that a later frame would repair still fails the test.
  zoda_test::TestPlatformWindow& platform = t.platform_window(*handle);
  (void)platform.simulate_input(zoda::MouseDownEvent{zoda::MouseButton::Left, {zoda::px(300), zoda::px(21)}, {}, 1});
  EXPECT_EQ(holder(), keys[0]) << "the press moved the keyboard off the pane";
  (void)platform.simulate_input(zoda::MouseUpEvent{zoda::MouseButton::Left, {zoda::px(300), zoda::px(21)}, {}, 1});
  EXPECT_EQ(holder(), keys[0]) << "the release moved the keyboard off the pane";
  t.run_until_parked();
  draw();
  EXPECT_EQ(holder(), keys[0]);
  EXPECT_EQ(core_window->keyboard_holder(), "pane");
}

// A float docked right in the middle of a block over the whole window, showing a copy whose
// mod did not load (the error box gives it a size).
class FloatGestures : public MainWindowFixture {
 protected:
  // The key is "float:" and the id of the float that show_float makes. The copy has to be there
  // before the layout is shown, since its error text is what gives the float a width and height to
  // measure.
  void SetUp() override {
    MainWindowFixture::SetUp();
    window::Copy& copy = core_window->copies["float:fl"];
    copy.instance.name = "clock";
    copy.error = "no mod folder here";
  }
  // The extra text goes inside the float's JSON object right after "align", so it is either empty
  // or starts with a comma, as in ,"peek":24.
  void show_float(std::string_view extra) {
    show(R"({"id":"root","type":"row","titlebar":"none","children":[
      {"id":"main","type":"block","content":{"mod":"m"},"floating":[
        {"id":"fl","content":{"mod":"clock"},"edge":"right","align":"center")" +
         std::string(extra) + "}]}]}");
  }
  // Looks the float up anew each time, so a test sees the edge and alignment a drop has just
  // written. If the float is gone the reference goes to the member missing, which lives as long as
  // the fixture.
  const layout::Float& placed() { return core_window->layout.find_float_mut("fl") ? *core_window->layout.find_float_mut("fl") : missing; }
  Rect frame() { return bounds("float:fl"); }
  layout::Float missing;
};

TEST_F(FloatGestures, AFloatSitsAtItsHomeOnceMeasuredAndSettlesWhereItIsDropped) {
  show_float("");
  draw();  // the first frame only measures it
  const Rect at = frame();
  ASSERT_GT(at.width, 1);
  // The expected place is worked out from the measured size, as a float on the right edge needs
  // its own width to know its x and its height to be centred.
  const window::Point home = window::floats::home({0, 0, 900, 600}, layout::Edge::Right, layout::Align::Center,
                                                  at.width, at.height, 1);
  EXPECT_NEAR(at.x, home.x, 0.5);
  EXPECT_NEAR(at.y, home.y, 0.5);

  // Grabbed at its centre, so while it is dragged its centre, and not its corner, should be under
  // the pointer.
  const float cx = at.x + at.width / 2;
  const float cy = at.y + at.height / 2;
  press(cx, cy);
  // 10 px is enough to turn the press into a drag. The jump after it goes to x 30 at half height,
  // where Left is the nearest edge and Center the alignment.
  move_to(cx - 10, cy, true);
  move_to(30, 300, true);
  ASSERT_TRUE(core_window->float_drag && core_window->float_drag->track.moved);
  EXPECT_EQ(core_window->float_drag->edge, layout::Edge::Left);
  EXPECT_NEAR(frame().x + frame().width / 2, 30, 0.5) << "it follows the pointer by its grabbed point";

  release(30, 300);
  EXPECT_EQ(placed().edge, layout::Edge::Left);
  EXPECT_EQ(placed().align, layout::Align::Center);
  ASSERT_TRUE(core_window->settle_animations.contains("fl"));
  // The offset is the place of the drop minus the new resting place. With a float 200 px wide the
  // left edge is dropped at 30 - 100 = -70 and rests at 12, so the glide starts at -82.
  EXPECT_NEAR(core_window->settle_animations.at("fl").offset.x, 30 - at.width / 2 - 12, 0.5)
      << "it glides from where it was dropped";
  // The test moves the clock by hand, so the glide is over at a known moment and the frame drawn
  // next shows the float at rest.
  executor->now += 360;
  draw();
  EXPECT_FALSE(core_window->settle_animations.contains("fl"));
  EXPECT_NEAR(frame().x, 12, 0.5) << "and rests at the left edge's inset";
}

// A press, the moves and the release can all come before the next frame (a quick throw, or a
// busy machine): the drag sees every one of them.
TEST_F(FloatGestures, AThrowBetweenTwoFramesIsADrag) {
  show_float("");
  draw();
  const Rect at = frame();
  const float cx = at.x + at.width / 2;
  const float cy = at.y + at.height / 2;
  // No frame is drawn between these events. Handlers put in place by the frame after a press would
  // miss the moves, so the ones from the frame before have to deal with the whole drag.
  between_frames(zoda::MouseDownEvent{zoda::MouseButton::Left, {zoda::px(cx), zoda::px(cy)}, {}, 1});
  for (float x : {cx - 10, 200.0f, 30.0f})
    between_frames(zoda::MouseMoveEvent{{zoda::px(x), zoda::px(300)}, zoda::MouseButton::Left, {}});
  between_frames(zoda::MouseUpEvent{zoda::MouseButton::Left, {zoda::px(30), zoda::px(300)}, {}, 1});
  EXPECT_FALSE(core_window->float_drag) << "the release ended the drag";
  EXPECT_EQ(placed().edge, layout::Edge::Left);
}

// A 3 px move stays within the slack, so the release counts as a click: the float keeps its edge
// and no glide starts, since nothing has to travel back.
TEST_F(FloatGestures, AWiggleIsAClick) {
  show_float("");
  draw();
  const Rect at = frame();
  press(at.x + 5, at.y + 5);
  move_to(at.x + 8, at.y + 5, true);
  release(at.x + 8, at.y + 5);
  EXPECT_FALSE(core_window->float_drag);
  EXPECT_EQ(placed().edge, layout::Edge::Right);
  EXPECT_TRUE(core_window->settle_animations.empty());
}

// The closed width is the peek of 24 plus a 1 px border on both sides, 26 in all. With the 12 px
// inset the frame starts at 900 - 12 - 26 = 862. The content has to be wider than 24 or there
// would be nothing to open.
TEST_F(FloatGestures, ADrawerShowsItsPeekUntilThePointerRestsOnIt) {
  show_float(R"(,"peek":24)");
  draw();
  const float content = bounds("float:fl#content").width;
  ASSERT_GT(content, 24);
  EXPECT_FLOAT_EQ(frame().width, 26) << "the peek and the border";
  EXPECT_NEAR(frame().x, 900 - 12 - 26, 0.5);

  move_to(frame().x + 10, frame().y + 10);
  EXPECT_TRUE(core_window->hovered_floats.contains("fl"));
  // Half of the 220 ms. The width is checked to lie between closed and open, not for an exact
  // value, so the curve of the movement may change without breaking the test.
  executor->now += 110;
  draw();
  EXPECT_GT(frame().width, 26);
  EXPECT_LT(frame().width, content + 2);
  executor->now += 110;
  draw();
  EXPECT_NEAR(frame().width, content + 2, 0.5) << "open after 220 ms";

  move_to(10, 10);
  // 279 ms and then 1 ms more test both sides of the 280 ms wait. It keeps a drawer from closing
  // when the pointer slips off it for a moment.
  executor->advance(279);
  EXPECT_TRUE(core_window->hovered_floats.contains("fl")) << "the leave waits 280 ms";
  executor->advance(1);
  EXPECT_FALSE(core_window->hovered_floats.contains("fl"));
  draw();  // the frame the leave asks for starts the closing
  executor->now += 220;
  draw();
  EXPECT_FLOAT_EQ(frame().width, 26) << "closed again";
}

// The same peek of 24 has no effect here: the frame is as wide as its content plus the two borders
// and sits fully inside the window, 12 px below the top.
TEST_F(FloatGestures, AFloatOnTheTopEdgeIsNoDrawer) {
  show(R"({"id":"root","type":"row","titlebar":"none","children":[
    {"id":"main","type":"block","content":{"mod":"m"},"floating":[
      {"id":"fl","content":{"mod":"clock"},"edge":"top","align":"center","peek":24}]}]})");
  draw();
  EXPECT_FLOAT_EQ(frame().width, bounds("float:fl#content").width + 2);
  EXPECT_FLOAT_EQ(frame().y, 12);
}

TEST_F(FloatGestures, TheFirstFrameOfANewFloatIsTransparent) {
  show_float("");
  // show has drawn one frame and no draw follows, so this looks at the very frame that measures
  // the float. Painting it then would flash it at a place worked out without its size.
  EXPECT_TRUE(quads(12, 0).empty()) << "laid out, but not painted before it is measured";
  draw();
  ASSERT_EQ(quads(12, 0).size(), 1u) << "the frame shows from the next frame on";
  EXPECT_FLOAT_EQ(quads(12, 0)[0].x, frame().x);
  EXPECT_NE(painted_text().find("clock did not load: no mod folder here"), std::string::npos) << painted_text();
}

// What a terminal view draws in these tests: nothing, at whatever size it is given.
struct BlankTerminal {
  // It fills what it is given, so the sizes measured in the test come from the float's own box and
  // not from the terminal.
  zoda::AnyElement render(zoda::Window&, zoda::Context<BlankTerminal>&) {
    zoda::Div box = zoda::div();
    box.style().size.width = zoda::Length(zoda::relative(1.0f));
    box.style().size.height = zoda::Length(zoda::relative(1.0f));
    return zoda::element::into_any(std::move(box));
  }
};

TEST_F(FloatGestures, ATerminalFloatIsAFixedBoxAndWithoutItsViewFallsBackToTheCopy) {
  show(R"({"id":"root","type":"row","titlebar":"none","children":[
    {"id":"main","type":"block","content":{"mod":"m"},"floating":[
      {"id":"fl","content":{"terminal":"t/9"},"edge":"bottom","align":"start"}]}]})");
  draw();
  EXPECT_NEAR(bounds("float:fl#content").width, 198, 0.5) << "no terminal yet: the copy's error box";

  auto view = std::make_unique<FakeView>("t/9", 80, 24, 7, 1);
  // Taken before the unique_ptr is moved into terms. The pointer stays valid because terms owns
  // the view from then on, and it serves as the key that leads from the view to the entity drawing
  // it.
  window::TerminalView* shown = view.get();
  core_window->terms["float:fl"] = window::Term{std::move(view), "t/9"};
  t.update([&](zoda::App& app) {
    EXPECT_TRUE(update_main(app, [&](MainWindow& main, zoda::Window&, MainWindow::Context& cx) {
      main.joined->terminal_views.insert_or_assign(
          shown, cx.app().new_entity<BlankTerminal>([](zoda::Context<BlankTerminal>&) { return BlankTerminal{}; }));
    }));
  });
  draw();
  draw();
  const Rect content = bounds("float:fl#content");
  EXPECT_FLOAT_EQ(content.width, 560);
  EXPECT_FLOAT_EQ(content.height, 320);
  // 320 + 10 + 2 makes 332. With the 12 px inset the frame ends at 588, so it starts at y 256.
  EXPECT_FLOAT_EQ(frame().height, 320 + 2 * 5 + 2) << "padded 5 px above and below, inside a 1 px border";
  EXPECT_FLOAT_EQ(frame().x, 12);
  EXPECT_FLOAT_EQ(frame().y + frame().height, 600 - 12);
}

// A movable window of a mod that did not load, over an empty layout.
class WindowGestures : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    add_mod("notes");
    show(R"({"id":"root","type":"row","titlebar":"none","children":[]})");
  }
  Rect drawn_window(const std::string& id) { return bounds("overlay:" + id); }
};

TEST_F(WindowGestures, AKeyedWindowFollowsThePointerAndIsRememberedWhereItIsLetGo) {
  // The key names the place in the windows file, while w1 is just this overlay's id. The mod is
  // not loaded, so the given 300 x 200 decide the size.
  core_window->open_overlay("w1", parse_json(R"({"kind":"window","key":"clock","mod":"notes","width":300,"height":200})"));
  draw();
  draw();
  const Rect at = drawn_window("w1");
  ASSERT_FLOAT_EQ(at.width, 300);
  EXPECT_FLOAT_EQ(at.x, (900 - 300) / 2.0f) << "a window without a place opens centred";

  // The window is centred at 300, 200, so the press is at 320, 220, which is 20 px in from both
  // edges. Moved to 100, 80 the pointer keeps that distance and the window's corner comes to 80,
  // 60.
  press(at.x + 20, at.y + 20);
  move_to(at.x + 22, at.y + 21, true);
  EXPECT_FLOAT_EQ(drawn_window("w1").x, at.x) << "under 4 px it stays";
  move_to(100, 80, true);
  EXPECT_FLOAT_EQ(drawn_window("w1").x, 80) << "the grabbed point stays under the pointer";
  EXPECT_FLOAT_EQ(drawn_window("w1").y, 60);
  EXPECT_FALSE(release(100, 80)) << "the release ends the move there";
  EXPECT_EQ(core_window->overlays.back().place, (window::Point{80, 60}));
  // Read back from the home folder, so this checks what the release wrote and not what the window
  // remembers.
  const window::movable::WindowsFile file = window::movable::WindowsFile::in(home.path().string());
  EXPECT_EQ(file.place_of("clock"), (window::Point{80, 60}));
}

TEST_F(WindowGestures, AMoveBetweenTwoFramesIsSeen) {
  core_window->open_overlay("w1", parse_json(R"({"kind":"window","key":"clock","mod":"notes","width":300,"height":200})"));
  draw();
  draw();
  const Rect at = drawn_window("w1");
  between_frames(zoda::MouseDownEvent{zoda::MouseButton::Left, {zoda::px(at.x + 20), zoda::px(at.y + 20)}, {}, 1});
  // The first move already passes the slack and the second ends at x 100. The result has to be the
  // same 80, 60 as with a frame after every move.
  for (float x : {at.x + 40, 100.0f})
    between_frames(zoda::MouseMoveEvent{{zoda::px(x), zoda::px(80)}, zoda::MouseButton::Left, {}});
  between_frames(zoda::MouseUpEvent{zoda::MouseButton::Left, {zoda::px(100), zoda::px(80)}, {}, 1});
  EXPECT_FALSE(core_window->window_press.id);
  EXPECT_EQ(core_window->overlays.back().place, (window::Point{80, 60}));
}

// A window sized by what it shows opens centred, and stays centred when that changes (a mod that
// was loading fails and shows why): it is drawn again once it knows its new size.
TEST_F(WindowGestures, AWindowWhoseContentGrowsIsCentredAgain) {
  core_window->open_overlay("w1", parse_json(R"({"kind":"window","mod":"notes"})"));
  draw();
  draw();
  const std::string copy = core_window->overlays.back().copy_key;
  ASSERT_TRUE(core_window->copies.contains(copy));
  // 120 characters on the first line make the box wider, and the five line breaks make it six
  // lines high, so the centring is tested in both directions.
  core_window->copies[copy].error = std::string(120, 'x') + "\n\n\n\n\nwhy";
  const Rect small = drawn_window("w1");
  // The frame the change asks for, then those the window asks for itself.
  t.update([&](zoda::App& app) {
    (void)update_main(app, [](MainWindow&, zoda::Window&, MainWindow::Context& cx) { cx.notify(); });
  });
  ASSERT_TRUE(t.frame(*handle));
  // frame returns false once the window asks for no more frames, which ends the loop. The limit of
  // 10 keeps a window that goes on asking from hanging the test.
  for (int i = 0; i < 10 && t.frame(*handle); ++i) {
  }
  const Rect grown = drawn_window("w1");
  ASSERT_GT(grown.width * grown.height, small.width * small.height);
  EXPECT_NEAR(grown.x, (900 - grown.width) / 2, 1) << "centred across";
  EXPECT_NEAR(grown.y, (600 - grown.height) / 2, 1) << "and up and down";
}

TEST_F(WindowGestures, APressRaisesTheWindowUnderIt) {
  core_window->open_overlay("a", parse_json(R"({"kind":"window","mod":"notes","width":300,"height":200})"));
  core_window->open_overlay("b", parse_json(R"({"kind":"window","mod":"notes","width":100,"height":100})"));
  draw();
  draw();
  const Rect a = drawn_window("a");
  // Both windows are centred: a spans 300 to 600 by 200 to 400, b 400 to 500 by 250 to 350. The
  // press at 305, 205 hits a and misses b, which was opened later and lies on top. The last
  // overlay in the list is the topmost.
  press(a.x + 5, a.y + 5);
  EXPECT_EQ(core_window->overlays.back().id, "a");
  release(a.x + 5, a.y + 5);
  EXPECT_FALSE(core_window->window_press.id);
  EXPECT_FALSE(window::movable::WindowsFile::in(home.path().string()).read().find("places")) << "a click writes nothing";
}

TEST_F(WindowGestures, WhatIsNoLongerDrawnLeavesNoRectangleBehind) {
  show(R"({"id":"root","type":"row","titlebar":"none","children":[
    {"id":"left","type":"block","content":{"mod":"notes"}},{"id":"right","type":"block","content":{"mod":"notes"}}]})");
  ASSERT_TRUE(core_window->drawn("right"));
  show(R"({"id":"root","type":"row","titlebar":"none","children":[{"id":"left","type":"block","content":{"mod":"notes"}}]})");
  EXPECT_FALSE(core_window->drawn("right")) << "a block the last frame did not draw";
  EXPECT_FLOAT_EQ(bounds("left").width, 900);

  std::optional<size_t> drawn_with_one;
  for (int cycle = 0; cycle < 50; ++cycle) {
    const std::string id = "c" + std::to_string(cycle);
    core_window->open_overlay(id, parse_json(R"({"kind":"window","mod":"notes","width":200,"height":100})"));
    draw();
    ASSERT_TRUE(core_window->drawn("overlay:" + id));
    // The count with one window open is taken in the first cycle and must be the same in the other
    // 49. One entry left behind per closed window would make it grow, as the ids differ from cycle
    // to cycle.
    if (!drawn_with_one) drawn_with_one = core_window->geometry.size();
    ASSERT_EQ(core_window->geometry.size(), *drawn_with_one) << "cycle " << cycle;
    core_window->close_overlay(id);
    ASSERT_FALSE(core_window->drawn("overlay:" + id)) << "a closed window's rectangle goes with it";
  }
  draw();
  // One less than with a window open: the blocks of the layout keep their rectangles and the
  // overlay's is gone.
  EXPECT_EQ(core_window->geometry.size(), *drawn_with_one - 1);
}

}  // namespace
}  // namespace window_test
