// Input dispatch on the headless platform: hover and scroll queries over the rendered frame's
// hitboxes, the mouse listeners' capture and bubble passes and those registered for a pointer
// gesture, cursor resolution, drags (ended, handed to the platform, files dragged in and
// dropped), key events and the input-rate burst.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/window/window.h"
#include "zoda/window/frame/frame.h"
#include "zoda_test/app.h"
#include "zoda_test/expect_fatal.h"
#include "window_test_support.h"

namespace zoda_window_test {
namespace {

using zoda::AnyElement;
using zoda::AnyRef;
using zoda::AnyView;
using zoda::Bounds;
using zoda::DispatchPhase;
using zoda::Hitbox;
using zoda::HitboxMode;
using zoda::MouseButton;
using zoda::Pixels;
using zoda::PlatformInput;
using zoda::Point;
using zoda::px;
using zoda::element::NoState;
using zoda::inspector::InspectorElementId;
using zoda::layout_engine::LayoutId;
using zoda::style::CursorStyle;
using zoda::window::InputModality;

// Coordinates are window pixels, the space in which the pads' rectangles are compared with the
// pointer.
Point<Pixels> at(float x, float y) { return {px(x), px(y)}; }

// What a test's listeners saw, one line per call: "A down capture hovered".
using DispatchLog = std::vector<std::string>;

// Anything but Capture reads as "bubble". The words are part of the log lines that the tests
// compare exactly.
const char* phase_name(DispatchPhase phase) { return phase == DispatchPhase::Capture ? "capture" : "bubble"; }

// A rectangle at a fixed place with a hitbox of `mode`, listeners for mouse down, up and move
// that log and may stop propagation in one phase, an optional cursor and children painted inside.
struct Pad : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = Hitbox;

  std::string name;
  // Not owned. The listeners copy this pointer and use it without a null check, so a log has to be
  // set and has to outlive the frames that installed them.
  DispatchLog* log = nullptr;
  Bounds<Pixels> rect;
  HitboxMode mode = HitboxMode::PassThrough;
  std::optional<CursorStyle> cursor;
  std::optional<DispatchPhase> stop_in;       // stops propagation in this phase
  std::optional<DispatchPhase> propagate_in;  // lets it go on again in this phase
  std::optional<zoda::WindowControlArea> control;
  std::vector<AnyElement> children;
  // Written again by each prepaint, so after a redraw it holds the hitbox of the newest frame. The
  // target must outlive the draws.
  Hitbox* keep = nullptr;  // where the test wants the hitbox
  // Held by pointer and handed on to the press listener, so the callback must outlive the frames
  // painted with it.
  zoda::Callback<void(Window&)>* on_press = nullptr;  // called by the press listener when bubbling

  // Absolute position with insets pins the pad to `rect`, so siblings can't push it aside. The
  // pads that have children all start at (0, 0) in these tests, so a child's `rect` reads the same
  // in window coordinates.
  std::pair<LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const InspectorElementId*, Window& w,
                                              App& a) {
    zoda::style::Style style;
    style.position = zoda::style::Position::Absolute;
    style.inset.left = rect.origin.x;
    style.inset.top = rect.origin.y;
    style.size = {rect.size.width, rect.size.height};
    std::vector<LayoutId> ids;
    // Children go first because their layout ids are an input of the parent's own request.
    for (AnyElement& child : children) ids.push_back(child.request_layout(w, a));
    return {w.request_layout(style, ids, a), NoState{}};
  }
  Hitbox prepaint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&,
                  Window& w, App& a) {
    // The pad's own hitbox goes in before those of its children, and a later hitbox lies in front
    // of an earlier one. Prepainting the children first would put the parent over them and turn
    // the hover results round.
    Hitbox hitbox = w.insert_hitbox(bounds, mode);
    if (keep) *keep = hitbox;
    for (AnyElement& child : children) (void)child.prepaint(w, a);
    return hitbox;
  }
  void paint(const zoda::GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, NoState&, Hitbox& hitbox,
             Window& w, App& a) {
    if (cursor) w.set_cursor_style(*cursor, hitbox);
    if (control) w.insert_window_control_hitbox(*control, hitbox);
    // Registered before the children paint theirs. Capture runs in order of registration and
    // bubble in reverse, which gives outer-first and then inner-first; moving the child loop up
    // would swap the two.
    listen<zoda::MouseDownEvent>("down", hitbox, w);
    listen<zoda::MouseUpEvent>("up", hitbox, w);
    listen<zoda::MouseMoveEvent>("move", hitbox, w);
    for (AnyElement& child : children) child.paint(w, a);
  }

  // Installs one listener that serves both phases. It captures copies of the pad's fields and no
  // pointer to the pad, since it runs during dispatch, after paint has returned.
  template <class E>
  void listen(const char* kind, Hitbox hitbox, Window& w) {
    w.on_mouse_event<E>([name = name, log = log, kind, hitbox, stop = stop_in, again = propagate_in,
                         on_press = on_press](const E&, DispatchPhase phase, Window& window, App& app) {
      // Logging comes before the propagation calls, so the listener that stops a pass still shows
      // up in the log. Hover is asked at dispatch time, hence it reflects the event being handled
      // and not the moment of painting.
      log->push_back(name + " " + kind + " " + phase_name(phase) + (hitbox.is_hovered(window) ? " hovered" : ""));
      // The press callback is compiled only into the mouse-down listener, and the bubble check
      // makes it run once per press instead of twice.
      if constexpr (std::is_same_v<E, zoda::MouseDownEvent>) {
        if (on_press && phase == DispatchPhase::Bubble) (*on_press)(window);
      }
      // An empty optional equals no phase, so a pad without `stop_in` or `propagate_in` leaves
      // propagation as it finds it.
      if (stop == phase) app.stop_propagation();
      if (again == phase) app.propagate();
    });
  }
};


