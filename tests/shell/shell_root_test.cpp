// The shell root: key bindings, focus cycling with traps, the background press, copying, fitting
// its content, the frame-rate display's refusal in render, tooltip motion, what a dropped root
// releases; and its dialogs, sheet and toasts on the virtual clock.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/init.h"
#include "kit/fps/monitor.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/shell_fixture.h"
#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/keymap/keymap.h"
#include "zoda/platform/input.h"
#include "zoda/platform/keystroke.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

namespace shell_root_test {

// An action used only by these tests. A listener on it shows that a keystroke got past the shell
// root and into ordinary dispatch.
ZODA_UNIT_ACTION(Elsewhere, "shell_root_test::Elsewhere");

using rizi_vivuz::root::ShellRoot;
using rizi_vivuz::root::ToastRequest;
using zoda::AnyElement;
using zoda::App;
using zoda::Duration;
using zoda::FocusHandle;
using zoda::Window;

// Warnings of the shell, for the span of a test.

// The application's view: whatever the test builds.
struct Page {
  // Runs at each render, so whatever it captures by reference must live as long as the page is
  // drawn. A page made without a builder may exist but must not be drawn, since calling an empty
  // std::function throws.
  std::function<AnyElement(Window&, App&)> build;
  AnyElement render(Window& window, zoda::Context<Page>& cx) { return build(window, cx.app()); }
};

// A box of 40 x 20 at (x, y) that is a tab stop of `handle`.
AnyElement stop(const char* id, const FocusHandle& handle, float x, float y) {
  auto d = zoda::div().id(id).track_focus(handle);
  d.style().position = zoda::style::Position::Absolute;
  d.style().inset.left = zoda::px(x);
  d.style().inset.top = zoda::px(y);
  d.style().size.width = zoda::px(40);
  d.style().size.height = zoda::px(20);
  return zoda::element::into_any_element(std::move(d));
}

// Takes the children by value and moves them in, in argument order. With no arguments it gives an
// empty box of full size, which the tests use as content that has nothing to focus.
template <class... E>
AnyElement full_page(E... children) {
  zoda::Div d = zoda::div();
  d.style().size.width = zoda::Length(zoda::relative(1.0f));
  d.style().size.height = zoda::Length(zoda::relative(1.0f));
  (d.children_list().emplace_back(std::move(children)), ...);
  return zoda::element::into_any_element(std::move(d));
}

// The test application is declared first and so is destroyed last: the focus handles and the
// window handle go while it still exists. Everything that reaches the window dereferences
// `handle`, so a test must call open() before in_window(), draw(), root(), key() or press().
struct RootWindow : testing::Test {
  zoda_test::TestApp t;
  std::optional<zoda::WindowHandle<ShellRoot>> handle;
  std::vector<FocusHandle> stops;

