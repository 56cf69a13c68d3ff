// The window's key path on the headless platform: modifier taps, multi-keystroke bindings and
// their time-out, replays, key listeners, actions with the App's listeners, interceptors and
// observers, deferred action dispatch and the focused element's text input.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/zoda/window/window_test_support.h"
#include "zoda/keymap/action.h"
#include "zoda/element/any_element.h"
#include "zoda/keymap/keymap.h"
#include "zoda/style/style.h"
#include "zoda/window/input/dispatch.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/input/input_handler.h"

namespace zoda_key_input_test {

// The full names appear in the observed entries, such as "observed f -> keys_test::First", while
// the listeners log just "First" or "Second".
ZODA_UNIT_ACTION(First, "keys_test::First");
ZODA_UNIT_ACTION(Second, "keys_test::Second");

namespace {

using zoda::AnyElement;
using zoda::AnyRef;
using zoda::AnyView;
using zoda::App;
using zoda::Context;
using zoda::DispatchPhase;
using zoda::FocusHandle;
using zoda::KeyBinding;
using zoda::Keystroke;
using zoda::Window;
using zoda::element::NoState;

using KeyLog = std::vector<std::string>;

const char* phase_of(DispatchPhase phase) { return phase == DispatchPhase::Capture ? "capture" : "bubble"; }

// What the listeners of a page do besides logging: entries are "<node> <what> <phase>" and make
// that listener stop propagation, or ("go on") let an action continue past a bubble listener.
struct Script {
  KeyLog log;
  std::set<std::string> stops;
  std::set<std::string> go_on;

  // The entry is logged before the sets are consulted, so a listener that stops propagation is
  // still the last one in the log. The sets match the entry's full text, key included: "pane down
  // capture x" does not stop `y`.
  void saw(App& app, const std::string& entry) {
    log.push_back(entry);
    if (stops.contains(entry)) app.stop_propagation();
    if (go_on.contains(entry)) app.propagate();
  }
};

// A text field behind a focused node: it records what is typed into it.
struct Sink {
  std::string text;
  // Passed on by accepts_text_input; a test turns it off to get a focused element that takes no
  // text.
  bool accepts = true;
  // Returns all the text whatever range is asked for, which is enough for a field that merely
  // grows.
  std::optional<std::string> text_for_range(zoda::Utf16Range, std::optional<zoda::Utf16Range>&, Window&, Context<Sink>&) {
    return text;
  }
  std::optional<zoda::SelectedRangeUtf16> selected_text_range(bool, Window&, Context<Sink>&) { return std::nullopt; }
  std::optional<zoda::Utf16Range> marked_text_range(Window&, Context<Sink>&) { return std::nullopt; }
  void unmark_text(Window&, Context<Sink>&) {}
  // Appends and ignores the range, so the text shows what arrived and in which order.
  void replace_text_in_range(std::optional<zoda::Utf16Range>, std::string_view typed, Window&, Context<Sink>&) {
    text += typed;
  }
  void replace_and_mark_text_in_range(std::optional<zoda::Utf16Range>, std::string_view, std::optional<zoda::Utf16Range>,
                                      Window&, Context<Sink>&) {}
  std::optional<zoda::Bounds<zoda::Pixels>> bounds_for_range(zoda::Utf16Range, zoda::Bounds<zoda::Pixels>, Window&,
                                                             Context<Sink>&) {
    return std::nullopt;
  }
  std::optional<size_t> character_index_for_point(zoda::Point<zoda::Pixels>, Window&, Context<Sink>&) {
    return std::nullopt;
  }
  bool accepts_text_input(Window&, Context<Sink>&) { return accepts; }
};

// One element of a page: a dispatch node with an optional focus handle and key context, its
// key, modifier and action listeners logging into the script, and children inside.
struct KeyNode : zoda::element::ElementDefaults {
  using RequestLayoutState = NoState;
  using PrepaintState = NoState;