// Returns the pad itself, not yet an element, so that a test can set the cursor, the stops or the
// children before it is wrapped.
Pad make_pad(std::string name, DispatchLog& log, Bounds<Pixels> r, HitboxMode mode = HitboxMode::PassThrough) {
  Pad p;
  p.name = std::move(name);
  p.log = &log;
  p.rect = r;
  p.mode = mode;
  return p;
}

// Shortcut for a pad that needs no further fields; once wrapped, they can't be set here any more.
AnyElement pad(std::string name, DispatchLog& log, Bounds<Pixels> r, HitboxMode mode = HitboxMode::PassThrough) {
  return zoda::element::into_any(make_pad(std::move(name), log, r, mode));
}

// Puts `inner` inside `outer`.
AnyElement nest(Pad outer, Pad inner) {
  outer.children.push_back(zoda::element::into_any(std::move(inner)));
  return zoda::element::into_any(std::move(outer));
}

// State of the root view. `build` runs again for each draw, so a builder that captures test locals
// by reference sees their current values, and those locals must live as long as the page is drawn.
struct Page {
  zoda::Callback<AnyElement(DispatchLog&, Window&, App&)> build;
  DispatchLog* log = nullptr;
};

// Takes the page's address out of the entity update and calls `build` only after that update has
// returned, so the builder receives `app` outside the update closure.
AnyElement render_page(const AnyView& view, Window& window, App& app) {
  Page& page = *app.update_entity(*view.downcast<Page>(), [](Page& p, zoda::Context<Page>&) { return &p; });
  return page.build(*page.log, window, app);
}

struct InputDispatch : WindowFixture {
  DispatchLog log;

  // Replaces the root and draws at once. Hitboxes and listeners belong to a rendered frame, so
  // without the draw the next `send` would still meet the previous frame's.
  void set_root(zoda::Callback<AnyElement(DispatchLog&, Window&, App&)> build) {
    in_update([&](Window& window, App& app) {
      zoda::Entity<Page> page =
          app.new_entity<Page>([&](zoda::Context<Page>&) { return Page{std::move(build), &log}; });
      window.replace_root_view(AnyView(std::move(page).into_any(), &render_page));
      window.draw(app).clear(app);
    });
  }
  // Dispatches straight to the window within one update and carries the result out of the closure.
  zoda::DispatchEventResult send(PlatformInput input) {
    zoda::DispatchEventResult result;
    in_update([&](Window& window, App& app) { result = window.dispatch_event(std::move(input), app); });
    return result;
  }
  // Empties the log while returning it, so each expectation covers only what was sent since the
  // last call.
  DispatchLog take_log() { return std::exchange(log, {}); }
};

// The demo page's pair: a pass-through A and a blocking B inserted after it, overlapping.
AnyElement a_and_b(DispatchLog& log, Window&, App&) {
  // A covers 50 to 150 on both axes and B 100 to 200, so they share the square from 100 to 150.
  // The tests use (120, 120) for a point in both and (60, 60) for one in A alone.
  Pad root = make_pad("root", log, rect(0, 0, 300, 300));
  root.children.push_back(pad("A", log, rect(50, 50, 100, 100)));
  root.children.push_back(pad("B", log, rect(100, 100, 100, 100), HitboxMode::Block));
  return zoda::element::into_any(std::move(root));
}

// The point is in all three pads, but B blocks what lies behind it, so only B is hovered.
// Listeners are called whether hovered or not: three pads in two phases give six lines, and each
// listener has to check its hitbox for itself.
TEST_F(InputDispatch, CaptureRunsOuterFirstAndBubbleInnerFirstWithTheBlockingHitboxHovered) {
  set_root(a_and_b);
  send(zoda::MouseDownEvent{MouseButton::Left, at(120, 120), {}, 1});
  EXPECT_EQ(take_log(), (DispatchLog{"root down capture", "A down capture", "B down capture hovered",
                             "B down bubble hovered", "A down bubble", "root down bubble"}));
  // Over A alone: A and the root below it are hovered (both pass through).
  send(zoda::MouseMoveEvent{at(60, 60), std::nullopt, {}});
  // B still gets both calls although (60, 60) is outside it; only the "hovered" suffix is missing.
  EXPECT_EQ(take_log(), (DispatchLog{"root move capture hovered", "A move capture hovered", "B move capture",
                             "B move bubble", "A move bubble hovered", "root move bubble hovered"}));
}