  // Three tab stops on the page unless the test builds its own.
  void open(std::function<AnyElement(Window&, App&)> build = {}) {
    // The stops are made before the window exists, because the first render already indexes them.
    // This holds for a builder passed in by a test as well, which may use stops[0] to stops[2]
    // freely.
    t.update([&](App& app) {
      dedo_rive::init(app);
      for (int i = 0; i < 3; ++i) stops.push_back(app.focus_handle().tab_stop(true));
    });
    if (!build) {
      build = [this](Window&, App&) {
        return full_page(stop("a", stops[0], 10, 10), stop("b", stops[1], 60, 10), stop("c", stops[2], 110, 10));
      };
    }
    handle = t.open_window<ShellRoot>([&](Window& window, App& app) {
      // The page gets a copy of the builder, so the local `build` may go when open() returns.
      // Things the builder captured by reference are still the test's to keep alive.
      zoda::Entity<Page> page = app.new_entity<Page>([&](zoda::Context<Page>&) { return Page{build}; });
      return app.new_entity<ShellRoot>(
          [&](ShellRoot::Context& cx) { return ShellRoot(zoda::AnyView(page), window, cx); });
    });
    // The presses below are given in absolute window coordinates that assume this 400 x 300 size
    // at scale 1. Changing it moves the middle, where dialogs sit, and the right edge, from which
    // the toasts and the frame-rate display are measured.
    window().simulate_resize({zoda::px(400), zoda::px(300)}, 1.0f);
    t.run_until_parked();
    draw();
  }
  zoda_test::TestPlatformWindow& window() { return t.platform_window(*handle); }
  template <class F>
  void in_window(F&& f) {
    // The result of the window update is dropped, so a test learns what happened only through what
    // `f` captures.
    t.update([&](App& app) {
      (void)app.update_window(*handle, [&](zoda::AnyView, Window& w, App& a) { f(w, a); });
    });
  }
  // A frame as the platform asks for it: the callbacks waiting for the next frame run (the toast
  // pile's springs ask for frames so), then the window draws what changed.
  void draw() {
    window().simulate_frame_request();
    t.run_until_parked();
  }
  // f(ShellRoot&, Window&, Context&) through ShellRoot::update, in an event-phase frame.
  template <class F>
  auto root(F f) {
    using R = decltype(f(std::declval<ShellRoot&>(), std::declval<Window&>(), std::declval<ShellRoot::Context&>()));
    // A callback that returns void is stored as std::monostate, because an optional of void cannot
    // exist. The result stays empty when no ShellRoot was reached, and an empty optional compares
    // unequal to any plain value, so an EXPECT_EQ on it fails instead of passing by chance.
    std::optional<std::conditional_t<std::is_void_v<R>, std::monostate, R>> out;
    in_window([&](Window& w, App& a) {
      // The root refuses to open or close overlays in the render phase, so the call runs in an
      // event scope. The guard has to stay alive across the update, since it holds that scope
      // open.
      auto guard = rizi_vivuz::scope::push(&w, &a, rizi_vivuz::scope::Phase::Event, std::nullopt, {}, {}, {});
      auto r = ShellRoot::update(w, a, f);
      if (r) out = std::move(*r);
    });
    return out;
  }
  // Gives nullopt when nothing in the window has the focus, which the tests compare against
  // directly.
  std::optional<zoda::FocusId> focused() {
    std::optional<zoda::FocusId> id;
    in_window([&](Window& w, App& a) {
      if (auto f = w.focused(a)) id = f->id();
    });
    return id;
  }
  void focus(const FocusHandle& h) {
    in_window([&](Window& w, App&) { w.focus(h); });
  }
  // The keystroke text must parse, as the result is dereferenced at once. Unlike press(), this
  // draws no frame, so a test that depends on the new layout calls draw() afterwards, as the one
  // that presses Escape does.
  void key(std::string_view keystroke) {
    (void)window().simulate_input(zoda::KeyDownEvent{*zoda::Keystroke::parse(keystroke)});
    t.run_until_parked();
  }
  // Down and up at the same point make one full click. The frame drawn at the end lets the next
  // press meet the layout that this one led to.
  void press(float x, float y) {
    (void)window().simulate_input(zoda::MouseDownEvent{zoda::MouseButton::Left, {zoda::px(x), zoda::px(y)}, {}, 1});
    (void)window().simulate_input(zoda::MouseUpEvent{zoda::MouseButton::Left, {zoda::px(x), zoda::px(y)}, {}, 1});
    t.run_until_parked();
    draw();
  }
  // The virtual clock moves on in toast-clock steps.
  void wait(Duration d) {
    // The time is rounded up to whole steps: a duration that is no multiple of the step overshoots
    // by less than one step, and zero does not move the clock. Parking after each step lets the
    // work due at one tick finish before the next tick comes.
    for (int64_t done = 0; done < d.nanos; done += rizi_vivuz::root::kToastClock.nanos) {
      t.advance_clock(rizi_vivuz::root::kToastClock);
      t.run_until_parked();
    }
  }
  // Frames over 1.5 s of the clock: the toast pile's springs come to rest.
  void settle() {
    // Thirty rounds of 50 ms, each with a frame, because the springs move only when frames are
    // drawn. The same time counts against toast timeouts: two calls use up at least 3 s of a timed
    // toast's life.
    for (int done = 0; done < 1500; done += 50) {
      wait(Duration::milliseconds(50));
      draw();
    }
  }
  // False means either that the toast is staying or that its key is no longer in the list. A toast
  // whose exit has finished therefore also answers false, so ask soon after the press or removal.
  bool leaving(const char* id) {
    return *root([id](ShellRoot& r, Window&, ShellRoot::Context&) {
      for (const auto& toast : r.toasts().toasts)
        if (std::string_view(toast.key) == id) return toast.status == dedo_rive::ToastTransitionStatus::Exiting;
      return false;
    });
  }
  zoda::AnyView content(std::vector<AnyElement (*)()> = {}) {
    std::optional<zoda::AnyView> v;
    t.update([&](App& app) {
      v = zoda::AnyView(app.new_entity<Page>([](zoda::Context<Page>&) {
        return Page{[](Window&, App&) { return full_page(); }};
      }));
    });
    return *v;
  }
  // A view that counts its renders in `renders` and draws what `build` gives.
  zoda::AnyView counted_content(int& renders, std::function<AnyElement()> build) {
    // The counter is held by reference and written at each render, so it must outlive the last
    // draw of the view. Tests compare it before and after some frames to tell whether the content
    // was rendered again or replayed.
    std::optional<zoda::AnyView> v;
    t.update([&](App& app) {
      v = zoda::AnyView(app.new_entity<Page>([&](zoda::Context<Page>&) {
        return Page{[&renders, build = std::move(build)](Window&, App&) {
          ++renders;
          return build();
        }};
      }));
    });
    return *v;
  }
  // Frames in which only the root changed.
  void root_frames(int count) {
    // Notifying the root alone leaves the views inside it unchanged, so a counted view should keep
    // its count through these frames.
    for (int i = 0; i < count; ++i) {
      root([](ShellRoot&, Window&, ShellRoot::Context& cx) { cx.notify(); });
      draw();
    }
  }
};

// ---- the root

TEST_F(RootWindow, TwoRootsBindTheKeysOnce) {
  // Compares the number of bindings before and after a second root is made in the same
  // application. The lower bound makes sure that there were bindings to begin with, since two
  // empty keymaps would be equal too.
  open();
  size_t bindings = 0;
  t.update([&](App& app) { bindings = app.keymap()->borrow()->bindings().size(); });
  EXPECT_GE(bindings, 4u);
  in_window([&](Window& w, App& app) {
    // This page has no builder. That is fine here, as the second root never becomes the window's
    // root view and is not drawn.
    zoda::Entity<Page> page = app.new_entity<Page>([](zoda::Context<Page>&) { return Page{}; });
    zoda::Entity<ShellRoot> second =
        app.new_entity<ShellRoot>([&](ShellRoot::Context& cx) { return ShellRoot(zoda::AnyView(page), w, cx); });
    EXPECT_EQ(app.keymap()->borrow()->bindings().size(), bindings);
  });
}

// With three stops a doubled move would show: from the first stop, one Tab must land on the second
// and not on the third.
TEST_F(RootWindow, TabWithoutATrapMovesOnceAndShiftTabBack) {
  open();
  focus(stops[0]);
  key("tab");
  EXPECT_EQ(focused(), stops[1].id());
  key("shift-tab");
  EXPECT_EQ(focused(), stops[0].id());
}

TEST_F(RootWindow, WithNothingFocusedTabTakesTheFirstStopAndShiftTabTheLast) {
  open();
  // With an empty context stack, a binding tied to a key context has nothing to match. The Tab
  // checks that follow therefore cover a different path from the one taken when a stop has the
  // focus.
  in_window([&](Window& w, App&) {
    std::vector<zoda::KeyContext> contexts = w.context_stack();
    EXPECT_TRUE(contexts.empty()) << "keys with nothing focused reach no key context";
  });
  ASSERT_EQ(focused(), std::nullopt);
  key("tab");
  EXPECT_EQ(focused(), stops[0].id());
  // The first half left the focus on a stop. Blurring and drawing puts the window back to nothing
  // focused, so that Shift-Tab starts from the same state as Tab did.
  in_window([&](Window& w, App&) { w.blur(); });
  draw();
  key("shift-tab");
  EXPECT_EQ(focused(), stops[2].id());
}

// The root's own keys with nothing focused leave every other key, and a copy with nothing
// selected, to the window's ordinary dispatch.
TEST_F(RootWindow, WithNothingFocusedOtherKeysAndAnEmptyCopyGoOn) {
  // One entry is added for each keystroke that reaches the application's listener. Exactly two
  // entries mean that neither key was swallowed and neither was delivered twice.
  std::vector<std::string> seen;
  t.update([&](App& app) {
    app.bind_keys({zoda::KeyBinding::make("ctrl-c", Elsewhere{}), zoda::KeyBinding::make("ctrl-k", Elsewhere{})});
    app.on_action<Elsewhere>([&seen](const Elsewhere&, App&) { seen.push_back("elsewhere"); });
  });
  open();
  ASSERT_EQ(focused(), std::nullopt);
  key("ctrl-c");
  key("ctrl-k");
  EXPECT_EQ(seen, (std::vector<std::string>{"elsewhere", "elsewhere"}));
  EXPECT_EQ(focused(), std::nullopt);
}

TEST_F(RootWindow, InsideADialogsTrapTabCyclesAndNeverLeaves) {
  // The dialog's page refers to these handles by reference, and they must exist before its first
  // render. They are kept apart from `stops`, so any focus that leaks out to the page shows up as
  // a different id.
  std::vector<FocusHandle> inner;
  t.update([&](App& app) {
    for (int i = 0; i < 2; ++i) inner.push_back(app.focus_handle().tab_stop(true));
  });
  open();
  zoda::AnyView dialog_content = [&] {
    std::optional<zoda::AnyView> v;
    t.update([&](App& app) {
      v = zoda::AnyView(app.new_entity<Page>([&](zoda::Context<Page>&) {
        return Page{[&](Window&, App&) {
          zoda::Div d = zoda::div();
          d.style().size.width = zoda::px(200);
          d.style().size.height = zoda::px(100);
          d.children_list().emplace_back(stop("x", inner[0], 0, 0));
          d.children_list().emplace_back(stop("y", inner[1], 50, 0));
          return zoda::element::into_any_element(std::move(d));
        }};
      }));
    });
    return *v;
  }();
  // The focus is set before the dialog opens because that is the moment at which the target to
  // return to is decided. The last check of the test relies on it.
  focus(stops[2]);
  root([&](ShellRoot& r, Window& w, ShellRoot::Context& cx) { r.open_dialog_with(dialog_content, true, true, w, cx); });
  draw();
  // Starting on the last of the two stops makes the first Tab wrap around at once: inner[1] to
  // inner[0], then on to inner[1]. Shift-Tab then goes back to inner[0] and wraps to inner[1], so
  // both ends of the trap are crossed.
  focus(inner[1]);
  key("tab");
  EXPECT_EQ(focused(), inner[0].id());
  key("tab");
  EXPECT_EQ(focused(), inner[1].id());
  key("shift-tab");
  EXPECT_EQ(focused(), inner[0].id());
  key("shift-tab");
  EXPECT_EQ(focused(), inner[1].id());
  // Closing gives the focus back to what had it before the dialog.
  EXPECT_EQ(root([](ShellRoot& r, Window& w, ShellRoot::Context& cx) { return r.close_dialog(w, cx); }), true);
  EXPECT_EQ(focused(), stops[2].id());
}

TEST_F(RootWindow, ABackgroundPressBlursUnlessPreventedOrTrapped) {
  // Shared between the test and the mouse handler, so the test can switch the handler's behaviour
  // between presses without building the page again.
  zoda::Rc<bool> prevent = zoda::make_rc<bool>(false);
  open([&](Window&, App&) {
    auto inner = zoda::div().id("inner").on_mouse_down(zoda::MouseButton::Left,
                                                         [prevent](const zoda::MouseDownEvent&, Window& w, App&) {
                                                           if (*prevent) w.prevent_default();
                                                         });
    inner.style().position = zoda::style::Position::Absolute;
    inner.style().inset.left = zoda::px(200);
    inner.style().inset.top = zoda::px(200);
    inner.style().size.width = zoda::px(50);
    inner.style().size.height = zoda::px(50);
    return full_page(stop("a", stops[0], 10, 10), zoda::element::into_any_element(std::move(inner)));
  });
  focus(stops[0]);
  *prevent = true;
  // The inner box covers 200 to 250 on both axes, so this press lands inside it and its handler
  // runs.
  press(220, 220);
  EXPECT_EQ(focused(), stops[0].id());  // the inner element marked the press handled
  *prevent = false;
  // This point is outside both the stop (10 to 50 by 10 to 30) and the inner box, so only the
  // page's background receives the press.
  press(300, 100);
  EXPECT_EQ(focused(), std::nullopt);
  // Under an open dialog the trap keeps the focus.
  zoda::AnyView shown = content();
  // The last flag is false here, where the backdrop test passes true, so the press below leaves
  // the dialog open. The check is then about the trap holding the focus, not about focus being
  // restored by a close.
  root([&](ShellRoot& r, Window& w, ShellRoot::Context& cx) { r.open_dialog_with(shown, true, false, w, cx); });
  draw();
  ASSERT_TRUE(focused());
  const auto in_dialog = focused();
  // Near the bottom left corner, well away from the dialog in the middle, so the press lands on
  // the area around it.
  press(5, 290);
  EXPECT_EQ(focused(), in_dialog);
}

TEST_F(RootWindow, CopyWithNothingSelectedLetsTheKeyGoOnAndCtrlCBelongsToTerminals) {
  // Created before open(), because the page's builder dereferences it in the first render.
  std::optional<FocusHandle> terminal;
  t.update([&](App& app) { terminal = app.focus_handle().tab_stop(true); });
  zoda::Rc<int> terminal_keys = zoda::make_rc<int>(0);
  open([&](Window&, App&) {
    auto term = zoda::div().id("terminal").track_focus(*terminal).on_key_down(
        [terminal_keys](const zoda::KeyDownEvent&, Window&, App&) { ++*terminal_keys; });
    // The key context sets this element apart from the rest of the page: with the focus here
    // ctrl-c is no longer Copy and goes to the element's own key handler.
    term.interactivity().key_context = zoda::KeyContext::try_from("Terminal");
    term.style().size.width = zoda::px(100);
    term.style().size.height = zoda::px(100);
    return full_page(stop("a", stops[0], 10, 150), zoda::element::into_any_element(std::move(term)));
  });
  int copies = 0;
  // This listener sits behind the root, at application level. It counts a Copy only if the root,
  // having nothing to copy, lets the action travel on, so each increment stands for one key that
  // was passed along.
  t.update([&](App& app) {
    app.on_action<rizi_vivuz::root::Copy>([&](const rizi_vivuz::root::Copy&, App&) { ++copies; });
  });
  focus(stops[0]);
  key("ctrl-shift-c");
  EXPECT_EQ(copies, 1);  // nothing was selected: the root let it reach the next listener
  key("ctrl-c");
  EXPECT_EQ(copies, 2);
  focus(*terminal);
  key("ctrl-c");
  EXPECT_EQ(copies, 2);  // a terminal program always receives its Ctrl-C
  EXPECT_GE(*terminal_keys, 1);
}

TEST_F(RootWindow, FitContentNotifiesOnlyOnChange) {
  open();
  int notes = 0;
  // Kept until the end of the test so that the observer is still registered when the last
  // notification is counted.
  std::optional<zoda::Subscription> s;
  t.update([&](App& app) {
    std::optional<zoda::Entity<ShellRoot>> entity;
    (void)app.update_window(*handle, [&](zoda::AnyView root, Window&, App&) { entity = root.downcast<ShellRoot>(); });
    s = app.observe(*entity, [&](zoda::Entity<ShellRoot>, App&) { ++notes; });
  });
  root([](ShellRoot& r, Window&, ShellRoot::Context& cx) { r.set_fit_content(true, cx); });
  // Sets the value it already has, so it must stay silent. Over the calls true, true, false the
  // count goes 1, 1, 2.
  root([](ShellRoot& r, Window&, ShellRoot::Context& cx) { r.set_fit_content(true, cx); });
  EXPECT_EQ(notes, 1);
  draw();  // the fitted layout draws
  root([](ShellRoot& r, Window&, ShellRoot::Context& cx) { r.set_fit_content(false, cx); });
  EXPECT_EQ(notes, 2);
}

TEST_F(RootWindow, TheFrameRateDisplayIsRefusedInRenderAndShownFromAnEvent) {
  open();
  shell_test::LogLines log("warn");
  // Uses in_window() with its own scope because root() would push an event scope, in which the
  // display is allowed.
  in_window([&](Window& w, App& a) {
    auto guard = rizi_vivuz::scope::push(&w, &a, rizi_vivuz::scope::Phase::Render, std::nullopt, {}, {}, {});
    ShellRoot::update(w, a, [](ShellRoot& r, Window&, ShellRoot::Context& cx) { r.show_fps_monitor({}, cx); });
    // The refusal must leave no trace: reading the state in the same render scope still works and
    // finds no display.
    EXPECT_EQ(ShellRoot::update(w, a, [](ShellRoot& r, Window&, ShellRoot::Context&) { return r.fps_hud().has_value(); }),
              false);
  });
  EXPECT_TRUE(log.contains("`show_fps_monitor` is not allowed during the `render` phase; overlays may only be opened or "
                      "closed while handling an event or a task"));
  // Hiding answers whether there was a display to hide. It is false here because the refused call
  // created none, and true at the end of the test, after the display was shown.
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context& cx) { return r.hide_fps_monitor(cx); }), false);
  root([](ShellRoot& r, Window&, ShellRoot::Context& cx) {
    r.show_fps_monitor({std::nullopt, vave_vav::Anchor::BottomLeft}, cx);
  });
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context&) { return r.fps_hud()->anchor; }),
            vave_vav::Anchor::BottomLeft);
  draw();
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context& cx) { return r.hide_fps_monitor(cx); }), true);
}

