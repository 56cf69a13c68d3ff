// The node walk: stale ids, the inherited opacity, slots by kind, the checks every node gets, the
// plain-container shortcut and the full path of a flex container, state styles, focus, key
// contexts, and the trial flag of a trial materialization.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kit/shell/app/application.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/thread_state.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/description_window.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/window/frame/frame.h"

namespace materialize_walk_test {

namespace mz = rizi_vivuz::materialize;
namespace qjs = rizi_vivuz::engine::quickjs;
namespace spec = rizi_vivuz::spec;
namespace qjs = rizi_vivuz::engine::quickjs;
using rizi_vivuz::value::Bridged;
using shell_test::DescriptionWindow;
using StatefulDiv = zoda::element::Stateful<zoda::Div>;

// Log lines with FADE as it was when each was written, and a test's own reaction to each.
struct Sink {
  // Static because the log callback below captures nothing and gets a null context, so it has no
  // instance to reach. One Sink can therefore be alive at a time, and a second one would take over
  // the first one's lines.
  static inline std::vector<std::pair<std::string, float>> lines;
  // A plain function pointer, so a reaction cannot capture: a test passes data out of it through
  // statics, as the trial test does with `checking_seen`. Null means that a line is just recorded.
  static inline void (*react)(std::string_view line) = nullptr;
  Sink() {
    // The lines outlive the Sink that gathered them, so a new one starts by dropping what an
    // earlier test or loop pass left behind.
    lines.clear();
    support::log::set_filter(support::log::Filter::parse("warn"));
    support::log::set_sink([](void*, support::log::Level, std::string_view line) {
      // FADE is copied at the moment of writing. After the walk it is one again, so reading it
      // later would say nothing about the node that warned. The line is stored before the reaction
      // runs, so it stays recorded even when the reaction throws.
      lines.emplace_back(std::string(line), mz::FADE);
      if (react) react(line);
    }, nullptr);
  }
  ~Sink() {
    // The constructor leaves `react` alone, so this reset is what keeps one pass's reaction, which
    // may throw, out of the next Sink.
    react = nullptr;
    support::log::set_sink(nullptr, nullptr);
    support::log::set_filter(support::log::Filter::parse(support::log::default_filter));
  }
  // Counts lines that contain the text, not occurrences: a line holding it twice still adds one.
  static size_t count(std::string_view text) {
    size_t n = 0;
    for (const auto& [line, fade] : lines) n += line.find(text) != std::string::npos;
    return n;
  }
};

// A node whose materialization says so: a kind that takes no input listeners, given one.
spec::NodeId marker(DescriptionWindow& w, spec::Kind kind) {
  // The listener is the probe: when the walk reaches the node it warns that `on_key_down` is not
  // wired on that kind. The warning thus shows that the node was visited and, through Sink, with
  // which fade. No warning means the walk never got there.
  spec::NodeId n = w.node(kind);
  w.handler(n, "on_key_down");
  return n;
}

// Covers two ways for an id to name nothing: a slot of the arena that is marked free, and an index
// past its end. Both must give an empty Div without a log line.
TEST(MaterializeWalk, AStaleOrMissingNodeDrawsAnEmptyBoxAndSaysNothing) {
  Sink sink;
  DescriptionWindow w;
  // This is the arena's single entry, so 99 in the loop below lies well outside it.
  const spec::NodeId free_slot = w.arena.push(spec::Component::free_slot());
  for (spec::NodeId id : {free_slot, spec::NodeId(99)}) {
    w.root = id;
    // Starts at one so that the expectation of zero also fails when `inspect` is never called.
    size_t children = 1;
    w.inspect = [&](zoda::AnyElement& e) { children = e.downcast<zoda::Div>().children_list().size(); };
    w.draw();
    EXPECT_EQ(children, 0u);
  }
  EXPECT_TRUE(sink.lines.empty());
}

// The fade cannot be read from outside while the walk runs, so markers deep in the tree make it
// log, and Sink keeps the value each log line saw.
TEST(MaterializeWalk, FadeIsTheProductOfTheOpacitiesBelowTheRootAndOneAfterIt) {
  Sink sink;
  DescriptionWindow w;
  w.root = w.node();
  const spec::NodeId half = w.node(), quarter = w.node(), hidden = w.node();
  w.param(half, "opacity", Bridged::number(0.5));
  w.param(quarter, "opacity", Bridged::number(0.5));
  // No opacity is given here: being invisible must count as a factor of zero, which the last two
  // recorded lines check.
  w.style(hidden, "invisible");
  // Children are placed before their parents: a placed element is frozen.
  w.child(quarter, marker(w, spec::Kind::ResizablePanel));
  w.child(half, quarter);
  w.child(w.root, half);
  w.child(hidden, marker(w, spec::Kind::ResizablePanel));
  w.child(w.root, hidden);
  w.draw();
  // Each marker writes its listener warning, then says a panel outside its group cannot resize.
  ASSERT_EQ(sink.lines.size(), 4u);
  // Under `half` and `quarter` the product is 0.5 * 0.5 = 0.25, and the two lines of that marker
  // come first because its branch was added to the root first. These values are exact in binary,
  // so comparing floats with EXPECT_EQ is sound.
  EXPECT_EQ(sink.lines[0].second, 0.25f);
  EXPECT_EQ(sink.lines[1].second, 0.25f);
  // The second branch starts again from the root's fade: a 0.25 left over from the first branch
  // would not show here, but the value must be zero because of the invisible parent.
  EXPECT_EQ(sink.lines[2].second, 0.0f);
  EXPECT_EQ(sink.lines[3].second, 0.0f);
  EXPECT_EQ(Sink::count("outside an h_resizable()/v_resizable() cannot resize"), 2u);
  // Walking restores the value on the way out; otherwise the next draw would begin already faded.
  EXPECT_EQ(mz::FADE, 1.0f);
}

// The two slots hold markers of different kinds, a Progress in `trigger` and a Pagination in
// `content`, so the kind named in a warning tells which slot was walked. A slot that was skipped
// leaves no such line.
TEST(MaterializeWalk, SlotsAreMaterializedByKind) {
  struct Case {
    const char* what;
    spec::Kind kind;
    // Empty means that `open` is not called at all, which differs from open(false). A Collapsible
    // skips its content in both cases, while a Popover without the call still walks its content
    // and with open(false) does not.
    std::optional<bool> open;
    // Expected numbers of log lines: the first two show whether each slot's element was walked,
    // the third how many slots the kind was given but does not read. The Button row has 1, 1 and
    // 2: both elements are still materialized, and both slots are reported as unread.
    size_t trigger_lines, content_lines, unread_lines;
  };
  const std::vector<Case> cases = {
      // A Collapsible has a `content` slot only: the `trigger` is named as one it does not read.
      {"Collapsible without open", spec::Kind::Collapsible, std::nullopt, 0, 0, 1},
      {"Collapsible open(false)", spec::Kind::Collapsible, false, 0, 0, 1},
      {"Collapsible open(true)", spec::Kind::Collapsible, true, 1, 1, 1},
      {"Popover without open", spec::Kind::Popover, std::nullopt, 1, 1, 0},
      {"Popover open(false) drops its content", spec::Kind::Popover, false, 1, 0, 0},
      {"a Button reads no slot", spec::Kind::Button, std::nullopt, 1, 1, 2},
  };
  for (const Case& c : cases) {
    // A fresh Sink and window for each case keep the counts from adding up over the table.
    Sink sink;
    DescriptionWindow w;
    w.root = w.node(c.kind);
    if (c.open) w.behavior(w.root, "open", {Bridged::boolean(*c.open)});
    w.slot(w.root, "trigger", marker(w, spec::Kind::Progress));
    w.slot(w.root, "content", marker(w, spec::Kind::Pagination));
    w.draw();
    EXPECT_EQ(sink.count("not wired on a Progress"), c.trigger_lines) << c.what;
    EXPECT_EQ(sink.count("not wired on a Pagination"), c.content_lines) << c.what;
    EXPECT_EQ(sink.count("slot, so the element given to it is not rendered at all: a slot element is not drawn"),
              c.unread_lines)
        << c.what;
  }
}

// Three nodes under one root: an Input with a listener it cannot take, a div with the same
// listener, which is fine, and a Slider whose indicator belongs to another slider state.
TEST(MaterializeWalk, KindChecksNameTheListenerTheKindAndTheMissingIndicator) {
  Sink sink;
  DescriptionWindow w;
  w.root = w.node();
  spec::NodeId input = w.arena.push(spec::Component::with_entity(spec::Kind::Input, 5));
  w.handler(input, "on_key_down");
  // The control: the same listener on a plain div must stay silent, so the short text counted
  // below has to appear once and not twice.
  spec::NodeId div = w.node();
  w.handler(div, "on_key_down");
  // Slider and track share state 3, while the indicator below them is built for state 4. Having
  // some indicator in the tree is thus not enough: it has to carry the slider's own state to
  // count.
  spec::NodeId slider = w.arena.push(spec::Component::Slider(3));
  spec::NodeId track = w.arena.push(spec::Component::SliderTrack(3));
  w.child(track, w.arena.push(spec::Component::SliderIndicator(4)));  // another state's indicator
  w.child(slider, track);
  for (spec::NodeId n : {input, div, slider}) w.child(w.root, n);
  w.draw();
  w.draw();  // the same description again: nothing more
  // The short text would match such a warning for any kind, so a count of one rules out the div.
  // The next check then fixes the whole wording for the Input.
  ASSERT_EQ(sink.count("not wired on a"), 1u);
  EXPECT_EQ(sink.count("`on_key_down` is not wired on a Input: the shell installs ZODA's input listeners on the element "
                       "it owns outright, which is a plain `div`, `h_flex` or `v_flex`. Wrap it and write `on_key_down` "
                       "on the wrapper"),
            1u);
  EXPECT_EQ(sink.count("this Slider has no SliderIndicator under it"), 1u);
}

// A slot's target may take the slot's owner as a child (a script can record that loop): the walk
// stops at its depth limit, says so once and draws the rest.
TEST(MaterializeWalk, ALoopThroughASlotEndsAtTheDepthLimit) {
  // The Sink spans both draws, so the single expected line also shows that the second draw does
  // not repeat the message.
  Sink sink;
  DescriptionWindow w;
  w.root = w.node(spec::Kind::Popover);
  const spec::NodeId content = w.node();
  w.slot(w.root, "content", content);
  // Closes the loop: the popover's content slot leads to `content`, whose child is the popover
  // again. Without a limit the walk would recurse until the stack ran out.
  w.child(content, w.root);
  w.draw();
  w.draw();
  // A popover inside its own content is a surface nested in surfaces: the loop ends there.
  EXPECT_EQ(sink.count("floating surfaces nest at most 4 deep"), 1u);
  // The fade must be back at one even when the walk was cut off at its limit.
  EXPECT_EQ(mz::FADE, 1.0f);
}

// The downcast to `zoda::Div` is part of the check: the full path yields a `Stateful<Div>`
// instead, as the next test expects. Size, background, a child and a hover style must not be
// enough to leave the shortcut.
TEST(MaterializeWalk, APlainContainerStaysAPlainDivAndHoverAloneKeepsItSo) {
  DescriptionWindow w;
  w.root = w.node();
  w.param(w.root, "w", Bridged::number(40));
  w.child(w.root, w.node());
  // The hover node carries a style and is not placed as a child: `state` links it to the root, so
  // the child count below stays at one.
  spec::NodeId hover = w.node();
  w.param(hover, "bg", Bridged::string("#ff0000"));
  w.state(w.root, "hover", hover);
  // The expectations sit in a callback, so without this flag the test would pass when the callback
  // never ran.
  bool checked = false;
  w.inspect = [&](zoda::AnyElement& e) {
    zoda::Div& div = e.downcast<zoda::Div>();
    // No id and no extra child: on the full path a node without an `id` call gets a generated one,
    // and listeners such as `on_hover` add probe children.
    EXPECT_FALSE(div.id());
    EXPECT_EQ(div.children_list().size(), 1u) << "no probe";
    EXPECT_TRUE(div.interactivity().hover_style);
    EXPECT_EQ(div.style().size.width, zoda::Length(zoda::px(40)));
    checked = true;
  };
  w.draw();
  EXPECT_TRUE(checked);
}

// Each row declares one feature on a bare root and then looks at the element that came out. The
// shared downcast to `StatefulDiv` also proves that the feature moved the node off the
// plain-container shortcut.
TEST(MaterializeWalk, TheFullPathAttachesWhatTheNodeDeclares) {
  struct Case {
    const char* what;
    // Runs before the draw and writes to the description; `check` runs during the draw on the
    // finished element.
    std::function<void(DescriptionWindow&, spec::NodeId)> declare;
    std::function<void(StatefulDiv&)> check;
  };
  const std::vector<Case> cases = {
      {"on_mouse_move and on_hover have a probe each",
       [](auto& w, auto n) {
         w.handler(n, "on_mouse_move");
         w.handler(n, "on_hover", 2);
       },
       [](StatefulDiv& d) {
         // The node has no children of its own, so the two found here are the probes, one for each
         // listener.
         EXPECT_EQ(d.children_list().size(), 2u);
         // No `id` was declared, so the element has a generated name made of a fixed prefix and a
         // number. The row about `id` shows the declared text taking its place.
         EXPECT_EQ(*d.id(), zoda::ElementId::named_integer("rizi-vivuz", 0));
       }},
      {"disabled drops only the click",
       [](auto& w, auto n) {
         w.behavior(n, "disabled");
         w.handler(n, "on_click");
         w.handler(n, "on_mouse_down_left", 2);
       },
       [](StatefulDiv& d) {
         // The click listener is left out, while the mouse-down listener from the same node is
         // still attached.
         EXPECT_TRUE(d.interactivity().click_listeners.empty());
         EXPECT_EQ(d.interactivity().mouse_down_listeners.size(), 1u);
       }},
      {"an id names the element", [](auto& w, auto n) { w.behavior(n, "id", {Bridged::string("save")}); },
       [](StatefulDiv& d) { EXPECT_EQ(*d.id(), zoda::ElementId("save")); }},
      {"a key context that parses",
       [](auto& w, auto n) { w.behavior(n, "key_context", {Bridged::string("Editor mode = full")}); },
       [](StatefulDiv& d) {
         ASSERT_TRUE(d.interactivity().key_context);
         // Compared with a context parsed from the form without spaces, so the blanks around `=`
         // must make no difference.
         EXPECT_EQ(*d.interactivity().key_context, zoda::KeyContext::try_from("Editor mode=full"));
       }},
      {"a key context missing its value has none",
       [](auto& w, auto n) {
         w.behavior(n, "key_context", {Bridged::string("Editor mode =")});
         w.handler(n, "on_key_down");
       },
       [](StatefulDiv& d) {
         // A context that fails to parse costs the node just the context: its key listener is
         // attached all the same.
         EXPECT_FALSE(d.interactivity().key_context);
         EXPECT_EQ(d.interactivity().key_down_listeners.size(), 1u);
       }},
      {"a tab index makes the element focusable with its own focus",
       [](auto& w, auto n) {
         w.behavior(n, "tab_index", {Bridged::number(3)});
         w.behavior(n, "tab_stop", {Bridged::boolean(false)});
       },
       [](StatefulDiv& d) {
         EXPECT_TRUE(d.interactivity().focusable);
         EXPECT_EQ(d.interactivity().tab_index, 3);
         // The tab index alone does not settle this: `tab_stop` is passed on its own, so an
         // element can have index 3, be focusable and still not be a stop.
         EXPECT_FALSE(d.interactivity().tab_stop);
       }},
      {"role and selection", [](auto& w, auto n) {
         w.behavior(n, "role", {Bridged::string("button")});
         w.behavior(n, "aria_selected");
       },
       [](StatefulDiv& d) {
         EXPECT_EQ(d.interactivity().role, zoda::accessibility::Role::Button);
         // `aria_selected` was called without an argument, which counts as true.
         EXPECT_EQ(d.interactivity().aria->selected, true);
       }},
  };
  for (const Case& c : cases) {
    // Made anew for each row, so the one log check below sees the lines of its own row.
    shell_test::LogLines log;
    DescriptionWindow w;
    w.root = w.node();
    c.declare(w, w.root);
    bool checked = false;
    w.inspect = [&](zoda::AnyElement& e) {
      c.check(e.downcast<StatefulDiv>());
      checked = true;
    };
    w.draw();
    EXPECT_TRUE(checked) << c.what;
    // The row is found by its text, so rewording it in the table means rewording it here too. The
    // string_view makes this a comparison of characters; two `const char*` would compare
    // addresses.
    if (std::string_view(c.what) == "a key context missing its value has none")
      EXPECT_EQ(log.count("`key_context(\"Editor mode =\")` is not a valid key context: expected a value after `mode =`"), 1u);
  }
}

// Two handles that give no focus: one whose record was released and one that is live but belongs
// to a scroll record. Both must be reported in the same words, and the element must stay usable.
TEST(MaterializeWalk, AFocusHandleThatNamesNoLiveHandleIsLoggedAndTheElementKeepsItsOwnFocus) {
  DescriptionWindow w;
  namespace ent = rizi_vivuz::entities;
  ent::EntityStore& store = w.rt->entity_store();
  uint64_t released = 0, scroll = 0;
  // The focus handle comes from the App, which is reachable inside `update`; the ids are carried
  // out through the captured variables.
  w.t.update([&](zoda::App& app) {
    released = *store.push(ent::Record{ent::FocusRecord{app.focus_handle()}, {}});
    scroll = *store.push(ent::Record{ent::ScrollRecord{}, {}});
  });
  // From here on the first id is stale, while the scroll record stays live.
  ASSERT_TRUE(store.release(released));
  for (uint64_t handle : {released, scroll}) {
    shell_test::LogLines log;
    // Empties the description for each handle but keeps the window and the runtime, and with them
    // the entity store in which both ids were made.
    w.arena = {};
    w.root = w.node();
    // Script numbers are doubles, hence the cast; ids up to 2^53 pass through it exactly.
    w.behavior(w.root, "track_focus", {Bridged::number(double(handle))});
    w.behavior(w.root, "tab_index", {Bridged::number(2)});
    bool checked = false;
    w.inspect = [&](zoda::AnyElement& e) {
      zoda::Interactivity& r = e.downcast<StatefulDiv>().interactivity();
      // The tab index still makes the element focusable although the tracked handle was refused,
      // so nothing else on the node is lost.
      EXPECT_TRUE(r.focusable);
      EXPECT_FALSE(r.tracked_focus_handle);
      EXPECT_EQ(r.tab_index, 2);
      checked = true;
    };
    w.draw();
    EXPECT_TRUE(checked);
    EXPECT_EQ(log.count(fmt::format("the focus handle {} given to `track_focus` on a div has been released; the element "
                                    "keeps its own focus instead",
                                    handle)),
              1u);
  }
}

// The merge goes field by field: `items_start` replaces the alignment that the row brings along,
// and the direction, which the node does not mention, is kept.
TEST(MaterializeWalk, TheBaseStyleWinsOverTheKitContainersOwn) {
  DescriptionWindow w;
  w.root = w.node(spec::Kind::HFlex);
  w.style(w.root, "items_start");
  bool checked = false;
  w.inspect = [&](zoda::AnyElement& e) {
    // An HFlex with nothing but a style also takes the shortcut, so the result is a bare Div.
    zoda::Div& row = e.downcast<zoda::Div>();
    EXPECT_EQ(row.style().align_items, zoda::style::AlignItems::FlexStart);
    EXPECT_EQ(row.style().flex_direction, zoda::style::FlexDirection::Row) << "the row's own field stays";
    checked = true;
  };
  w.draw();
  EXPECT_TRUE(checked);
}

// A trial's flag is set while it runs and clear after it, whether the trial succeeds, records a
// failure or is aborted by an exception; its error frame is gone and the fade is back to one.
TEST(MaterializeWalk, TheTrialFlagIsClearAfterSuccessFailureAndAThrow) {
  enum class Outcome { Success, Failure, Throw };
  // The three outcomes run in one process and check the same globals, so a flag or error frame
  // left by one would also disturb the next.
  for (Outcome outcome : {Outcome::Success, Outcome::Failure, Outcome::Throw}) {
    Sink sink;
    DescriptionWindow w;
    // The trial takes a snapshot, so the description is built inside one here and the window's own
    // arena stays unused.
    auto snapshot = zoda::make_rc<qjs::SnapshotInner>();
    snapshot->runtime = w.rt;
    spec::NodeId root = snapshot->description.push(spec::Component::plain(spec::Kind::Div));
    // This behavior makes the walk write a warning, and that line is the hook: Sink calls `react`
    // from within the trial, where the flag can be seen and a failure or a throw set off.
    EXPECT_TRUE(snapshot->description.push_op(root, spec::SpecOp{spec::BehaviorCall{spec::intern("opacity_glow"), {}}}));
    // Static so that the captureless reactions can write to it. A static is initialized once, so
    // it is cleared again for each outcome.
    static bool checking_seen = false;
    checking_seen = false;
    if (outcome == Outcome::Failure)
      Sink::react = [](std::string_view) {
        // Read inside the trial, while the log line is being written; after the draw the flag is
        // already clear and would prove nothing.
        checking_seen = mz::CHECKING;
        mz::record_factory_error("Failed to render the test's component");
      };
    if (outcome == Outcome::Throw)
      Sink::react = [](std::string_view) {
        checking_seen = mz::CHECKING;
        throw std::runtime_error("a builder threw");
      };
    // Stays empty if the build never runs, and then matches none of the expected texts.
    std::optional<std::string> result;
    w.build = [&](zoda::Window& window, zoda::App& app) {
      // The exception is caught here, inside the build, so that the draw can finish with an empty
      // div and the globals can be checked afterwards.
      try {
        auto element = mz::try_materialize(w.rt, snapshot, window, app);
        result = element ? "element" : element.error().message();
        if (element) return std::move(*element);
      } catch (const std::runtime_error& e) {
        result = e.what();
      }
      return zoda::element::into_any_element(zoda::div());
    };
    w.draw();
    // These three are checked after the draw for each outcome, and the throw is the hard one: the
    // cleanup has to happen during unwinding, since code after the walk is not reached.
    EXPECT_FALSE(mz::CHECKING);
    EXPECT_TRUE(mz::FACTORY_MATERIALIZE_ERRORS.empty());
    EXPECT_EQ(mz::FADE, 1.0f);
    // The success pass installs no reaction, so nothing would have set `checking_seen` there.
    if (outcome != Outcome::Success) EXPECT_TRUE(checking_seen);
    // Indexed by the enumerator's value, so the texts must stay in the order of Outcome.
    const char* expected[] = {"element", "Failed to render the test's component", "a builder threw"};
    EXPECT_EQ(result, expected[static_cast<int>(outcome)]);
  }
}

// What a window drew: its solid quads and its glyphs.
struct Drawn {
  size_t quads = 0, glyphs = 0;
};
// Adds up the frames the windows have already rendered, so it has to be called after `draw`.
Drawn drawn(DescriptionWindow& w) {
  Drawn d;
  w.t.update([&](zoda::App& app) {
    for (zoda::AnyWindowHandle handle : app.windows())
      (void)app.update_window(handle, [&](zoda::AnyView, zoda::Window& win, zoda::App&) {
        d.quads += win.rendered_frame().scene.quads().size();
        d.glyphs += win.rendered_frame().scene.monochrome_sprites().size();
      });
  });
  return d;
}

// A text run takes its look from the element holding it: its own styles are said once and not
// drawn. A mounted view is styled inside itself: what the node adds is dropped without a word.
TEST(MaterializeWalk, AStyledTextIsDrawnPlainWithAWarningAndAStyledChildViewAloneSilently) {
  {
    Sink sink;
    DescriptionWindow w;
    w.root = w.node();
    const spec::NodeId text = w.arena.push(spec::Component::Text("hello"));
    w.param(text, "bg", Bridged::string("#ff0000"));
    w.param(text, "w", Bridged::number(200));
    w.child(w.root, text);
    w.draw();
    EXPECT_EQ(Sink::count("styles on a text are ignored: it has no box of its own"), 1u);
    // Two styles were set, the background and the width, yet the node is reported in one line.
    EXPECT_EQ(sink.lines.size(), 1u);
    const Drawn d = drawn(w);
    // A background would show up as a solid quad, while the glyphs are counted apart. Checking
    // both tells a text drawn plain from a text not drawn at all.
    EXPECT_EQ(d.quads, 0u) << "no background";
    EXPECT_GT(d.glyphs, 0u) << "the text";
  }
  {
    Sink sink;
    DescriptionWindow w;
    std::optional<zoda::Entity<rizi_vivuz::view::ScriptView>> view;
    w.t.update([&](zoda::App& app) {
      view = app.new_entity<rizi_vivuz::view::ScriptView>(
          [](zoda::Context<rizi_vivuz::view::ScriptView>&) { return rizi_vivuz::view::ScriptView{}; });
    });
    ASSERT_TRUE(view);
    // Mounting can be refused, so the id comes back in an expected and is checked before use.
    auto mounted = w.arena.push_child_view(spec::ChildViewSpec{view->any(), 1});
    ASSERT_TRUE(mounted) << mounted.error().message();
    w.root = *mounted;
    w.param(w.root, "bg", Bridged::string("#ff0000"));
    w.param(w.root, "w", Bridged::number(200));
    // A hover state, two styles and a child are added to the mounted view, and each must vanish
    // without a log line.
    w.state(w.root, "hover", w.node());
    const spec::NodeId child = w.node();
    w.param(child, "bg", Bridged::string("#00ff00"));
    // With a size and a color this child would leave a quad if it were drawn.
    w.param(child, "size", Bridged::number(50));
    w.child(w.root, child);
    bool alone = false;
    w.inspect = [&](zoda::AnyElement& e) { alone = e.is_valid(); };
    w.draw();
    EXPECT_TRUE(alone);
    // The streamed text is evaluated when the check fails, so `front()` is not called on an empty
    // vector.
    EXPECT_TRUE(sink.lines.empty()) << sink.lines.front().first;
    EXPECT_EQ(drawn(w).quads, 0u) << "neither the node's background nor its child";
  }
}

// A host-module component the policy no longer offers draws nothing and names itself once,
// without failing the trial.
TEST(MaterializeWalk, AComponentThePolicyNoLongerOffersDrawsNothingAndSaysSoOnce) {
  Sink sink;
  DescriptionWindow w;
  // The component carries its own policy, here the default one, which does not offer
  // `charts.Line`; the walk therefore has to ask the policy again when it draws.
  w.root = w.arena.push(spec::Component::module_component(
      {{}, zoda::SharedString("charts"), zoda::SharedString("Line"), zoda::SharedString("l"), rizi_vivuz::policy::default_policy()}));
  w.draw();
  EXPECT_EQ(Sink::count("component `charts.Line` was revoked before materialization"), 1u);
  // The one line is the notice itself, so no second error follows from the missing component.
  EXPECT_EQ(sink.lines.size(), 1u);
}

}  // namespace materialize_walk_test