TEST_F(InputDispatch, StoppingPropagationEndsThePasses) {
  using P = DispatchPhase;
  // `expected` is written without the hover suffix, which is added to every line below.
  struct Case {
    const char* name;
    std::optional<P> outer_stops, inner_stops, outer_propagates;
    DispatchLog expected;
  };
  std::vector<Case> cases{
      {"none", {}, {}, {}, {"outer up capture", "inner up capture", "inner up bubble", "outer up bubble"}},
      {"outer capture", P::Capture, {}, {}, {"outer up capture"}},
      {"inner capture", {}, P::Capture, {}, {"outer up capture", "inner up capture"}},
      // The pass ends right after the call that stopped it: the later listener that would let
      // propagation go on again is never reached.
      {"inner bubble", {}, P::Bubble, P::Bubble, {"outer up capture", "inner up capture", "inner up bubble"}},
  };
  for (Case& c : cases) {
    // The release at (20, 20) is inside the outer pad (0 to 100) and the inner one (10 to 60), and
    // neither blocks.
    for (std::string& line : c.expected) line += " hovered";  // both pass through
  }
  for (const Case& c : cases) {
    set_root([&](DispatchLog& l, Window&, App&) {
      Pad outer = make_pad("outer", l, rect(0, 0, 100, 100));
      outer.stop_in = c.outer_stops;
      outer.propagate_in = c.outer_propagates;
      Pad inner = make_pad("inner", l, rect(10, 10, 50, 50));
      inner.stop_in = c.inner_stops;
      return nest(std::move(outer), std::move(inner));
    });
    // Starts each case from an empty log, whatever setting the root may have left in it.
    take_log();
    zoda::DispatchEventResult result = send(zoda::MouseUpEvent{MouseButton::Left, at(20, 20), {}, 1});
    EXPECT_EQ(take_log(), c.expected) << c.name;
    // Two listeners in two phases make four lines when nothing stops the event. A shorter log
    // means it was stopped: "inner bubble" ends after three lines, so `propagate` must be false.
    EXPECT_EQ(result.propagate, c.expected.size() == 4) << c.name;
  }
}

// Keeps the hitboxes of a front BlockExceptScroll pad over a pass-through scroll container.
struct Stack {
  // Filled through `Pad::keep`, so the redraw that a key press causes refreshes both and the later
  // queries use hitboxes of the current frame.
  Hitbox front, container;
};

TEST_F(InputDispatch, HoverIsSuppressedAfterTypingUntilThePointerMovesOrPresses) {
  Stack stack;
  set_root([&](DispatchLog& l, Window&, App&) {
    Pad container = make_pad("container", l, rect(0, 0, 200, 200));
    container.keep = &stack.container;
    Pad front = make_pad("front", l, rect(50, 50, 50, 50), HitboxMode::BlockExceptScroll);
    front.keep = &stack.front;
    return nest(std::move(container), std::move(front));
  });
  // Puts the pointer inside both pads: the front one spans 50 to 100, the container 0 to 200.
  send(zoda::MouseMoveEvent{at(60, 60), std::nullopt, {}});
  in_update([&](Window& window, App&) {
    EXPECT_TRUE(stack.front.is_hovered(window));
    EXPECT_FALSE(stack.container.is_hovered(window));  // behind a BlockExceptScroll hitbox
    // BlockExceptScroll takes the hover away from the container but leaves it the scroll, so a
    // list under such an overlay can still be scrolled.
    EXPECT_TRUE(stack.container.should_handle_scroll(window));
    EXPECT_TRUE(zoda::window::should_handle_scroll(stack.container.id, window));
    // `is_hovered_at` tests the given point and not the pointer. (10, 10) lies in the container
    // only, so the two answers are the reverse of those for the pointer at (60, 60).
    EXPECT_TRUE(stack.container.is_hovered_at(window, at(10, 10)));
    EXPECT_FALSE(stack.front.is_hovered_at(window, at(10, 10)));
  });

  // Read before the key is sent, so that the check below measures just the redraw the key brings.
  uint64_t draws = 0;
  in_update([&](Window& window, App&) { draws = window.draw_count(); });
  send(zoda::KeyDownEvent{});
  in_update([&](Window& window, App&) {
    EXPECT_EQ(window.input_modality(), InputModality::Keyboard);
    EXPECT_EQ(window.draw_count(), draws + 1) << "a change of modality redraws (before the key dispatch)";
    // The pointer hasn't moved; only the modality hides the hover. The variant that ignores the
    // keyboard, the query by point and the scroll query still answer by position.
    EXPECT_FALSE(stack.front.is_hovered(window));
    EXPECT_TRUE(stack.front.is_hovered_ignoring_keyboard(window));
    EXPECT_TRUE(stack.front.is_hovered_at(window, at(60, 60)));
    EXPECT_TRUE(stack.container.should_handle_scroll(window));
    // The container is hovered now against two obstacles: the keyboard modality and the front pad
    // that covers it.
    window.set_hover_override_hitbox(stack.container.id);
    EXPECT_TRUE(stack.container.is_hovered(window)) << "the override hitbox stays hovered";
  });
  // A scroll does not bring hover back; a mouse up clears the override.
  send(zoda::ScrollWheelEvent{at(60, 60), zoda::ScrollDelta::lines(0, 1), {}});
  send(zoda::MouseUpEvent{MouseButton::Left, at(60, 60), {}, 1});
  in_update([&](Window& window, App&) {
    // The release doesn't restore hover either; the modality is still the keyboard's.
    EXPECT_FALSE(stack.front.is_hovered(window));
    EXPECT_EQ(window.hover_override_hitbox(), std::nullopt);
    // With the override gone, the container is back under the ordinary rules.
    EXPECT_FALSE(stack.container.is_hovered(window));
  });
  // A move of one pixel within the same pad is enough to make the modality Mouse again.
  send(zoda::MouseMoveEvent{at(61, 60), std::nullopt, {}});
  in_update([&](Window& window, App&) {
    EXPECT_EQ(window.input_modality(), InputModality::Mouse);
    EXPECT_TRUE(stack.front.is_hovered(window));
  });
}