TEST(ShellRootTooltip, FirstShowsRiseRowsSlideOtherRowsStandStill) {
  using rizi_vivuz::root::tooltip_motion;
  using rizi_vivuz::root::TooltipMotion;
  // All rectangles are 20 px high, so comparing their tops or their centres gives the same
  // distance between rows.
  auto rect = [](float x, float y, float w) {
    return zoda::Bounds<zoda::Pixels>{{zoda::px(x), zoda::px(y)}, {zoda::px(w), zoda::px(20)}};
  };
  EXPECT_EQ(tooltip_motion(std::nullopt, rect(0, 0, 40)).kind, TooltipMotion::Enter);
  // The tops differ by 4 px, which counts as the same row. The slide runs between horizontal
  // centres: the old one is 0 + 40 / 2 = 20 and the new one 100 + 60 / 2 = 130, so the tooltip
  // starts 110 px to the left of its place.
  const auto along = tooltip_motion(rect(0, 100, 40), rect(100, 104, 60));
  EXPECT_EQ(along.kind, TooltipMotion::Slide);
  EXPECT_FLOAT_EQ(along.slide_from, -(130.0f - 20.0f));
  // Pins the limit between rows. Tops of 100 and 110 are 10 px apart and count as different rows,
  // while 100 and 90.5 are 9.5 px apart and still count as one. The distance works in both
  // directions, up as well as down.
  EXPECT_EQ(tooltip_motion(rect(0, 100, 40), rect(0, 110, 40)).kind, TooltipMotion::Still);
  EXPECT_EQ(tooltip_motion(rect(0, 100, 40), rect(0, 90.5f, 40)).kind, TooltipMotion::Slide);
}