  std::string name;
  // Borrowed from the fixture, which owns the script; elements and their listeners merely write
  // through it.
  Script* script = nullptr;
  std::optional<FocusHandle> focus;
  std::optional<std::string> context;
  // Has an effect only together with `focus`, because the input handler is registered for a focus
  // handle.
  std::optional<zoda::Entity<Sink>> sink;
  std::vector<AnyElement> children;

  std::pair<zoda::layout_engine::LayoutId, NoState> request_layout(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                                    Window& w, App& a) {
    // The children are laid out first, since this element's own layout request needs their ids.
    std::vector<zoda::layout_engine::LayoutId> ids;
    for (AnyElement& child : children) ids.push_back(child.request_layout(w, a));
    return {w.request_layout(zoda::style::Style{}, ids, a), NoState{}};
  }
  NoState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels>, NoState&,
                   Window& w, App& a) {
    // Neither call names a node, so both are made while this element itself is being prepainted,
    // before its children take their turn. This ties the focus handle and the key context to this
    // element's place on the dispatch path.
    if (focus) w.set_focus_handle(*focus);
    if (context) w.next_frame_dispatch_tree().set_key_context(zoda::KeyContext::try_from(*context));
    for (AnyElement& child : children) (void)child.prepaint(w, a);
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels> bounds, NoState&,
             NoState&, Window& w, App& a) {
    // The listeners run after paint has returned, so they capture the script pointer and a copy of
    // the name rather than the element.
    Script* s = script;
    std::string n = name;
    // One listener serves both phases and tells them apart in its entry, as in "root down capture
    // x". With an empty key the entry ends after the phase, without a trailing space.
    w.on_key_event<zoda::KeyDownEvent>([s, n](const zoda::KeyDownEvent& e, DispatchPhase phase, Window&, App& app) {
      s->saw(app, n + " down " + phase_of(phase) + (e.keystroke.key.empty() ? "" : " " + e.keystroke.key));
    });
    // The key is left out of key-up entries, so they read "root up capture" whichever key was
    // released.
    w.on_key_event<zoda::KeyUpEvent>([s, n](const zoda::KeyUpEvent&, DispatchPhase phase, Window&, App& app) {
      s->saw(app, n + " up " + phase_of(phase));
    });
    // This listener is given no phase, so each node logs a modifier change once.
    w.on_modifiers_changed([s, n](const zoda::ModifiersChangedEvent&, Window&, App& app) { s->saw(app, n + " mods"); });
    // Each node listens for both actions, so the log shows the whole path an action takes. Unless
    // the script says "go on", the first bubble listener handles it.
    for (std::string action : {"First", "Second"}) {
      zoda::TypeId type = action == "First" ? zoda::type_id<First>() : zoda::type_id<Second>();
      w.add_action_listener(type, [s, n, action](const zoda::Action&, DispatchPhase phase, Window&, App& app) {
        s->saw(app, n + " " + action + " " + phase_of(phase));
      });
    }
    // In the fixture's page just the editor has both parts, so focusing the side element leaves no
    // text target.
    if (sink && focus) w.handle_input(*focus, zoda::ElementInputHandler<Sink>(bounds, *sink), a);
    for (AnyElement& child : children) child.paint(w, a);
  }
};

// The page's content is a replaceable function. A test can swap it and redraw to make elements
// vanish from the next frame.
struct KeyPage {
  zoda::Callback<AnyElement()> build;
};

AnyElement render_key_page(const AnyView& view, Window&, App& app) {
  // The pointer is taken out of the update so that `build` runs after the update has ended. It
  // stays valid because the view keeps the page alive during rendering.
  KeyPage& page = *app.update_entity(*view.downcast<KeyPage>(), [](KeyPage& p, Context<KeyPage>&) { return &p; });
  return page.build();
}

Keystroke stroke(const char* text) { return *Keystroke::parse(text); }

// A keystroke as the platform reports a typed key: with the character it types.
Keystroke typed(const char* text) {
  Keystroke k = stroke(text);
  // A single-character key gets its own text unless control or platform is held: "j" types "j",
  // while "ctrl-k" and a named key such as "enter" type nothing. Shift does not change the
  // character, so "shift-a" carries "a".
  if (k.key.size() == 1 && !k.modifiers.control && !k.modifiers.platform) k.key_char = k.key;
  return k;
}

// The page: root ("Workspace") > pane ("Pane") > editor ("Editor", focusable, with a text sink)
// and a sibling of the pane, "side" (focusable).
struct KeyInput : zoda_window_test::WindowFixture {
  Script script;
  // The handles and the sink are made once, outside the render function, so they stay the same
  // across frames and the tests can refer to them.
  FocusHandle editor_focus = t.update([](App& app) { return app.focus_handle(); });
  FocusHandle side_focus = t.update([](App& app) { return app.focus_handle(); });
  zoda::Entity<Sink> sink = t.update([](App& app) { return app.new_entity<Sink>([](Context<Sink>&) { return Sink{}; }); });
  // Kept apart from the script's log, because a keystroke can reach listeners without being
  // observed, as replays do.
  KeyLog observed;
  std::optional<zoda::Subscription> observer;