TEST_F(InputDispatch, ListenersSeeOnlyTheirTypeAndLiveForTheFrameThatInstalledThem) {
  // Captured by reference and read at each build, so changing it alters the next frame and not the
  // one already on screen.
  bool installed = true;
  set_root([&](DispatchLog& l, Window&, App&) {
    return installed ? pad("root", l, rect(0, 0, 100, 100)) : zoda::element::into_any(zoda::element::Empty{});
  });
  send(zoda::MouseDownEvent{MouseButton::Left, at(5, 5), {}, 1});
  EXPECT_EQ(take_log(), (DispatchLog{"root down capture hovered", "root down bubble hovered"}));
  send(zoda::MousePressureEvent{});
  EXPECT_TRUE(take_log().empty()) << "no listener for pressure";

  // The next build returns an empty element, which registers no listeners.
  installed = false;
  in_update([&](Window& window, App& app) {
    window.refresh();
    // Painting the next frame installs nothing that runs before the swap.
    window.draw(app).clear(app);
  });
  send(zoda::MouseDownEvent{MouseButton::Left, at(5, 5), {}, 1});
  EXPECT_TRUE(take_log().empty()) << "replaced with the frame that installed them";
}

TEST_F(InputDispatch, CursorFollowsTheHoveredHitboxOnlyInAnActiveWindowAndOnlyWhenTheHitTestChanges) {
  set_root([](DispatchLog& l, Window&, App&) {
    Pad link = make_pad("link", l, rect(100, 100, 50, 50));
    link.cursor = CursorStyle::Pointer;
    return nest(make_pad("root", l, rect(0, 0, 300, 300)), std::move(link));
  });
  native().simulate_activation(false);
  t.run_until_parked();
  // Requests are counted because the style alone would not reveal a request that asks for the
  // cursor already shown.
  size_t before = t.platform().cursor_style_requests();
  send(zoda::MouseMoveEvent{at(120, 120), std::nullopt, {}});
  EXPECT_EQ(t.platform().cursor_style_requests(), before) << "inactive: no cursor";
  // The hit test still lists both root and link, so the missing request comes from the inactive
  // window and not from a failure to find the link.
  in_update([](Window& window, App&) { EXPECT_EQ(window.mouse_hit_test().ids.size(), 2u); });

  native().simulate_activation(true);
  t.run_until_parked();
  // Goes to the root alone first. It asks for no cursor, so the default is expected, and the
  // return to the link then changes the hit test, which is what makes the cursor be resolved
  // again.
  send(zoda::MouseMoveEvent{at(10, 10), std::nullopt, {}});
  EXPECT_EQ(t.platform().cursor_style(), CursorStyle::Default);
  send(zoda::MouseMoveEvent{at(120, 120), std::nullopt, {}});
  EXPECT_EQ(t.platform().cursor_style(), CursorStyle::Pointer);
  size_t requests = t.platform().cursor_style_requests();
  // (121, 121) is still inside the link (100 to 150), so the same two hitboxes are hit and no
  // request may follow.
  send(zoda::MouseMoveEvent{at(121, 121), std::nullopt, {}});
  EXPECT_EQ(t.platform().cursor_style_requests(), requests) << "same hit test: the cursor is left alone";
}