TEST_F(RootWindow, TheTooltipOverlayIsFoundThroughTheWindow) {
  open();
  in_window([](Window& w, App& a) { EXPECT_TRUE(ShellRoot::tooltip_overlay(w, a)); });
}

// A window whose root is not a shell root: the root operations give none.
TEST(ShellRootLookup, AnotherRootViewAnswersNone) {
  zoda_test::TestApp t;
  auto h = t.open_window<Page>([](Window&, App& app) {
    return app.new_entity<Page>([](zoda::Context<Page>&) { return Page{[](Window&, App&) { return full_page(); }}; });
  });
  t.update([&](App& app) {
    (void)app.update_window(h, [](zoda::AnyView, Window& w, App& a) {
      // What is checked is the optional, not the size in it: an optional holding 0 would still be
      // true. It is empty because the callback was not run at all.
      EXPECT_FALSE(ShellRoot::update(w, a, [](ShellRoot& r, Window&, ShellRoot::Context&) { return r.dialogs().size(); }));
      EXPECT_FALSE(ShellRoot::tooltip_overlay(w, a));
    });
  });
}

// What a test view stands in for: a script view of an application generation, drawn as nothing.
AnyElement draw_nothing(const zoda::AnyView&, Window&, App&) { return full_page(); }

TEST_F(RootWindow, DroppingARootRetiresItsApplicationsGeneration) {
  open();
  // The test keeps its own reference, so `live` can still be read after the root is gone.
  auto generation = zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>();
  in_window([&](Window& w, App& app) {
    zoda::Entity<rizi_vivuz::view::ScriptView> script = app.new_entity<rizi_vivuz::view::ScriptView>(
        [&](zoda::Context<rizi_vivuz::view::ScriptView>&) {
          rizi_vivuz::view::ScriptView v;
          v.application_generation = generation;
          return v;
        });
    // The view is paired with a draw function that ignores the script view, so the test needs no
    // script to render.
    zoda::AnyView view(script.any(), &draw_nothing);
    {
      // Held in an inner block so that the only handle to this root is dropped at the closing
      // brace. The release may be handled later than that, which is why `live` is read again only
      // after the application has parked.
      std::optional<zoda::Entity<ShellRoot>> mounted = app.new_entity<ShellRoot>([&](ShellRoot::Context& cx) {
        return ShellRoot::with_application(view, "/apps/demo", "main.js",
                                           zoda::make_rc<rizi_vivuz::policy::Policy>(), w, cx);
      });
      const ShellRoot& r = mounted->read(app);
      ASSERT_TRUE(r.application());
      EXPECT_EQ(r.application()->entry, "main.js");
      EXPECT_EQ(r.application()->root, "/apps/demo");
      EXPECT_TRUE(ptr_eq(r.generation(), generation));
      EXPECT_TRUE(generation->live);
    }
  });
  t.run_until_parked();
  EXPECT_FALSE(generation->live);
}

