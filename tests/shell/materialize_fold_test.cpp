// Folding a node's recorded operations: the behaviour table, argument readers and their edge
// cases, precedence, state styles and slots, the names of dock placements and anchors, and the
// messages for what the fold cannot use (once per description).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kit/shell/description/arena.h"
#include "kit/shell/materialize/names.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/resolve.h"
#include "kit/shell/materialize/warnings.h"
#include "kit/shell/style/table.h"
#include "tests/shell/shell_fixture.h"

namespace materialize_fold_test {

namespace spec = rizi_vivuz::spec;
namespace mz = rizi_vivuz::materialize;
using rizi_vivuz::value::Bridged;

// `num`, `str` and `nil` build the values a script would hand over, so the tests can record
// operations without running a script engine.
Bridged num(double n) { return Bridged::number(n); }
Bridged str(std::string s) { return Bridged::string(std::move(s)); }
Bridged nil() { return Bridged::nil(); }

// An empty `args` records a call written with no argument, which the fold tells apart from an
// explicit null: `disabled()` turns the flag on, `disabled(null)` leaves it off. `args` is taken
// by value so that its elements can be moved into the operation.
spec::SpecOp behavior(std::string_view name, std::vector<Bridged> args = {}) {
  spec::OpArguments list;
  for (Bridged& a : args) list.push_back(std::move(a));
  return spec::SpecOp{spec::BehaviorCall{spec::intern(name), std::move(list)}};
}
// A parameter style carries exactly one value here, and nothing checks it at this point. A value
// of the wrong kind, such as a word for `w`, is recorded like a good one and fails in the fold.
spec::SpecOp param(std::string_view name, Bridged value) {
  spec::OpArguments list;
  list.push_back(std::move(value));
  return spec::SpecOp{spec::ParamStyle{spec::intern(name), std::move(list)}};
}
// `callback` is just a number to the fold, which stores it and calls nothing. The tests can
// therefore use small made-up numbers and look for them in the result.
spec::SpecOp handler(std::string_view name, uint64_t callback) {
  return spec::SpecOp{spec::Handler{callback, spec::intern(name)}};
}

// A description of one div carrying `ops`, folded.
struct Folded {
  spec::SpecArena arena;
  mz::Resolved r;
  // The fold runs inside the constructor, so a log capture or a report scope has to exist before a
  // `Folded` is made. Operations from `ops` are recorded first and those added by `more` follow,
  // which matters wherever a later operation wins. Failures use EXPECT because the ASSERT macros
  // return from the function and cannot be used in a constructor.
  explicit Folded(std::vector<spec::SpecOp> ops, std::function<void(spec::SpecArena&, spec::NodeId)> more = {}) {
    spec::NodeId node = arena.push(spec::Component::plain(spec::Kind::Div));
    for (spec::SpecOp& op : ops) EXPECT_TRUE(arena.push_op(node, std::move(op)));
    // `more` may push further nodes, so it receives the node's id. The node itself is looked up
    // only afterwards, and no reference into the arena is held while it grows.
    if (more) more(arena, node);
    r = mz::resolve_ops(arena, *arena.node(node));
  }
};

// One row of the table: `what` is printed on failure, `ops` are folded in the order written, and
// `holds` judges the resulting behaviour.
struct BehaviorCase {
  const char* what;
  std::vector<spec::SpecOp> ops;
  std::function<bool(const mz::Behavior&)> holds;
};

TEST(MaterializeFold, BehaviourOperationsSetTheirFieldsAsTheTableSays) {
  // The upper bound expected when `size_range` gets a single number: `size_range(10)` gives the
  // pair 10 and this value, not an absent range.
  const float largest = std::numeric_limits<float>::max();
  // Flags follow script truthiness, so 0, null and NaN are off while the word "no" is on. Unusable
  // arguments differ by operation: some clear the field, others leave it alone. To show clearing,
  // the row first writes a good value: `row_count(2)` then `row_count("3")` must end absent.
  // Numbers are brought into range rather than refused: `aria_level(0)` gives 1, `row_count(-3)`
  // gives 0, and `tab_index(-2.7)` gives -2, not -3.
  const std::vector<BehaviorCase> cases = {
      {"disabled with no argument", {behavior("disabled")}, [](auto& b) { return b.disabled; }},
      {"disabled(0)", {behavior("disabled", {num(0)})}, [](auto& b) { return !b.disabled; }},
      {"disabled(\"\")", {behavior("disabled", {str("")})}, [](auto& b) { return !b.disabled; }},
      {"disabled(null)", {behavior("disabled", {nil()})}, [](auto& b) { return !b.disabled; }},
      {"disabled(NaN)", {behavior("disabled", {num(NAN)})}, [](auto& b) { return !b.disabled; }},
      {"disabled(\"no\")", {behavior("disabled", {str("no")})}, [](auto& b) { return b.disabled; }},
      {"open(false) is present", {behavior("open", {Bridged::boolean(false)})}, [](auto& b) { return b.open == false; }},
      {"open never written is absent", {}, [](auto& b) { return !b.open.has_value(); }},
      {"tooltip then a number clears it",
       {behavior("tooltip", {str("tip")}), behavior("tooltip", {num(3)})},
       [](auto& b) { return !b.tooltip; }},
      {"size_range(10)", {behavior("size_range", {num(10)})},
       [largest](auto& b) { return b.size_range == std::pair<float, float>{10.0f, largest}; }},
      {"size_range(\"a\", 5) changes nothing", {behavior("size_range", {str("a"), num(5)})},
       [](auto& b) { return !b.size_range; }},
      {"scroll_size with one number changes nothing", {behavior("scroll_size", {num(4)})},
       [](auto& b) { return !b.scroll_size; }},
      {"aria_level(0) is 1", {behavior("aria_level", {num(0)})}, [](auto& b) { return b.aria_level == 1u; }},
      {"row_count(-3) is 0", {behavior("row_count", {num(-3)})}, [](auto& b) { return b.row_count == 0u; }},
      {"row_count(\"3\") clears the count", {behavior("row_count", {num(2)}), behavior("row_count", {str("3")})},
       [](auto& b) { return !b.row_count; }},
      {"tab_index truncates toward zero", {behavior("tab_index", {num(-2.7)})}, [](auto& b) { return b.tab_index == -2; }},
      {"track_focus needs a whole number", {behavior("track_focus", {num(1.5)})}, [](auto& b) { return !b.track_focus; }},
      {"overflow_y_scrollbar", {behavior("overflow_y_scrollbar")},
       [](auto& b) { return b.overflow_y_scroll && !b.overflow_x_scroll && b.scroll_area; }},
      {"mode(\"always\") then mode(\"often\")", {behavior("mode", {str("always")}), behavior("mode", {str("often")})},
       [](auto& b) { return !b.mode; }},
      {"anchor(\"top-left\") is no anchor", {behavior("anchor", {str("top-left")})}, [](auto& b) { return !b.anchor; }},
      {"open_delay(150)", {behavior("open_delay", {num(150)})},
       [](auto& b) { return b.open_delay == zoda::Duration::milliseconds(150); }},
      {"drop_tab without an index appends after the last tab", {behavior("drop_tab", {num(7), num(2)})},
       [](auto& b) { return b.dock_commands.size() == 1 && b.dock_commands[0].group == 2 && !b.dock_commands[0].index; }},
      {"close_panel keeps a handle and a panel id past 2^32 whole",
       {behavior("close_panel", {num(4294967299.0), num(9), num(1099511627777.0)})},
       [](auto& b) {
         // 4294967299 is 2^32 + 3 and 1099511627777 is 2^40 + 1, so passing either through 32 bits
         // would leave 3 or 1. Both are below 2^53, so the script's doubles hold them exactly. The
         // panel id travels in the command's `index` field.
         return b.dock_commands.size() == 1 && b.dock_commands[0].dock == 4294967299u &&
                b.dock_commands[0].index == 1099511627777u;
       }},
      {"per-button handlers accumulate", {handler("on_mouse_down_right", 4), handler("on_mouse_down_left", 5)},
       [](auto& b) {
         // Entries stand in the order the handlers were recorded, right before left, and not in
         // the order of the button enumeration. A `on_click` handler, in contrast, has a single
         // place that the last one takes.
         return b.on_mouse_down.size() == 2 && b.on_mouse_down[0].first == zoda::MouseButton::Right &&
                b.on_mouse_down[1].second == 5u;
       }},
      {"a later handler of one name replaces it", {handler("on_click", 1), handler("on_click", 2)},
       [](auto& b) { return b.on_click == 2u; }},
  };
  // Each row gets its own arena and fold, so nothing set by one row can leak into the next, and a
  // failing row does not stop the others.
  for (const BehaviorCase& c : cases) {
    Folded f(c.ops);
    EXPECT_TRUE(c.holds(f.r.behavior)) << c.what;
  }
}

// The state style is a node of its own that the div refers to by id, while the slot targets are
// bare numbers that the fold must pass through as given.
TEST(MaterializeFold, StateStylesReplaceAndSlotsKeepTheirFirstPlace) {
  Folded f({}, [](spec::SpecArena& a, spec::NodeId node) {
    // The style node is claimed and attached before its own `bg` is recorded. The colour still
    // shows up in the result because the fold reads the style node's operations after all of them
    // are in place. A failed ASSERT in here leaves only the lambda; the fold and the checks after
    // it still run.
    for (const char* color : {"#ff0000", "#00ff00"}) {
      spec::NodeId style = a.push(spec::Component::plain(spec::Kind::Div));
      ASSERT_TRUE(a.claim(style));
      ASSERT_TRUE(a.push_op(node, spec::SpecOp{spec::StateStyle{style, spec::intern("hover")}}));
      ASSERT_TRUE(a.push_op(style, param("bg", str(color))));
    }
    // The recorded order is trigger 7, content 8, trigger 9. Replacing in place gives trigger 9,
    // content 8; removing and appending would put content first.
    for (uint32_t target : {7u, 8u, 9u}) {
      const char* name = target == 8 ? "content" : "trigger";
      ASSERT_TRUE(a.push_op(node, spec::SpecOp{spec::Slot{target, spec::intern(name)}}));
    }
  });
  // The second hover style replaces the first, not merged into it.
  ASSERT_TRUE(f.r.states.hover);
  // The expected fill is made with the same colour reader that bridged values offer, so the check
  // does not depend on how a colour is stored.
  EXPECT_EQ(f.r.states.hover->background, zoda::style::Fill{zoda::Background::from(*Bridged::string("#00ff00").as_color())});
  // Two "trigger" slots keep one entry, at the first one's place, with the second target.
  ASSERT_EQ(f.r.slots.size(), 2u);
  EXPECT_EQ(f.r.slots[0].first, "trigger");
  EXPECT_EQ(f.r.slots[0].second, 9u);
  EXPECT_EQ(f.r.slots[1].first, "content");
}

// `w(10)` succeeds and `w("wide")` fails, so the width stays at 10 pixels: a failing style is
// skipped and does not reset the field. The capture comes before the fold because the message is
// written during it.
TEST(MaterializeFold, AFailingParameterStyleKeepsTheEarlierValueAndIsLogged) {
  shell_test::LogLines log;
  Folded f({param("w", num(10)), param("w", str("wide"))});
  EXPECT_EQ(f.r.base.size.width, zoda::Length(zoda::px(10)));
  EXPECT_EQ(log.count("style `w` failed during materialize: "), 1u);
}

TEST(MaterializeFold, NamesOutsideTheVocabularyAreLoggedOncePerDescription) {
  shell_test::LogLines log;
  // The list is const and copied into each fold, so all of them see the same three operations. The
  // negative number in `select_tab` cannot name a container, which is what drops the command.
  const std::vector<spec::SpecOp> ops = {behavior("glow"), handler("on_glow", 1), behavior("select_tab", {num(-1), num(2), num(0)})};
  mz::Reported first, second;
  // A `Reported` remembers what has been said for one description. The first pass writes the
  // messages, the second shares its memory and stays silent, and the third starts with an empty
  // one and writes again, which makes two of each. The scope must be opened before the fold and
  // ends with the loop body.
  for (mz::Reported* reported : {&first, &first, &second}) {
    mz::ReportScope scope(*reported);
    Folded f(ops);
  }
  EXPECT_EQ(log.count("unhandled component method `glow` reached materialize"), 2u);
  EXPECT_EQ(log.count("unhandled callback `on_glow` reached materialize"), 2u);
  EXPECT_EQ(log.count("`select_tab` did not name a container in a dock area; the command is dropped"), 2u);
  // Outside a drawing every time.
  Folded f(ops);
  // The log still holds the two earlier lines, so one more from the fold without a scope makes
  // three.
  EXPECT_EQ(log.count("unhandled component method `glow` reached materialize"), 3u);
}

// Names match exactly, with no trimming and no folding of case. The two lookups differ on failure:
// an unknown placement is logged, an unknown anchor is not.
TEST(MaterializeFold, DockPlacementsAndAnchorsByTheirWholeNames) {
  shell_test::LogLines log;
  struct Case {
    const char* name;
    // Empty when the name must be refused.
    std::optional<mz::DockPlacement> placement;
  };
  for (const Case& c : std::vector<Case>{{"center", mz::DockPlacement::Center},
                                         {"left", mz::DockPlacement::Left},
                                         {"bottom", mz::DockPlacement::Bottom},
                                         {"right", mz::DockPlacement::Right},
                                         {"Center", std::nullopt},
                                         {" left", std::nullopt}})
    EXPECT_EQ(mz::dock_placement(c.name), c.placement) << c.name;
  EXPECT_EQ(log.count("`Center` is not a dock placement; expected \"center\", \"left\", \"right\" or \"bottom\""), 1u);

  // The order must match the enumerators of `Anchor`, since the loop turns an index into the
  // expected value: "top_left" is 0 and "left_center" is 6. A new anchor has to be added at the
  // same position in both.
  const char* anchors[] = {"top_left", "top_right", "bottom_left", "bottom_right",
                           "top_center", "bottom_center", "left_center", "right_center"};
  for (size_t i = 0; i < std::size(anchors); ++i) EXPECT_EQ(mz::anchor_from_name(anchors[i]), mz::Anchor(i));
  // The refused placements have already written to this log, so silence is checked as no growth
  // from here and not as an empty log.
  const size_t lines = log.lines.size();
  EXPECT_EQ(mz::anchor_from_name("top-left"), std::nullopt);
  EXPECT_EQ(mz::anchor_from_name("Top_left"), std::nullopt);
  EXPECT_EQ(log.lines.size(), lines) << "an unknown anchor is silent";
}

// The warning functions are called directly with hand-made inputs, without a fold or a report
// scope. An empty `lines` means the call must say nothing.
TEST(MaterializeWarnings, EachWarningNamesTheComponentAndTheRemedy) {
  struct Case {
    const char* what;
    std::function<void()> warn;
    std::vector<std::string> lines;
  };
  // The inputs below are captured by reference in the table's lambdas, so they have to be declared
  // before it and stay alive until the loop has run.
  mz::Behavior with_id;
  with_id.id = zoda::SharedString("save");
  // Both fields are set but only `role` is in the honoured list, so a single line about
  // `tab_index` is expected.
  mz::Behavior role_and_index;
  role_and_index.role = zoda::accessibility::Role::Button;
  role_and_index.tab_index = 1;
  mz::StateStyles hover_only;
  hover_only.hover = std::make_unique<zoda::StyleRefinement>();
  zoda::StyleRefinement width;
  width.size.width = zoda::Length(zoda::px(3));
  const std::string_view honoured[] = {"role"};
  // The flag says whether the description gave the operation. Both are false, so naming them as
  // unsupported must not produce a line by itself.
  const std::pair<std::string_view, bool> unsupported[] = {{"open_delay", false}, {"anchor", false}};
  const std::pair<std::string_view, uint32_t> slots[] = {{"content", 3}, {"footer", 4}};
  const std::vector<Case> cases = {
      {"an id on a Button", [&] { mz::warn_ignored_key(with_id, "Button"); },
       {"id(\"save\") is ignored on a Button: it is already identified by the id passed to Button.new(...)"}},
      {"no id", [&] { mz::warn_ignored_key(mz::Behavior{}, "Button"); }, {}},
      {"role honoured, tab index not", [&] { mz::warn_unhonoured_a11y(role_and_index, "Switch", honoured); },
       {"`tab_index` is not wired on a Switch: base's Switch owns this part of its own focus and accessibility. Put it "
        "on an element around it"}},
      {"only a hover style", [&] { mz::warn_without_surface("Popover", zoda::StyleRefinement{}, hover_only, 0); },
       {"state styles on a Popover are ignored; put them on the element you gave to `trigger`"}},
      {"a width and three children", [&] { mz::warn_without_surface("Popover", width, mz::StateStyles{}, 3); },
       {"styles on a Popover are ignored: it has no box of its own. Style the element you gave to `trigger`, or the one "
        "you gave to `content`",
        "a Popover renders its `trigger` and `content` slots and nothing else, so the 3 ordinary children given to it "
        "are dropped"}},
      {"nothing unsupported given", [&] { mz::warn_unsupported("Popup", unsupported); }, {}},
      {"two unread slots", [&] { mz::warn_unread_slots(slots, "Button"); },
       {"Button has no `content` slot, so the element given to it is not rendered at all: a slot element is not drawn "
        "as an ordinary child",
        "Button has no `footer` slot, so the element given to it is not rendered at all: a slot element is not drawn as "
        "an ordinary child"}},
  };
  // A fresh capture for each row makes the counts start at zero. The number of lines is asserted
  // before indexing, which keeps `log.lines[i]` in range; a mismatch there ends the whole test, so
  // later rows do not run.
  for (const Case& c : cases) {
    shell_test::LogLines log;
    c.warn();
    ASSERT_EQ(log.lines.size(), c.lines.size()) << c.what;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // The search includes the level and the log target with its two spaces, so a message sent at
      // another level fails even if its words are right. Lines are compared in the order they were
      // written.
      EXPECT_NE(log.lines[i].find("WARN  rizi_vivuz::materialize: " + c.lines[i]), std::string::npos)
          << c.what << "\n" << log.lines[i];
    }
  }
}

}  // namespace materialize_fold_test