TEST(CursorResolution, LastWindowWideRequestElseLastHoveredElseArrow) {
  using zoda::window::CursorRequest;
  zoda::HitTest hit;
  // The ids run from front to back, and `hovered_count` says how many of the leading ones are
  // hovered.
  hit.ids.push_back(2);
  hit.ids.push_back(1);
  hit.hovered_count = 1;  // 2 hovered, 1 only listed
  struct Case {
    // In the order they were made; a request without a hitbox applies to the whole window.
    std::vector<CursorRequest> requests;
    std::optional<zoda::HitboxId> override_hitbox;
    CursorStyle expected;
  };
  // Case 1 asks for hitbox 1, which is listed but not hovered, so the default stays; case 2 makes
  // it count through the override. In case 3 both requests name the hovered hitbox 2 and the
  // later, Text, wins. In case 4 the window-wide Crosshair wins although Text came after it, and
  // in case 5 the later of two window-wide requests, Copy, is taken.
  std::vector<Case> cases{
      {{}, std::nullopt, CursorStyle::Default},
      {{{1, CursorStyle::Pointer}}, std::nullopt, CursorStyle::Default},
      {{{1, CursorStyle::Pointer}}, 1, CursorStyle::Pointer},
      {{{2, CursorStyle::Pointer}, {2, CursorStyle::Text}}, std::nullopt, CursorStyle::Text},
      {{{std::nullopt, CursorStyle::Crosshair}, {2, CursorStyle::Text}}, std::nullopt, CursorStyle::Crosshair},
      {{{2, CursorStyle::Text}, {std::nullopt, CursorStyle::Crosshair}, {std::nullopt, CursorStyle::Copy}},
       std::nullopt, CursorStyle::Copy},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(zoda::window::resolve_cursor(cases[i].requests, hit, cases[i].override_hitbox), cases[i].expected)
        << "case " << i;
  }
}

// A payload type of its own, so that a test can tell this drag from one that carries file paths.
struct Dragged {
  int n = 0;
};

// Only builds the drag; the caller makes it active with `set_active_drag`. The view draws an empty
// element, and the boxed type is what `value->is<Dragged>()` looks at later.
zoda::AnyDrag start_drag(App& app) {
  zoda::Entity<Dragged> entity = app.new_entity<Dragged>([](zoda::Context<Dragged>&) { return Dragged{}; });
  return zoda::AnyDrag{AnyView(std::move(entity).into_any(),
                               [](const AnyView&, Window&, App&) { return zoda::element::into_any(zoda::element::Empty{}); }),
                       zoda::make_rc<zoda::Box>(zoda::Box::make<Dragged>()), {}, std::nullopt};
}

// A drag whose listeners are registered on the press: they see the moves and the release that
// come before the next frame (and after it), innermost of all, and go with the release of the
// last held button; registered outside a gesture, nothing is kept.
TEST_F(InputDispatch, ListenersRegisteredForAGestureSeeItsEventsUntilItsLastRelease) {
  // Makes listeners that write to the fixture's log directly, with no hitbox and so no hover
  // suffix. The inner lambda is generic, so the same one serves moves and releases.
  auto drag = [this](const char* name) {
    return [this, name](const auto& event, DispatchPhase phase, Window&, App&) {
      using E = std::decay_t<decltype(event)>;
      log.push_back(std::string(name) + (std::is_same_v<E, zoda::MouseUpEvent> ? " up " : " move ") + phase_name(phase));
    };
  };
  // Registers one listener for each event type, so a release adds exactly one "drag up bubble"
  // line per start.
  auto start = [&](Window& window) {
    window.on_gesture_mouse_event<zoda::MouseMoveEvent>(drag("drag"));
    window.on_gesture_mouse_event<zoda::MouseUpEvent>(drag("drag"));
  };
  bool drags = false;  // the press listener starts a drag
  // The pad keeps a pointer to this object, so it is a named local that outlives the frames of the
  // test.
  zoda::Callback<void(Window&)> on_press = [&](Window& window) {
    EXPECT_TRUE(window.in_pointer_gesture());
    // The exchange lowers the flag as it is read, so one arming starts one drag, and later presses
    // in the same gesture add no second set of listeners.
    if (std::exchange(drags, false)) start(window);
  };
  set_root([&](DispatchLog& l, Window&, App&) {
    Pad root = make_pad("root", l, rect(0, 0, 300, 300));
    root.on_press = &on_press;
    return zoda::element::into_any(std::move(root));
  });
  in_update([&](Window& window, App&) { start(window); });  // no gesture yet
  send(zoda::MouseMoveEvent{at(10, 10), std::nullopt, {}});
  EXPECT_EQ(take_log(), (DispatchLog{"root move capture hovered", "root move bubble hovered"}));

  drags = true;
  send(zoda::MouseDownEvent{MouseButton::Left, at(10, 10), {}, 1});
  take_log();
  send(zoda::MouseMoveEvent{at(20, 10), MouseButton::Left, {}});
  // The drag's listeners were added after the frame was painted, yet they act at once and as the
  // innermost: last in capture, first in bubble.
  EXPECT_EQ(take_log(), (DispatchLog{"root move capture hovered", "drag move capture", "drag move bubble",
                                     "root move bubble hovered"}));
  draw();  // a frame between keeps them
  // `drags` is already false, so this press joins the gesture without registering anything. Left
  // and right are then held, the right release leaves the left one, and the left release ends the
  // gesture.
  send(zoda::MouseDownEvent{MouseButton::Right, at(20, 10), {}, 1});
  send(zoda::MouseUpEvent{MouseButton::Right, at(20, 10), {}, 1});  // the left button is still held
  send(zoda::MouseUpEvent{MouseButton::Left, at(30, 10), {}, 1});
  DispatchLog seen = take_log();
  // One line for the right button and one for the left: the last release still reaches the drag's
  // listeners before they are dropped. Starting twice would give a higher count.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "drag up bubble"), 2) << "both releases";
  send(zoda::MouseMoveEvent{at(40, 10), std::nullopt, {}});
  EXPECT_EQ(take_log(), (DispatchLog{"root move capture hovered", "root move bubble hovered"})) << "gone with the release";
  in_update([&](Window& window, App&) { EXPECT_FALSE(window.in_pointer_gesture()); });

  // A press of a button still held (its release was lost) begins a gesture afresh.
  drags = true;
  send(zoda::MouseDownEvent{MouseButton::Left, at(10, 10), {}, 1});
  // The first press lowers the flag and registers the drag's listeners. This one begins a new
  // gesture, which drops them, and with the flag down nothing takes their place, so the move below
  // logs the root only.
  send(zoda::MouseDownEvent{MouseButton::Left, at(10, 10), {}, 1});
  take_log();
  send(zoda::MouseMoveEvent{at(20, 10), MouseButton::Left, {}});
  EXPECT_EQ(take_log(), (DispatchLog{"root move capture hovered", "root move bubble hovered"}));
}

