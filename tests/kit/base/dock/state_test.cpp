// The saved dock state as JSON: the compact writer, the reader's accepted forms and its errors.
#include "kit/base/dock/state.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>

#include "tests/kit/base/dock/worked_example.h"

namespace kit_dock_state_test {
namespace {

using dedo_rive::dock::DockAreaState;
using dedo_rive::dock::DockPlacement;
using dedo_rive::dock::DockState;
using dedo_rive::dock::PanelInfo;
using dedo_rive::dock::PanelState;
using dedo_rive::dock::state::parse_dock_area_state;
using dedo_rive::dock::state::read_panel_state;
using dedo_rive::dock::state::to_json;
using support::json::Value;

// An empty centre, as the writer writes one.
constexpr std::string_view kCentre = R"({"panel_name":"StackPanel","children":[],"info":{"stack":{"sizes":[],"axis":0}}})";

// Puts the empty centre between two pieces of text. The first piece has to end just after the
// "center" key's colon; the second has to close the state object and by default does nothing else,
// so with_centre(R"({"version":null,"center":)") is a complete state without docks.
std::string with_centre(std::string_view before, std::string_view after = "}") {
  return std::string(before) + std::string(kCentre) + std::string(after);
}

TEST(DockState, TheWorkedExampleReadsAndWritesBackCompactly) {
  // Both spellings of the example must give the same compact text: spacing is not kept, and
  // compact text read and written again does not change.
  for (std::string_view text : {dock_example::kSpaced, dock_example::kCompact}) {
    auto state = parse_dock_area_state(text);
    ASSERT_TRUE(state) << state.error().to_string();
    EXPECT_EQ(to_json(*state), dock_example::kCompact);
  }
  auto state = parse_dock_area_state(dock_example::kCompact);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->version, 3u);
  ASSERT_TRUE(state->left_dock);
  EXPECT_EQ(state->left_dock->placement, DockPlacement::Left);
  // The size is compared as a float, and 240 has an exact float value, so plain equality is
  // enough.
  EXPECT_EQ(state->left_dock->size, 240.0f);
  // A dock that is not in the saved state is an empty optional here, not a dock with default
  // fields.
  EXPECT_FALSE(state->right_dock || state->bottom_dock);
  ASSERT_TRUE(state->center.info.stack());
  // The 0 stays a plain 0 at this level. Reading it as "no fixed size" is left to the conversion
  // into a pane tree, so the state can be written back unchanged.
  EXPECT_EQ(state->center.info.stack()->sizes, (std::vector<float>{640, 0}));
  // The path goes through the centre's first tab group to its second tab. The payload is kept as a
  // JSON value, and its number has to compare equal to an integer 2.
  EXPECT_EQ(state->center.children[0].children[1].info.panel()->value, Value(Value::Object{{"page", Value(2)}}));
}

TEST(DockState, Writer) {
  struct Case {
    const char* name;
    DockAreaState state;
    std::string expected;
  };
  // The base the other two states are copied from. The centre is set by hand because a default
  // PanelState is a plain panel with a null payload, not an empty split.
  DockAreaState no_docks;
  no_docks.center = PanelState("StackPanel", {}, PanelInfo{PanelInfo::Stack{}});

  DockAreaState odd_numbers = no_docks;
  // The largest 64-bit unsigned value, 2^64 - 1. It has to be written as an integer: passed
  // through a double it would round up to 18446744073709551616.
  odd_numbers.version = 18446744073709551615u;
  // 0.1f must come out as 0.1, the shortest text that reads back as the same 32-bit float; widened
  // to a double first it would print as 0.10000000149011612. The case compares text only, because
  // the reader accepts no null in sizes.
  odd_numbers.center.info.variant = PanelInfo::Stack{
      {std::numeric_limits<float>::quiet_NaN(), 1.5f, -std::numeric_limits<float>::infinity(), 0.1f, 1e20f}, 1};
  // The fields are panel, placement, size and open, in that order. The infinite size shows that a
  // dock's own float follows the same null rule as the sizes of a split.
  odd_numbers.bottom_dock = DockState{PanelState(), DockPlacement::Bottom, std::numeric_limits<float>::infinity(), false};

  DockAreaState text = no_docks;
  text.center = PanelState("a \"quoted\"\n name");
  // An active index of 7 on a record without children: the writer puts out the number as it is and
  // does not check it against the tabs.
  text.center.info.variant = PanelInfo::Tabs{7};
  text.right_dock = DockState{PanelState("x"), DockPlacement::Right, 12, true};

  // An absent version and an absent dock are treated differently: the version is written as null,
  // while the dock's key is left out altogether.
  const Case cases[] = {
      {"no docks and no version: only version (null) and center", no_docks,
       R"({"version":null,"center":)" + std::string(kCentre) + "}"},
      {"floats that are not finite as null, the others shortest with a point", odd_numbers,
       R"({"version":18446744073709551615,"center":{"panel_name":"StackPanel","children":[],"info":{"stack":)"
       R"({"sizes":[null,1.5,null,0.1,1e20],"axis":1}}},"bottom_dock":{"panel":{"panel_name":"","children":[],)"
       R"("info":{"panel":null}},"placement":"bottom","size":null,"open":false}})"},
      {"names escaped; a dock without a name", text,
       R"({"version":null,"center":{"panel_name":"a \"quoted\"\n name","children":[],"info":{"tabs":)"
       R"({"active_index":7}}},"right_dock":{"panel":{"panel_name":"x","children":[],"info":{"panel":null}},)"
       R"("placement":"right","size":12.0,"open":true}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_json(c.state), c.expected);
  }
}

TEST(DockState, ReaderAcceptedForms) {
  struct Case {
    const char* name;
    std::string text;
    // What the writer makes of the state that was read. Comparing text covers all fields at once
    // and shows the one form that the different spellings come down to.
    std::string written;
  };
  // Taken from the library's own formatter, so the clamping case below does not depend on how the
  // digits of the largest float are spelled out.
  const std::string max_float = support::json::format_f32(FLT_MAX);
  // In array form the position names the field: a panel is name, children, info; a split is sizes,
  // axis; a dock is panel, placement, size, open. A panel's payload is not a record, so its [1]
  // stays an array. In the last case 1e39 lies beyond the largest float, about 3.4e38, and becomes
  // that largest float with its sign kept, and the dock under "left_dock" is written back there
  // with its placement "right".
  const Case cases[] = {
      {"every record as an array of its fields",
       R"([3, ["StackPanel", [["TabPanel", [["p", [], {"panel": [1]}]], {"tabs": [0]}]], {"stack": [[10], 1]}],)"
       R"( [["TabPanel", [], {"tabs": {"active_index": 0}}], "left", 5, false], null, null])",
       R"({"version":3,"center":{"panel_name":"StackPanel","children":[{"panel_name":"TabPanel","children":)"
       R"([{"panel_name":"p","children":[],"info":{"panel":[1]}}],"info":{"tabs":{"active_index":0}}}],)"
       R"("info":{"stack":{"sizes":[10.0],"axis":1}}},"left_dock":{"panel":{"panel_name":"TabPanel",)"
       R"("children":[],"info":{"tabs":{"active_index":0}}},"placement":"left","size":5.0,"open":false}})"},
      {"a placement as a one-key object with null; integers where floats go",
       with_centre(R"({"center":)", R"(,"bottom_dock":{"panel":)" + std::string(kCentre) +
                                        R"(,"placement":{"bottom":null},"size":3,"open":true}})"),
       with_centre(R"({"version":null,"center":)", R"(,"bottom_dock":{"panel":)" + std::string(kCentre) +
                                                        R"(,"placement":"bottom","size":3.0,"open":true}})")},
      {"unknown keys are skipped with their values, in every record",
       R"({"theme":{"x":[1]},"center":{"panel_name":"StackPanel","extra":null,"children":[],)"
       R"("info":{"stack":{"sizes":[],"axis":0,"weights":[1]}}}})",
       with_centre(R"({"version":null,"center":)")},
      {"no version, null docks", with_centre(R"({"left_dock":null,"center":)", R"(,"right_dock":null})"),
       with_centre(R"({"version":null,"center":)")},
      {"any axis; a dock under another key keeps its own placement; a size past the float range is the largest",
       R"({"version":0,"center":{"panel_name":"StackPanel","children":[],"info":{"stack":{"sizes":[1e39,-1e39],"axis":7}}},)"
       R"("left_dock":{"panel":)" + std::string(kCentre) + R"(,"placement":"right","size":1e300,"open":true}})",
       R"({"version":0,"center":{"panel_name":"StackPanel","children":[],"info":{"stack":{"sizes":[)" + max_float +
           ",-" + max_float + R"(],"axis":7}}},"left_dock":{"panel":)" + std::string(kCentre) +
           R"(,"placement":"right","size":)" + max_float + R"(,"open":true}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = parse_dock_area_state(c.text);
    // ASSERT rather than EXPECT, since the next line reads the state and there is none after an
    // error.
    ASSERT_TRUE(state) << state.error().to_string();
    EXPECT_EQ(to_json(*state), c.written);
  }
}

TEST(DockState, ReaderErrors) {
  struct Case {
    const char* name;
    std::string text;
    // Compared in full, so a change to the wording of a reader message has to be made here too.
    std::string message;
  };
  // Builds a state whose left dock has a valid panel, leaving the remaining fields to the case.
  // The text passed in has to start with a comma, because it follows the panel's value directly.
  auto dock = [](std::string_view members) {
    return with_centre(R"({"center":)", R"(,"left_dock":{"panel":)" + std::string(kCentre) + std::string(members) + "}}");
  };
  // Builds a state whose centre is correct except for its info, so the error can come from nowhere
  // else.
  auto info = [](std::string_view info) {
    return R"({"center":{"panel_name":"a","children":[],"info":)" + std::string(info) + "}}";
  };
  // Integer fields go by how a number is written, not by its value: 1.0 and 1e2 are floating point
  // and are refused for a u64, though a float field takes a plain 3. "center" is a known placement
  // name, listed in the message for "top", but a dock may not use it, so it gets an error of its
  // own in both the text and the object form.
  const Case cases[] = {
      {"a required record missing", R"({"version":1})", "missing field `center`"},
      {"a required field missing in a variant", info(R"({"stack":{"sizes":[]}})"), "missing field `axis`"},
      {"a field given twice", R"({"center":{"panel_name":"a","panel_name":"b","children":[],"info":{"panel":null}}})",
       "duplicate field `panel_name`"},
      {"a dock given twice", with_centre(R"({"left_dock":null,"left_dock":null,"center":)"), "duplicate field `left_dock`"},
      {"an unknown variant of info", info(R"({"grid":{}})"),
       "unknown variant `grid`, expected one of `stack`, `tabs`, `panel`"},
      {"an unknown placement", dock(R"(,"placement":"top","size":1,"open":true)"),
       "unknown variant `top`, expected one of `center`, `left`, `bottom`, `right`"},
      {"a string for a record", R"({"center":"x"})", R"(invalid type: string "x", expected struct PanelState)"},
      {"a whole state of the wrong type", "true", "invalid type: boolean `true`, expected struct DockAreaState"},
      {"a record as a short array", with_centre(R"({"center":)", R"(,"left_dock":[{"panel_name":"a","children":[],"info":{"panel":null}},"left"]})"),
       "invalid length 2, expected struct DockState with 4 elements"},
      {"an empty array for the state", "[]", "invalid length 0, expected struct DockAreaState with 5 elements"},
      {"a record as a long array", R"({"center":["a",[],{"panel":null},4]})",
       "invalid length 4, expected fewer elements in array"},
      {"1.0 for an axis", info(R"({"stack":{"sizes":[],"axis":1.0}})"), "invalid type: floating point `1.0`, expected u64"},
      {"an exponent for an active index", info(R"({"tabs":{"active_index":1e2}})"),
       "invalid type: floating point `100.0`, expected u64"},
      {"a negative version", with_centre(R"({"version":-1,"center":)"), "invalid type: integer `-1`, expected u64"},
      {"null inside sizes", info(R"({"stack":{"sizes":[1,null],"axis":0}})"), "invalid type: null, expected f32"},
      {"a text for a size", dock(R"(,"placement":"left","size":"wide","open":true)"),
       R"(invalid type: string "wide", expected f32)"},
      {"a text for open", dock(R"(,"placement":"left","size":1,"open":"yes")"),
       R"(invalid type: string "yes", expected a boolean)"},
      {"children that are no list", R"({"center":{"panel_name":"a","children":{},"info":{"panel":null}}})",
       "invalid type: map, expected a sequence"},
      {"a name that is no text", R"({"center":{"panel_name":7,"children":[],"info":{"panel":null}}})",
       "invalid type: integer `7`, expected a string"},
      {"info with two keys", info(R"({"panel":null,"tabs":{"active_index":0}})"),
       "invalid value: map, expected map with a single key"},
      {"info as a bare variant name", info(R"("tabs")"), "invalid type: unit variant, expected struct variant"},
      {"info as a number", info("3"), "invalid type: integer `3`, expected variant identifier"},
      {"a placement with a value", dock(R"(,"placement":{"left":1},"size":1,"open":true)"),
       "invalid type: integer `1`, expected unit variant"},
      {"a dock placed at the centre", dock(R"(,"placement":"center","size":1,"open":true)"),
       "invalid value: dock placement `center`, expected `left`, `bottom` or `right`"},
      {"a dock placed at the centre, object form", dock(R"(,"placement":{"center":null},"size":1,"open":true)"),
       "invalid value: dock placement `center`, expected `left`, `bottom` or `right`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto state = parse_dock_area_state(c.text);
    // If a wrong text is accepted after all, the failure prints the state that was read from it;
    // the message is evaluated in that case alone.
    ASSERT_FALSE(state) << to_json(*state);
    EXPECT_EQ(state.error().message, c.message);
    EXPECT_GT(state.error().pos.line, 0u);  // read from text: the place is known
  }

  // Not JSON at all: the text reader's own error.
  auto broken = parse_dock_area_state("{\"center\":");
  ASSERT_FALSE(broken);
  // Checks that there is a message but not its wording, which comes from the JSON text parser and
  // not from the state reader.
  EXPECT_FALSE(broken.error().message.empty());
}

TEST(DockState, NestingIsBoundedForValuesMadeInMemory) {
  // The innermost record, a plain panel with no children. It counts as one level in the sums
  // below.
  Value leaf = Value(Value::Object{{"panel_name", "p"}, {"children", Value::array()}, {"info", Value(Value::Object{{"panel", nullptr}})}});
  // Puts one more tab group record around a value, so each call adds exactly one record to the
  // depth.
  auto wrap = [](Value child) {
    return Value(Value::Object{{"panel_name", "TabPanel"},
                               {"children", Value(Value::Array{std::move(child)})},
                               {"info", Value(Value::Object{{"tabs", Value(Value::Object{{"active_index", 0}})}})}});
  };
  Value deep = leaf;
  // 128 wrappers around the leaf make 129 records. The value is built in memory and given to
  // read_panel_state directly, so no text parser with a depth limit of its own comes first.
  for (int i = 0; i < 128; ++i) deep = wrap(std::move(deep));
  EXPECT_TRUE(read_panel_state(deep));  // 129 records deep
  // The 130th record. Testing both sides of the limit fixes it exactly: a limit one lower would
  // fail the check above, and one higher would let this value through.
  deep = wrap(std::move(deep));
  auto refused = read_panel_state(deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "recursion limit exceeded");
}

TEST(DockState, PanelStateConstructors) {
  // An empty name and a null payload. This is also what node_to_state saves for a panel that its
  // source does not know, so a change to these defaults changes saved layouts.
  EXPECT_EQ(to_json(PanelState()), R"({"panel_name":"","children":[],"info":{"panel":null}})");
  EXPECT_EQ(to_json(PanelState("editor")), R"({"panel_name":"editor","children":[],"info":{"panel":null}})");
}

}  // namespace
}  // namespace kit_dock_state_test