// ---- dialogs and the sheet

TEST_F(RootWindow, DialogsRefusedInRenderAndThreeNestedCloseAllToTheFirstFocus) {
  open();
  focus(stops[1]);
  {
    shell_test::LogLines log("warn");
    zoda::AnyView refused = content();
    // Pushes a render scope by hand, since root() would allow these calls. A refused
    // close_all_dialogs() answers 0, the same as when there is nothing to close, so the log lines
    // are what tell the two apart.
    in_window([&](Window& w, App& a) {
      auto guard = rizi_vivuz::scope::push(&w, &a, rizi_vivuz::scope::Phase::Render, std::nullopt, {}, {}, {});
      ShellRoot::update(w, a, [&](ShellRoot& r, Window& win, ShellRoot::Context& cx) {
        r.open_dialog_with(refused, true, true, win, cx);
        EXPECT_EQ(r.dialogs().size(), 0u);  // a query answers normally in render
        EXPECT_EQ(r.close_all_dialogs(win, cx), 0u);
      });
    });
    EXPECT_TRUE(log.contains("`open_dialog` is not allowed during the `render` phase"));
    EXPECT_TRUE(log.contains("`close_all_dialogs` is not allowed during the `render` phase"));
  }
  for (int i = 0; i < 3; ++i) {
    zoda::AnyView shown = content();
    // Each dialog is drawn before the next one opens, so the second and third open while a dialog
    // is already showing. Closing them all must still lead back to the page's stop, not to the
    // focus of a dialog in between.
    root([&](ShellRoot& r, Window& w, ShellRoot::Context& cx) { r.open_dialog_with(shown, true, true, w, cx); });
    draw();
  }
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context&) { return r.dialogs().size(); }), 3u);
  // Escape reaches the topmost only.
  key("escape");
  draw();
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context&) { return r.dialogs().size(); }), 2u);
  // Answers how many were closed: three were opened and Escape took one, which leaves two. With
  // none left, close_dialog() below answers false.
  EXPECT_EQ(root([](ShellRoot& r, Window& w, ShellRoot::Context& cx) { return r.close_all_dialogs(w, cx); }), 2u);
  EXPECT_EQ(focused(), stops[1].id());
  EXPECT_EQ(root([](ShellRoot& r, Window& w, ShellRoot::Context& cx) { return r.close_dialog(w, cx); }), false);
}