TEST_F(InputDispatch, AMouseUpThatNoDropTargetTakesEndsTheDrag) {
  set_root(a_and_b);
  // Sets up a drag and a hover override together, as the release has to clear both.
  in_update([](Window& window, App& app) {
    app.set_active_drag(start_drag(app));
    window.set_hover_override_hitbox(0);
  });
  // Drawing first leaves the window with no refresh pending, so the one seen below can be put down
  // to the move.
  draw();
  send(zoda::MouseMoveEvent{at(10, 10), MouseButton::Left, {}});
  in_update([](Window& window, App& app) {
    EXPECT_TRUE(window.is_refreshing()) << "the drag follows the pointer";
    EXPECT_TRUE(app.active_drag());
  });
  // Settles the window again, so that the next refresh can only stem from the release.
  draw();
  send(zoda::MouseUpEvent{MouseButton::Left, at(10, 10), {}, 1});
  in_update([](Window& window, App& app) {
    EXPECT_FALSE(app.active_drag());
    EXPECT_TRUE(window.is_refreshing());
    EXPECT_EQ(window.hover_override_hitbox(), std::nullopt);
  });
}

TEST_F(InputDispatch, FilesDraggedInMoveTheDragAndDropOnRelease) {
  set_root(a_and_b);
  zoda::ExternalPaths paths{{"/tmp/a.txt", "/tmp/b c.txt"}};
  // Files entering the window reach the listeners as a mouse move at that point, so the log
  // matches an ordinary move over A. The same event also starts a drag whose value is the paths.
  send(zoda::FileDropEvent::entered(at(60, 60), paths));
  EXPECT_EQ(take_log(), (DispatchLog{"root move capture hovered", "A move capture hovered", "B move capture",
                             "B move bubble", "A move bubble hovered", "root move bubble hovered"}));
  in_update([&](Window& window, App& app) {
    ASSERT_TRUE(app.active_drag());
    EXPECT_EQ(app.active_drag()->value->downcast<zoda::ExternalPaths>(), paths);
    EXPECT_EQ(window.mouse_position(), at(60, 60));
  });
  // Carries the drag over B. Its move lines are thrown away so that the log below holds the drop
  // alone.
  send(zoda::FileDropEvent::moved(at(120, 120)));
  take_log();
  // The drop is expected to bring the application to the front, which the headless platform
  // counts.
  size_t activations = t.platform().activations();
  // Arrives as a mouse up at (120, 120), with the hover worked out at that place: B alone.
  send(zoda::FileDropEvent::dropped(at(120, 120)));
  EXPECT_EQ(t.platform().activations(), activations + 1);
  EXPECT_EQ(take_log(), (DispatchLog{"root up capture", "A up capture", "B up capture hovered", "B up bubble hovered",
                             "A up bubble", "root up bubble"}));
  in_update([](Window&, App& app) { EXPECT_FALSE(app.active_drag()) << "the drop ends the drag"; });
}