  KeyInput() {
    in_update([&](Window& window, App& app) {
      // The build function runs again at later draws, when the constructor's locals are gone. It
      // therefore captures copies of the handles and a pointer to the script, which lives as long
      // as the fixture.
      Script* s = &script;
      FocusHandle editor = editor_focus;
      FocusHandle side = side_focus;
      zoda::Entity<Sink> text = sink;
      zoda::Entity<KeyPage> page = app.new_entity<KeyPage>([&](Context<KeyPage>&) {
        return KeyPage{[s, editor, side, text]() {
          // The values are positional: the empty braces are for the base class, followed by name,
          // script, focus, context, sink and children. Reordering the fields of KeyNode would
          // break these lists.
          KeyNode root{{}, "root", s, std::nullopt, "Workspace", std::nullopt, {}};
          KeyNode pane{{}, "pane", s, std::nullopt, "Pane", std::nullopt, {}};
          // The editor has to be added before the pane is moved into the root, since the
          // moved-from pane is no longer part of the page.
          pane.children.push_back(zoda::element::into_any(KeyNode{{}, "editor", s, editor, "Editor", text, {}}));
          root.children.push_back(zoda::element::into_any(std::move(pane)));
          root.children.push_back(zoda::element::into_any(KeyNode{{}, "side", s, side, std::nullopt, std::nullopt, {}}));
          return zoda::element::into_any(std::move(root));
        }};
      });
      window.replace_root_view(AnyView(std::move(page).into_any(), &render_key_page));
      observer = app.observe_keystrokes([this](const zoda::KeystrokeEvent& e, Window&, App&) {
        std::string entry = "observed " + e.keystroke.key;
        // The action is named only when the event carries one, so "observed f" alone means that no
        // action was reported for the key.
        if (e.action) entry += " -> " + std::string(e.action->name());
        if (!e.consulted_bindings) entry += " (text)";
        observed.push_back(entry);
        return true;
      });
    });
    // Comes after the update above has closed, because focus opens an update of its own. It also
    // draws the first frame, so each test starts with the editor focused and its listeners in
    // place.
    focus(editor_focus);
  }