// Only the topmost dialog darkens the window and closes on a press there; a press on its card
// does not. The one below then becomes the topmost, with the backdrop, and closes the same way.
TEST_F(RootWindow, ABackdropPressClosesTheTopmostDialogOnly) {
  open();
  int renders = 0;
  for (int i = 0; i < 2; ++i) {
    const zoda::AnyView shown = counted_content(renders, [] {
      zoda::Div card = zoda::div();
      // A card smaller than the window leaves backdrop around it. At 100 x 50 in the middle of 400
      // x 300 it covers about 150 to 250 across and 125 to 175 down, so (200, 150) hits it and
      // (10, 290) misses it.
      card.style().size.width = zoda::px(100);
      card.style().size.height = zoda::px(50);
      return zoda::element::into_any_element(std::move(card));
    });
    root([&](ShellRoot& r, Window& w, ShellRoot::Context& cx) { r.open_dialog_with(shown, true, true, w, cx); });
    draw();
  }
  // The presses are made after frames in which only the root changed, so the areas that receive
  // them must also work when the dialogs are replayed and not rendered anew.
  root_frames(2);
  auto open_dialogs = [&] {
    return root([](ShellRoot& r, Window&, ShellRoot::Context&) { return r.dialogs().size(); });
  };
  press(200, 150);  // the card, in the middle of the window
  EXPECT_EQ(open_dialogs(), 2u);
  press(10, 290);
  EXPECT_EQ(open_dialogs(), 1u);
  root_frames(2);
  // The same point as before. The dialog that was underneath ignored the first press there and has
  // to take this one, now that it is the topmost.
  press(10, 290);
  EXPECT_EQ(open_dialogs(), 0u);
}

TEST_F(RootWindow, ASheetReplacementKeepsTheFirstFocusBackTarget) {
  open();
  focus(stops[0]);
  zoda::AnyView first = content(), second = content();
  root([&](ShellRoot& r, Window& w, ShellRoot::Context& cx) {
    r.open_sheet(rizi_vivuz::root::SheetPlacement::Left, first, w, cx);
  });
  draw();
  // Makes sure that the sheet really took the focus. Otherwise the final check would pass without
  // anything having been restored.
  EXPECT_NE(focused(), stops[0].id());
  // At this moment the focus is inside the first sheet. If the replacement took the current focus
  // as its return target, closing it would lead to a sheet that is gone, so the target of the
  // first opening has to be carried over.
  root([&](ShellRoot& r, Window& w, ShellRoot::Context& cx) {
    r.open_sheet(rizi_vivuz::root::SheetPlacement::Bottom, second, w, cx);
  });
  draw();
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context&) { return r.sheet()->placement; }),
            rizi_vivuz::root::SheetPlacement::Bottom);
  EXPECT_EQ(root([](ShellRoot& r, Window& w, ShellRoot::Context& cx) { return r.close_sheet(w, cx); }), true);
  EXPECT_EQ(focused(), stops[0].id());
  EXPECT_EQ(root([](ShellRoot& r, Window& w, ShellRoot::Context& cx) { return r.close_sheet(w, cx); }), false);
}

// A sheet whose content does not change is replayed in the root's frames, and its trap holds
// Tab in those frames too.
TEST_F(RootWindow, AnUnchangedSheetIsReplayedAndKeepsItsTrap) {
  std::vector<FocusHandle> inner;
  t.update([&](App& app) {
    for (int i = 0; i < 2; ++i) inner.push_back(app.focus_handle().tab_stop(true));
  });
  open();
  int renders = 0;
  const zoda::AnyView sheet_content =
      counted_content(renders, [&] { return full_page(stop("x", inner[0], 0, 0), stop("y", inner[1], 50, 0)); });
  root([&](ShellRoot& r, Window& w, ShellRoot::Context& cx) {
    r.open_sheet(rizi_vivuz::root::SheetPlacement::Right, sheet_content, w, cx);
  });
  draw();
  // Opening may take more than one render, so the number reached is noted as the baseline and no
  // exact count is expected.
  const int opened = renders;
  EXPECT_GE(opened, 1);
  root_frames(3);
  EXPECT_EQ(renders, opened);
  // Starts on the last stop, so that Tab wraps to inner[0] and Shift-Tab wraps back to inner[1].
  // Without the trap the first Tab could move on to the page's own stops.
  focus(inner[1]);
  key("tab");
  EXPECT_EQ(focused(), inner[0].id());
  key("shift-tab");
  EXPECT_EQ(focused(), inner[1].id());
}

// ---- toasts

std::vector<std::string> visible_ids(const ShellRoot& r) {
  // The keys are copied into strings because the toasts are pointed to, not owned. The result can
  // then leave the root's update and be compared after the list has changed. The order is oldest
  // first.
  std::vector<std::string> ids;
  for (const auto* t : r.visible_toasts()) ids.emplace_back(std::string_view(t->key));
  return ids;
}

TEST_F(RootWindow, GeneratedIdsAndARepeatedIdReplaces) {
  open();
  // The first two toasts get shell-toast-1 and shell-toast-2. Reusing shell-toast-1 drops the
  // toast that had it and adds the new one as the newest, so it ends up after "x" and does not
  // keep its old place.
  root([](ShellRoot& r, Window& w, ShellRoot::Context& cx) {
    r.push_toast(ToastRequest{"one"}, w, cx);
    r.push_toast(ToastRequest{"two"}, w, cx);
    r.push_toast(ToastRequest{"mine"}.with_id("x"), w, cx);
    r.push_toast(ToastRequest{"again"}.with_id("shell-toast-1"), w, cx);
  });
  auto ids = root([](ShellRoot& r, Window&, ShellRoot::Context&) { return visible_ids(r); });
  EXPECT_EQ(*ids, (std::vector<std::string>{"shell-toast-2", "x", "shell-toast-1"}));
}

TEST_F(RootWindow, FiveToastsShowTheNewestThreeWhileARemovedOneLeaves) {
  open();
  root([](ShellRoot& r, Window& w, ShellRoot::Context& cx) {
    for (int i = 0; i < 5; ++i) r.push_toast(ToastRequest{"t"}, w, cx);
  });
  wait(Duration::milliseconds(400));
  auto ids = [&] { return *root([](ShellRoot& r, Window&, ShellRoot::Context&) { return visible_ids(r); }); };
  EXPECT_EQ(ids(), (std::vector<std::string>{"shell-toast-3", "shell-toast-4", "shell-toast-5"}));
  // The removed toast stays listed while it leaves but no longer counts towards the three. The
  // newest three that stay are 2, 3 and 5, so toast 2 comes back into view and four ids are shown
  // until the exit is over.
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context& cx) { return r.remove_toast("shell-toast-4", cx); }), true);
  EXPECT_EQ(ids(), (std::vector<std::string>{"shell-toast-2", "shell-toast-3", "shell-toast-4", "shell-toast-5"}));
  // A second removal of a leaving toast answers false and does not restart its exit.
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context& cx) { return r.remove_toast("shell-toast-4", cx); }), false);
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context& cx) { return r.remove_toast("nope", cx); }), false);
  // Long enough for the exit to end: toast 4 drops out and the three that stay remain.
  wait(Duration::milliseconds(200));
  EXPECT_EQ(ids(), (std::vector<std::string>{"shell-toast-2", "shell-toast-3", "shell-toast-5"}));
  draw();
}