TEST_F(InputDispatch, FilesEnteringDuringAnotherDragKeepThatDrag) {
  set_root(a_and_b);
  in_update([](Window&, App& app) { app.set_active_drag(start_drag(app)); });
  send(zoda::FileDropEvent::entered(at(60, 60), zoda::ExternalPaths{{"/tmp/x"}}));
  in_update([](Window&, App& app) {
    ASSERT_TRUE(app.active_drag());
    // The entering files didn't replace the value of the drag under way.
    EXPECT_TRUE(app.active_drag()->value->is<Dragged>());
  });
  // Leaving ends whichever drag is active, here even one that the files didn't start.
  send(zoda::FileDropEvent::left());
  in_update([](Window& window, App& app) {
    EXPECT_FALSE(app.active_drag());
    EXPECT_TRUE(window.is_refreshing());
  });
}

TEST_F(InputDispatch, LeavingWithTheButtonDownHandsTheDragToThePlatform) {
  set_root(a_and_b);
  // The hand-over depends on the platform window accepting it, so the headless one is told to.
  native().allow_external_drags(true);
  int provided = 0;
  in_update([&](Window&, App& app) {
    zoda::AnyDrag drag = start_drag(app);
    // Called only when the drag leaves the window. The counter shows both that it isn't asked too
    // early and that it is asked once.
    drag.external_drag_provider = zoda::make_rc<zoda::AnyDrag::ExternalDragCallback>(
        [&provided](Window&, App&) -> std::optional<zoda::FileDragPaths> {
          ++provided;
          return zoda::FileDragPaths{{{"/tmp/out.txt", false}}};
        });
    app.set_active_drag(std::move(drag));
  });
  send(zoda::MouseMoveEvent{at(150, 150), MouseButton::Left, {}});
  EXPECT_EQ(provided, 0) << "inside the window";
  // In floating point -0.0f < 0 is false and -0.0f >= 0 is true, so a plain comparison would take
  // this point for the inside. The sign has to be looked at.
  send(zoda::MouseMoveEvent{at(-0.0f, 150), MouseButton::Left, {}});  // a negative zero is outside
  EXPECT_EQ(provided, 1);
  ASSERT_EQ(native().external_drags().size(), 1u);
  EXPECT_EQ(native().external_drags()[0].entries[0].path, "/tmp/out.txt");
  in_update([&](Window& window, App& app) {
    // The drag has changed hands: the application records the window it came from and no longer
    // has an active drag of its own.
    EXPECT_EQ(app.platform_drag_window(), window.window_id());
    EXPECT_FALSE(app.active_drag());
  });
  // Further outside, but there is no active drag left that could be handed over a second time.
  send(zoda::MouseMoveEvent{at(-5, 150), MouseButton::Left, {}});
  EXPECT_EQ(provided, 1) << "the provider was taken";
}

TEST_F(InputDispatch, KeyEventsDrawADirtyWindowFirstMouseEventsDoNot) {
  set_root(a_and_b);
  std::vector<uint64_t> draws_seen;
  // The hook notes the draw count at the moment the key reaches it, which shows whether the draw
  // came before the dispatch or after.
  in_update([&](Window& window, App&) {
    window.set_key_dispatch(zoda::make_rc<zoda::Callback<void(AnyRef, Window&, App&)>>(
        [&draws_seen](AnyRef event, Window& w, App&) {
          if (event.is<zoda::KeyDownEvent>()) draws_seen.push_back(w.draw_count());
        }));
  });
  uint64_t before = 0;
  // Leaves the window dirty on purpose, with the count from before any redraw.
  in_update([&](Window& window, App&) {
    before = window.draw_count();
    window.refresh();
  });
  // The window stays dirty through this event, so the count must not move.
  send(zoda::MouseMoveEvent{at(1, 1), std::nullopt, {}});
  in_update([&](Window& window, App&) { EXPECT_EQ(window.draw_count(), before); });
  send(zoda::KeyDownEvent{});
  ASSERT_EQ(draws_seen.size(), 1u);
  // The count is already one higher inside the hook, so the draw ran first. The pending refresh
  // and the change to keyboard modality share that single draw.
  EXPECT_EQ(draws_seen[0], before + 1);
  send(zoda::KeyDownEvent{});
  EXPECT_EQ(draws_seen.back(), before + 1) << "a clean window is not drawn again";
}