  void focus(const FocusHandle& handle) {
    in_update([&](Window& window, App& app) {
      window.focus(handle);
      // Drawing right away puts the new focus into the frame along which the next event is
      // dispatched.
      window.draw(app).clear(app);
    });
  }
  void bind(std::vector<KeyBinding> bindings) {
    t.update([&](App& app) { app.bind_keys(std::move(bindings)); });
  }
  // Delivers the event and lets the tasks it started run (a time-out's timer starts then).
  void send(zoda::PlatformInput input) {
    in_update([&](Window& window, App& app) { (void)window.dispatch_event(std::move(input), app); });
    t.run_until_parked();
  }
  // Sends the key-down alone; a test that needs the release sends a KeyUpEvent itself.
  void key(const char* text) { send(zoda::KeyDownEvent{typed(text), false, false}); }
  void mods(zoda::Modifiers m) { send(zoda::ModifiersChangedEvent{m, false}); }
  // Returns the entries and empties the log, so each expectation covers what happened since the
  // previous take.
  KeyLog take_log() { return std::exchange(script.log, {}); }
  std::string last_logged() {
    // Takes the whole log, so the earlier entries are gone after this call as well.
    KeyLog log = take_log();
    return log.empty() ? "(nothing)" : log.back();
  }
  KeyLog take_observed() { return std::exchange(observed, {}); }
  std::string typed_text() {
    return t.read([&](const App& app) { return app.read_entity(sink).text; });
  }
  // The App's own listener of First, above every node of the window's tree.
  void listen_at_the_app() {
    // Its entry "app First" carries no phase, which sets it apart from the entries of the page's
    // nodes.
    t.update([&](App& app) { app.on_action<First>([s = &script](const First&, App& inner) { s->saw(inner, "app First"); }); });
  }
  // Counts the keystrokes the window is holding for a longer binding; 0 means that nothing waits.
  size_t pending() {
    size_t n = 0;
    in_update([&](Window& window, App&) { n = window.pending_keystrokes().size(); });
    return n;
  }
};

TEST_F(KeyInput, ALoneModifierPressedAndReleasedIsAKeystroke) {
  zoda::Modifiers none;
  zoda::Modifiers shift{.shift = true};
  zoda::Modifiers control{.control = true};
  zoda::Modifiers both{.control = true, .shift = true};

  // A press followed directly by the release of everything counts as a tap and is reported under
  // the modifier's name.
  mods(shift);
  mods(none);
  EXPECT_EQ(take_observed(), (KeyLog{"observed shift"}));

  mods(shift);
  // A key typed while shift is down makes shift part of that key, so its release is no longer a
  // tap.
  key("shift-a");
  mods(none);
  EXPECT_EQ(take_observed(), (KeyLog{"observed a"}));

  mods(shift);
  // Adding a second modifier spoils the tap, and it stays spoiled while the two are released one
  // after the other.
  mods(both);
  mods(control);
  mods(none);
  EXPECT_EQ(take_observed(), KeyLog{});

  mods(shift);
  mods(none);
  mods(control);
  mods(none);
  EXPECT_EQ(take_observed(), (KeyLog{"observed shift", "observed control"}));
  // Modifier listeners run from the focused element up to the root.
  KeyLog log = take_log();
  // The four groups above send 2, 2, 4 and 4 modifier changes, 12 in all, and each reaches the
  // editor once, tap or not.
  EXPECT_EQ(std::count(log.begin(), log.end(), "editor mods"), 12);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), (KeyLog{"editor mods", "pane mods", "root mods"}));
}

TEST_F(KeyInput, KeyListenersRunCaptureFromTheRootAndBubbleBackUntilOneStops) {
  key("x");
  EXPECT_EQ(take_log(), (KeyLog{"root down capture x", "pane down capture x", "editor down capture x",
                                "editor down bubble x", "pane down bubble x", "root down bubble x"}));
  EXPECT_EQ(take_observed(), (KeyLog{"observed x"}));

  // Stopping during capture keeps the event from the editor and cancels the whole bubble phase.
  script.stops = {"pane down capture x"};
  key("x");
  EXPECT_EQ(take_log(), (KeyLog{"root down capture x", "pane down capture x"}));
  // Observers come after the listeners, so a stop on the way also silences them.
  EXPECT_EQ(take_observed(), KeyLog{}) << "a stopped keystroke is not observed";

  script.stops = {"editor down bubble x"};
  key("x");
  EXPECT_EQ(take_log(), (KeyLog{"root down capture x", "pane down capture x", "editor down capture x",
                                "editor down bubble x"}));

  // A key-up never matches bindings and is never observed.
  script.stops = {};
  // With this binding a key-down of `x` would run First. The key-up that follows has to reach the
  // plain listeners all the same.
  bind({KeyBinding::make("x", First{})});
  send(zoda::KeyUpEvent{typed("x")});
  EXPECT_EQ(take_log(), (KeyLog{"root up capture", "pane up capture", "editor up capture", "editor up bubble",
                                "pane up bubble", "root up bubble"}));
  EXPECT_EQ(take_observed(), KeyLog{});
}