// A press on the pile's front card removes the newest toast shown and none behind it, wherever on
// the card it lands.
TEST_F(RootWindow, APressOnTheFrontCardRemovesTheNewestToastShown) {
  open();
  root([](ShellRoot& r, Window& w, ShellRoot::Context& cx) { r.push_toast(ToastRequest{"first"}.with_id("a"), w, cx); });
  // The pile comes to rest after each push, so the cards are at their final places when the press
  // is made and "b" lies in front of "a".
  settle();
  root([](ShellRoot& r, Window& w, ShellRoot::Context& cx) { r.push_toast(ToastRequest{"second"}.with_id("b"), w, cx); });
  settle();
  // The stack is 320 px wide, 16 px from the window's top and right edges; the press lands on the
  // front card's padding, above its text.
  const float x = 400 - 16 - 160, y = 16 + 8;
  press(x, y);
  EXPECT_TRUE(leaving("b"));
  EXPECT_FALSE(leaving("a"));
}

// After a press closes the front toast and focus moves into the stack and out again, a second
// press on the card that came to the front closes that one.
TEST_F(RootWindow, ASecondPressAfterFocusMovedClosesTheNextToast) {
  open();
  for (const char* id : {"a", "b", "c"}) {
    root([id](ShellRoot& r, Window& w, ShellRoot::Context& cx) {
      ToastRequest stays{"toast"};
      // The test settles six times, which is at least 9 s on the virtual clock. A timed toast
      // would leave by itself in that time and look as if a press had closed it.
      stays.timeout.reset();
      r.push_toast(std::move(stays).with_id(id), w, cx);
    });
    settle();
  }
  const float x = 400 - 16 - 160, y = 16 + 8;
  press(x, y);
  EXPECT_TRUE(leaving("c"));
  // Lets "c" finish its exit and "b" move to the front, so that the second press at the same point
  // meets a different card.
  settle();
  // Focus goes into the stack and then on to the page.
  root([](ShellRoot& r, Window& w, ShellRoot::Context&) { w.focus(r.focus_handle()); });
  settle();
  focus(stops[1]);
  settle();
  press(x, y);
  EXPECT_TRUE(leaving("b"));
  EXPECT_FALSE(leaving("a"));
}

// A dialog, a toast and the frame-rate display are drawn together above the page as one view:
// root frames that change none of them replay it, and each keeps its place in the window.
TEST_F(RootWindow, OverlaysReplayedTogetherKeepTheirPlaces) {
  open();
  int renders = 0;
  const zoda::AnyView dialog = counted_content(renders, [] { return full_page(); });
  root([&](ShellRoot& r, Window& w, ShellRoot::Context& cx) {
    ToastRequest stays{"stays"};
    stays.timeout.reset();
    r.push_toast(std::move(stays).with_id("a"), w, cx);
    r.open_dialog_with(dialog, true, true, w, cx);
    r.show_fps_monitor({}, cx);
  });
  settle();
  // Taken after everything has settled, because the springs of the toast pile ask for frames of
  // their own while it opens.
  const int opened = renders;
  EXPECT_GE(opened, 1);
  root_frames(3);
  EXPECT_EQ(renders, opened);
  auto compact = [&] {
    bool is = false;
    // A press on the display switches it to its compact form, so this flag shows whether the press
    // arrived there.
    in_window([&](Window& w, App& a) { is = vave_vav::fps_monitor(a, w).read(a).compact; });
    return is;
  };
  // The display: 172 px wide, 12 px from the window's top-right corner, over the toast.
  press(400 - 12 - 160, 20);
  // The press was at x = 400 - 12 - 160 = 228. The display spans 216 to 388 and the toast 64 to
  // 384, so both lie under that point, and the display on top has to be the one that takes it.
  EXPECT_TRUE(compact());
  // The toast's card: 320 px wide, 16 px from the top and right edges, left of the display.
  press(100, 40);
  EXPECT_TRUE(leaving("a"));
  // This dialog was opened so that a backdrop press would close it. That it is still open shows
  // that neither press went through the overlays above to the backdrop.
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context&) { return r.dialogs().size(); }), 1u);
}

TEST_F(RootWindow, AToastHoldsWhileTheStackIsHoveredAndOneWithoutTimeoutStays) {
  open();
  root([](ShellRoot& r, Window& w, ShellRoot::Context& cx) {
    r.push_toast(ToastRequest{"timed"}.with_id("timed"), w, cx);
    ToastRequest stays{"stays"};
    stays.timeout.reset();
    r.push_toast(std::move(stays).with_id("stays"), w, cx);
  });
  wait(Duration::milliseconds(400));
  // The hover flag is set directly, so the test does not depend on where the stack lies or on
  // mouse movement.
  root([](ShellRoot& r, Window&, ShellRoot::Context&) { *r.toast_stack().hovered = true; });
  // Longer than the toast needs: once the hover ends it is gone within 5.2 s, so without the hold
  // it would have run out during these 6 s.
  wait(Duration::seconds(6));
  auto count = [&] { return *root([](ShellRoot& r, Window&, ShellRoot::Context&) { return r.toasts().toasts.size(); }); };
  EXPECT_EQ(count(), 2u);
  root([](ShellRoot& r, Window&, ShellRoot::Context&) { *r.toast_stack().hovered = false; });
  wait(Duration::milliseconds(5200));
  auto ids = *root([](ShellRoot& r, Window&, ShellRoot::Context&) { return visible_ids(r); });
  EXPECT_EQ(ids, std::vector<std::string>{"stays"});
  // Clearing works even in render.
  in_window([&](Window& w, App& a) {
    auto guard = rizi_vivuz::scope::push(&w, &a, rizi_vivuz::scope::Phase::Render, std::nullopt, {}, {}, {});
    ShellRoot::update(w, a, [](ShellRoot& r, Window&, ShellRoot::Context& cx) { r.clear_toasts(cx); });
  });
  // Clearing starts the exits and does not empty the list at once, so the count reaches zero only
  // after the exits have had time to end.
  wait(Duration::milliseconds(250));
  EXPECT_EQ(count(), 0u);
}