TEST_F(InputDispatch, SixDirtyingInputsWithinAHundredMillisecondsStartABurst) {
  // One input below the threshold and one at it.
  for (int inputs : {5, 6}) {
    // A new application for each round, so inputs from the first can't count towards the second.
    TestApp app_t;
    zoda::WindowHandle<Root> window_handle = open_root_window(app_t);
    auto send_dirtying = [&] {
      app_t.update([&](App& app) {
        (void)app.update_window(window_handle, [&](AnyView, Window& window, App& inner) {
          // The hook marks the window dirty for each key, which makes the input one that counts.
          window.set_key_dispatch(zoda::make_rc<zoda::Callback<void(AnyRef, Window&, App&)>>(
              [](AnyRef, Window& w, App&) { w.refresh(); }));
          (void)window.dispatch_event(zoda::KeyUpEvent{}, inner);
        });
      });
    };
    for (int i = 0; i < inputs; ++i) {
      send_dirtying();
      // Six inputs fall at 0, 19, 38, 57, 76 and 95 ms, inside the hundred. Steps of 20 ms would
      // put the sixth at 100, right on the limit.
      app_t.advance_clock(zoda::Duration::milliseconds(19));
    }
    app_t.update([&](App& app) {
      (void)app.update_window(window_handle, [&](AnyView, Window& window, App& inner) {
        // With six inputs the clock now stands at 6 × 19 = 114 ms. The first is older than a
        // hundred by then, so the burst must outlast the span in which it was counted.
        EXPECT_EQ(window.is_in_input_burst(inner.background_executor().now()), inputs == 6) << inputs;
      });
    });
  }
}

TEST_F(InputDispatch, TheWindowControlAreaIsTheFirstDeclaredUnderThePointer) {
  set_root([](DispatchLog& l, Window&, App&) {
    // A pad declares its control area before its children paint, so the title's comes first. At
    // (280, 10) the pointer is in both pads, and Close is the answer only because its blocking
    // hitbox keeps the title from being hovered.
    Pad title = make_pad("title", l, rect(0, 0, 300, 30));
    title.control = zoda::WindowControlArea::Drag;
    Pad close = make_pad("close", l, rect(270, 0, 30, 30), HitboxMode::Block);
    close.control = zoda::WindowControlArea::Close;
    return nest(std::move(title), std::move(close));
  });
  struct Case {
    Point<Pixels> pointer;
    std::optional<zoda::WindowControlArea> area;
  };
  // The last point lies below the strip, which is 30 high, so no area applies.
  for (const Case& c : std::vector<Case>{{at(10, 10), zoda::WindowControlArea::Drag},
                                         {at(280, 10), zoda::WindowControlArea::Close},
                                         {at(10, 40), std::nullopt}}) {
    send(zoda::MouseMoveEvent{c.pointer, std::nullopt, {}});
    in_update([&](Window& window, App&) { EXPECT_EQ(window.window_control_area(), c.area) << c.pointer.x.value; });
  }
}

TEST_F(InputDispatch, ThePlatformWindowsInputReachesTheListeners) {
  set_root(a_and_b);
  // Enters through the platform window, unlike `send`, which calls the window's dispatch directly.
  std::optional<zoda::DispatchEventResult> result =
      native().simulate_input(zoda::MouseDownEvent{MouseButton::Left, at(120, 120), {}, 1});
  ASSERT_TRUE(result);
  // No pad on this page stops the event, so it runs through three pads in two phases.
  EXPECT_TRUE(result->propagate);
  EXPECT_EQ(take_log().size(), 6u);
  // Inside an update the App is busy: the event is dropped and both flags are false.
  t.update([&](App&) {
    // The default flags are not enough to tell this case apart; what matters is that neither is
    // set and that no listener is called, which the empty log confirms.
    EXPECT_EQ(native().simulate_input(zoda::MouseDownEvent{MouseButton::Left, at(120, 120), {}, 1}),
              (zoda::DispatchEventResult{false, false}));
  });
  EXPECT_TRUE(take_log().empty());
}

TEST_F(InputDispatch, TheDebugOverlayPaintsOverEveryFrameOnceSwitchedOn) {
  set_root([](DispatchLog& l, Window&, App&) { return pad("root", l, rect(0, 0, 10, 10)); });
  size_t element_quads = 0;
  in_update([&](Window& window, App& app) {
    uint64_t frames = window.frames_drawn();
    // Baseline from the frame without the overlay. The pad paints no quads of its own.
    element_quads = window.rendered_frame().scene.quads().size();
    window.set_debug_overlay_mode(zoda::DebugOverlayMode::Compact);
    EXPECT_TRUE(window.is_refreshing());
    window.draw(app).clear(app);
    std::span<const zoda::scene::Quad> quads = window.rendered_frame().scene.quads();
    // More than one extra quad is asked for and no exact number, so the overlay's look can change
    // without breaking the test.
    ASSERT_GT(quads.size(), element_quads + 1);
    // Compared after the draw, so the overlay has to have counted the very frame it was painted
    // in.
    EXPECT_EQ(window.debug_overlay().frames_drawn(), window.frames_drawn());
    EXPECT_EQ(window.frames_drawn(), frames + 1);
  });
}

}  // namespace
}  // namespace zoda_window_test