TEST_F(KeyInput, ABoundKeyRunsItsActionAlongThePathWithTheAppsListeners) {
  std::optional<zoda::Subscription> none;
  t.update([&](App& app) {
    // The erased form receives both phases, so the log can show that the App's listeners surround
    // the window's path.
    app.on_action_erased(zoda::type_id<First>(), zoda::make_rc<zoda::Callback<void(const zoda::Action&, DispatchPhase, App&)>>(
        [this](const zoda::Action&, DispatchPhase phase, App& inner) {
          script.saw(inner, std::string("app1 First ") + phase_of(phase));
        }));
    app.on_action_erased(zoda::type_id<First>(), zoda::make_rc<zoda::Callback<void(const zoda::Action&, DispatchPhase, App&)>>(
        [this](const zoda::Action&, DispatchPhase phase, App& inner) {
          script.saw(inner, std::string("app2 First ") + phase_of(phase));
        }));
  });
  bind({KeyBinding::make("ctrl-f", First{})});
  // Every bubble listener but app1 lets the action go on, so it passes all of them and ends at
  // app1. The App's listeners run in order of registration on capture and in reverse on bubble,
  // which puts app1 first and last.
  script.go_on = {"editor First bubble", "pane First bubble", "root First bubble", "app2 First bubble"};
  key("ctrl-f");
  EXPECT_EQ(take_log(), (KeyLog{"app1 First capture", "app2 First capture", "root First capture",
                                "pane First capture", "editor First capture", "editor First bubble",
                                "pane First bubble", "root First bubble", "app2 First bubble", "app1 First bubble"}));
  // The action was handled at the end, so the key counts as used and no "down" entry appears in
  // the log above.
  EXPECT_EQ(take_observed(), (KeyLog{"observed f -> keys_test::First"}));

  // A bubble listener handles the action: nothing further runs, no key listener either.
  script.go_on = {};
  key("ctrl-f");
  EXPECT_EQ(take_log(), (KeyLog{"app1 First capture", "app2 First capture", "root First capture",
                                "pane First capture", "editor First capture", "editor First bubble"}));
  // A capture listener that stops ends the dispatch.
  script.stops = {"root First capture"};
  key("ctrl-f");
  EXPECT_EQ(take_log(), (KeyLog{"app1 First capture", "app2 First capture", "root First capture"}));
  // Two entries, one for each of the last two presses: the action is reported even when a capture
  // listener ended its dispatch early.
  EXPECT_EQ(take_observed(), (KeyLog{"observed f -> keys_test::First", "observed f -> keys_test::First"}));

  // The sibling of the focused element never hears of it; availability follows the focus path.
  in_update([&](Window& window, App& app) {
    EXPECT_TRUE(window.is_action_available(First{}, app));
    window.focus(side_focus);
    // Availability is asked along the focus path, so the frame has to be redrawn before the second
    // check.
    window.draw(app).clear(app);
    EXPECT_TRUE(window.is_action_available(First{}, app));  // the root listens
  });
}

TEST_F(KeyInput, AnUnhandledActionFallsThroughToTheKeyListeners) {
  bind({KeyBinding::make("ctrl-f", First{})});
  script.go_on = {"editor First bubble", "pane First bubble", "root First bubble"};
  key("ctrl-f");
  KeyLog log = take_log();
  // Three nodes in two phases give 6 action entries. As nobody handled the action, 6 key-down
  // entries follow, the first of them at index 6.
  ASSERT_EQ(log.size(), 12u);
  EXPECT_EQ(log[6], "root down capture f");
  // The observer sees the key without an action, because First matched but was left unhandled.
  EXPECT_EQ(take_observed(), (KeyLog{"observed f"}));
}