TEST_F(RootWindow, TwoFailedReloadsShowOneToastAndAGoodOneRemovesIt) {
  open();
  // An empty optional reports a reload that worked, and a string reports a failure with its
  // message.
  auto report = [&](std::optional<std::string> failure) {
    root([&](ShellRoot& r, Window& w, ShellRoot::Context& cx) { r.report_reload(failure, w, cx); });
  };
  report("first");
  report("second");
  // Both failures use the same key, so the second replaces the first, and the description checked
  // below is that of the latest failure.
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context&) { return r.toasts().toasts.size(); }), 1u);
  root([](ShellRoot& r, Window&, ShellRoot::Context&) {
    const auto& toast = r.toasts().toasts.front();
    EXPECT_EQ(std::string_view(toast.key), "shell-reload");
    EXPECT_EQ(std::string_view(toast.request.title), "Reload failed");
    EXPECT_EQ(toast.request.description, "second");
    EXPECT_EQ(toast.request.level, 3);
    EXPECT_FALSE(toast.remaining);  // stays until removed
  });
  draw();
  report(std::nullopt);
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context&) {
              return r.toasts().toasts.front().status == dedo_rive::ToastTransitionStatus::Exiting;
            }),
            true);
  // The good reload only starts the toast's exit, as the status just checked shows. It leaves the
  // list when the exit is over.
  wait(Duration::milliseconds(250));
  EXPECT_EQ(root([](ShellRoot& r, Window&, ShellRoot::Context&) { return r.toasts().toasts.size(); }), 0u);
}

}  // namespace shell_root_test

namespace shell_root_test {

// Evaluates a script expression with the given window current and returns the outcome as text.
// With no phase, no call scope is pushed, which is how the tests make a call outside any live host
// call.
std::string ask_root(zoda_test::TestApp& t, const zoda::AnyWindowHandle& handle,
                     rizi_vivuz::engine::quickjs::ShellRuntime& rt, const char* expr,
                     std::optional<rizi_vivuz::scope::Phase> phase) {
  std::string out;
  // A thrown script error becomes the text "name: message", so errors and answers come back the
  // same way. The expression is turned into a JSON string here and the evaluation encodes it as
  // JSON once more, which is why the expected values are quoted twice, as in "[true,false,true]"
  // with its outer quotes.
  std::string source = std::string("try { JSON.stringify(") + expr + ") } catch (e) { `${e.name}: ${e.message}` }";
  t.update([&](App& app) {
    (void)app.update_window(handle, [&](zoda::AnyView, Window& w, App& a) {
      // Declared outside the `if` so that the scope, when there is one, lasts until the evaluation
      // has finished.
      std::optional<rizi_vivuz::scope::CallScopeGuard> frame;
      if (phase) frame.emplace(rizi_vivuz::scope::push(&w, &a, *phase, std::nullopt, {}, {}, {}));
      auto r = shell_test::eval_json(rt, source);
      out = r ? *r : r.error();
    });
  });
  return out;
}

TEST_F(RootWindow, TheThreeRootQueriesAnswerInEveryPhase) {
  open();
  zoda::Rc<rizi_vivuz::engine::quickjs::ShellRuntime> rt = shell_test::isolated_runtime();
  const char* all = "[__has_active_dialog(), __has_active_sheet(), __fps_monitor_visible()]";
  EXPECT_EQ(ask_root(t, *handle, *rt, all, rizi_vivuz::scope::Phase::Render), R"("[false,false,false]")");
  zoda::AnyView shown = content();
  // Opened through root(), in an event scope, since the render phase would refuse both. With a
  // dialog and the display but no sheet, the three answers must be true, false, true in each phase
  // of the loop.
  root([&](ShellRoot& r, Window& w, ShellRoot::Context& cx) {
    r.open_dialog_with(shown, true, true, w, cx);
    r.show_fps_monitor({}, cx);
  });
  for (auto phase : {rizi_vivuz::scope::Phase::Render, rizi_vivuz::scope::Phase::Layout, rizi_vivuz::scope::Phase::Event})
    EXPECT_EQ(ask_root(t, *handle, *rt, all, phase), R"("[true,false,true]")");
  EXPECT_EQ(ask_root(t, *handle, *rt, "__has_active_sheet()", std::nullopt),
            R"("TypeError: window.has_active_sheet() needs a live host call; call it from init(), an event handler or a task")");
  rt = {};
}

TEST(ShellRootLookup, TheRootQueriesRefuseAnotherFirstView) {
  zoda_test::TestApp t;
  auto h = t.open_window<Page>([](Window&, App& app) {
    return app.new_entity<Page>([](zoda::Context<Page>&) { return Page{[](Window&, App&) { return full_page(); }}; });
  });
  zoda::Rc<rizi_vivuz::engine::quickjs::ShellRuntime> rt = shell_test::isolated_runtime();
  // The event scope is live here, so this is a different refusal from the one without a phase: the
  // call reaches the window and finds that its first view is a Page.
  EXPECT_EQ(ask_root(t, h, *rt, "__fps_monitor_visible()", rizi_vivuz::scope::Phase::Event),
            R"("TypeError: fps_monitor_visible() needs a ShellRoot as the window's first view; this window was opened )"
            R"(with another view")");
}

}  // namespace shell_root_test