TEST_F(KeyInput, AChordWithoutTextWaitsForItsSecondKeyHoweverLong) {
  in_update([&](Window&, App& app) {
    // With this off, holding ctrl-k delays no typed text, and no shorter binding is complete
    // either. That leaves no reason for a time-out.
    app.update_entity(sink, [](Sink& s, Context<Sink>&) { s.accepts = false; });
  });
  focus(side_focus);
  focus(editor_focus);
  bind({KeyBinding::make("ctrl-k ctrl-c", First{})});
  key("ctrl-k");
  EXPECT_EQ(pending(), 1u);
  // Far beyond the one second after which the other tests see held keys released, to show that no
  // timer is running.
  t.advance_clock(zoda::Duration::seconds(30));
  t.run_until_parked();
  EXPECT_EQ(pending(), 1u);
  EXPECT_EQ(take_log(), KeyLog{});
  key("ctrl-c");
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(last_logged(), "editor First bubble");
  // Just the finishing key is observed; the held ctrl-k is not reported on its own.
  EXPECT_EQ(take_observed(), (KeyLog{"observed c -> keys_test::First"}));
}

TEST_F(KeyInput, TypedTextHeldBackIsReplayedAfterASecond) {
  bind({KeyBinding::make("j k", First{})});
  key("j");
  EXPECT_EQ(pending(), 1u);
  // The time-out is pinned from both sides: after 999 ms the key is still held and nothing is
  // typed, and 1 ms more completes the second and releases it.
  t.advance_clock(zoda::Duration::milliseconds(999));
  t.run_until_parked();
  EXPECT_EQ(pending(), 1u);
  EXPECT_EQ(typed_text(), "");
  t.advance_clock(zoda::Duration::milliseconds(1));
  t.run_until_parked();
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(typed_text(), "j");
  KeyLog log = take_log();
  EXPECT_EQ(log.front(), "root down capture j");
  // The replayed `j` passes the three nodes in both phases like an ordinary key-down, which makes
  // 6 entries.
  EXPECT_EQ(log.size(), 6u);
  EXPECT_EQ(take_observed(), KeyLog{}) << "replayed keystrokes are not observed";

  // A broken sequence replays the held key, then the new one goes on as usual.
  key("j");
  key("x");
  // The first "j" came from the time-out and the second from the broken sequence. A replay puts
  // its text into the sink itself, whereas `x` is merely dispatched as an event and leaves no text
  // here.
  EXPECT_EQ(typed_text(), "jj");
  EXPECT_EQ(take_observed(), (KeyLog{"observed x"}));
}

TEST_F(KeyInput, ATimedOutSequenceTellsTheObserversBeforeItsReplayUnlessTheFocusMoved) {
  std::vector<std::string> seen;  // pending keystrokes and the typed text at each call
  // Declared after `seen`, so the subscription is destroyed before the vector its callback writes
  // to.
  std::optional<zoda::Subscription> watching;
  in_update([&](Window& window, App&) {
    watching = window.observe_pending_input([&](Window& w, App& app) {
      seen.push_back(std::to_string(w.pending_keystrokes().size()) + ":" + app.read_entity(sink).text);
      return true;
    });
  });
  bind({KeyBinding::make("j k", First{})});
  key("j");
  t.advance_clock(zoda::Duration::seconds(1));
  t.run_until_parked();
  // "1:" is the moment `j` is held. "0:" is the time-out: the held keys are already cleared but
  // the text is still empty, so the observers ran before the replay.
  EXPECT_EQ(seen, (std::vector<std::string>{"1:", "0:"}));
  EXPECT_EQ(typed_text(), "j");

  // Held for the editor, then the side element took the focus: nothing is replayed and the
  // time-out tells nobody.
  key("j");
  focus(side_focus);
  // Cleared after the focus has moved, so that a later entry could come only from the time-out.
  seen.clear();
  t.advance_clock(zoda::Duration::seconds(2));
  t.run_until_parked();
  EXPECT_EQ(seen, std::vector<std::string>{});
  EXPECT_EQ(typed_text(), "j");
  EXPECT_EQ(pending(), 0u);
}

TEST_F(KeyInput, WithNothingFocusedATimedOutSequenceFlushesAlongTheRootPath) {
  // `j` both completes First and starts Second, so it is held with a match ready for the time-out.
  bind({KeyBinding::make("j", First{}), KeyBinding::make("j k", Second{})});
  listen_at_the_app();
  in_update([&](Window& window, App& app) {
    window.blur();
    // The redraw makes the lost focus take effect before the key is sent.
    window.draw(app).clear(app);
  });
  take_log();
  key("j");
  EXPECT_EQ(pending(), 1u);
  EXPECT_EQ(take_log(), KeyLog{});
  t.advance_clock(zoda::Duration::seconds(1));
  t.run_until_parked();
  EXPECT_EQ(pending(), 0u);
  // With no focus the path has just the root of the window's tree, which lies above the page's own
  // nodes. None of them logs First, and the App's listener handles it.
  EXPECT_EQ(take_log(), KeyLog{"app First"});
}

TEST_F(KeyInput, AKeyThatCompletesAndStartsBindingsWaitsASecond) {
  bind({KeyBinding::make("ctrl-k", First{}), KeyBinding::make("ctrl-k ctrl-c", Second{})});
  key("ctrl-k");
  // Arrives before the clock moves, so the longer binding wins and First does not run for the
  // ctrl-k held before.
  key("ctrl-c");
  EXPECT_EQ(last_logged(), "editor Second bubble");

  // Pressed alone this time: nothing runs until the second is over, then the binding it completed
  // does.
  key("ctrl-k");
  EXPECT_EQ(take_log(), KeyLog{});
  t.advance_clock(zoda::Duration::seconds(1));
  t.run_until_parked();
  EXPECT_EQ(last_logged(), "editor First bubble");
  EXPECT_EQ(pending(), 0u);
}

TEST_F(KeyInput, MovingFocusDropsHeldKeys) {
  bind({KeyBinding::make("j k", First{})});
  key("j");
  focus(side_focus);
  EXPECT_EQ(pending(), 0u);
  // Runs past the time-out to show that the dropped key does not come back as text or as an event.
  t.advance_clock(zoda::Duration::seconds(2));
  t.run_until_parked();
  EXPECT_EQ(typed_text(), "");
  EXPECT_EQ(take_log(), KeyLog{});

  // With nothing focused, keys go to the root of the window's tree, which only the App listens
  // above; the sequence still completes there.
  t.update([&](App& app) {
    // The empty listener is there to handle First. Without it the observed entry would lack the
    // action, as in AnUnhandledActionFallsThroughToTheKeyListeners.
    app.on_action_erased(zoda::type_id<First>(), zoda::make_rc<zoda::Callback<void(const zoda::Action&, DispatchPhase, App&)>>(
        [](const zoda::Action&, DispatchPhase, App&) {}));
  });
  in_update([&](Window& window, App& app) {
    window.blur();
    window.draw(app).clear(app);
  });
  take_observed();
  key("j");
  key("k");
  // `j` was held and is not observed; `k` completes the sequence and is reported with its action.
  EXPECT_EQ(take_observed(), (KeyLog{"observed k -> keys_test::First"}));
  EXPECT_EQ(take_log(), KeyLog{});
}

TEST_F(KeyInput, AnInterceptorThatStopsConsumesTheKeystroke) {
  bind({KeyBinding::make("j k", First{})});
  key("j");
  KeyLog intercepted;
  std::optional<zoda::Subscription> interceptor = t.update([&](App& app) {
    return app.intercept_keystrokes([&intercepted](const zoda::KeystrokeEvent& e, Window&, App& inner) {
      intercepted.push_back(e.keystroke.key);
      // The interceptor runs ahead of the bindings, so stopping here keeps `k` from completing the
      // sequence, from the listeners and from the observers.
      inner.stop_propagation();
      return true;
    });
  });
  key("k");
  EXPECT_EQ(intercepted, (KeyLog{"k"}));
  EXPECT_EQ(take_log(), KeyLog{});
  EXPECT_EQ(take_observed(), KeyLog{});
  EXPECT_EQ(pending(), 1u) << "the held keys stay as they were";
  // Dropping the subscription removes the interceptor. The next `k` then completes "j k" with the
  // `j` that was held all along.
  interceptor.reset();
  key("k");
  EXPECT_EQ(last_logged(), "editor First bubble");
}

TEST_F(KeyInput, DeferredDispatchGoesToTheElementFocusedAtTheCall) {
  in_update([&](Window& window, App& app) {
    // The action is delivered later, but its target is fixed here while the editor has the focus.
    // Moving the focus in the same update therefore does not redirect it.
    window.dispatch_action(std::make_unique<First>(), app);
    window.focus(side_focus);
    window.draw(app).clear(app);
  });
  KeyLog log = take_log();
  EXPECT_NE(std::find(log.begin(), log.end(), "editor First bubble"), log.end());
  // Capture would be the first phase to reach the side element, so a missing entry shows that the
  // action did not go there.
  EXPECT_EQ(std::find(log.begin(), log.end(), "side First capture"), log.end());
}

TEST_F(KeyInput, ADeferredActionWhoseFocusLostItsNodeGoesToTheRoot) {
  listen_at_the_app();
  in_update([&](Window& window, App& app) {
    window.dispatch_action(std::make_unique<First>(), app);
    // The next frame no longer has the editor.
    zoda::Entity<KeyPage> page = *window.root()->downcast<KeyPage>();
    // Swaps in a page with a single node. Refreshing and drawing within the same update removes
    // the editor's node before the deferred action is delivered.
    app.update_entity(page, [&](KeyPage& p, Context<KeyPage>&) {
      p.build = [s = &script]() { return zoda::element::into_any(KeyNode{{}, "root", s, std::nullopt, "Workspace", std::nullopt, {}}); };
    });
    window.refresh();
    window.draw(app).clear(app);
  });
  // The new page's node named "root" also listens for First, yet logs nothing: the fallback is the
  // root of the window's tree, above the page.
  EXPECT_EQ(take_log(), KeyLog{"app First"});
}

TEST_F(KeyInput, OnlyTheFocusedElementsInputHandlerReachesThePlatform) {
  EXPECT_TRUE(native().has_input_handler());
  // The side element has no sink, so the frame drawn here registers no handler for the focus.
  focus(side_focus);
  EXPECT_FALSE(native().has_input_handler());
}

TEST_F(KeyInput, TypingHidesThePointerAndHandledActionsDoOnRequest) {
  // The counts below are relative, because building the page may already have hidden the pointer.
  size_t before = t.platform().cursor_hides();
  key("x");
  EXPECT_EQ(t.platform().cursor_hides(), before + 1);
  key("ctrl-x");  // types nothing
  EXPECT_EQ(t.platform().cursor_hides(), before + 1);
  bind({KeyBinding::make("ctrl-f", First{})});
  t.update([](App& app) { app.set_cursor_hide_mode(zoda::CursorHideMode::OnTypingAndActions); });
  key("ctrl-f");
  // ctrl-f types no text, so the additional hide comes from the handled action under the new mode.
  EXPECT_EQ(t.platform().cursor_hides(), before + 2);
  t.update([](App& app) { app.set_cursor_hide_mode(zoda::CursorHideMode::Never); });
  // The same key that hid the pointer at the start no longer does, so the count stays where it
  // was.
  key("x");
  EXPECT_EQ(t.platform().cursor_hides(), before + 2);
}

}  // namespace
}  // namespace zoda_key_input_test
