// Actions: NoAction and Unbind, registration before main and the registry built from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "support/json.h"
#include "zoda/keymap/action.h"
#include "zoda_test/expect_fatal.h"

namespace zoda_action_test {

// Has no documentation, so the registry below counts three documented types out of four.
ZODA_UNIT_ACTION(Toggle, "test::Toggle");

// Carries data but has no build function, so it can be made in code while the registry refuses to
// build it from JSON.
struct Confirm final : zoda::action::ActionBase<Confirm> {
  static constexpr std::string_view action_name = "test::Confirm";
  static constexpr std::string_view documentation = "Confirms, with or without the secondary choice.";
  explicit Confirm(bool secondary_) : secondary(secondary_) {}
  // Compares `secondary`, which is what lets partial_eq tell Confirm(true) from Confirm(false).
  friend bool operator==(const Confirm&, const Confirm&) = default;
  bool secondary;
};

// Has two aliases and a deprecation message. It is left out of the registrations before main, so
// the loaded registry expects no aliases; the tests that need it link it into a list by hand.
struct Renamed final : zoda::action::ActionBase<Renamed> {
  static constexpr std::string_view action_name = "test::Renamed";
  static constexpr std::array<std::string_view, 2> deprecated_aliases{"test::OldName", "test::OlderName"};
  static constexpr std::string_view deprecation_message = "use test::Renamed";
  // The value is ignored, so building by name or by alias works with any input.
  static zoda::action::BuildResult build(const support::json::Value&) { return std::make_unique<Renamed>(); }
  friend bool operator==(const Renamed&, const Renamed&) { return true; }
};

}  // namespace zoda_action_test

// Registration happens while globals are initialised, before any test runs. Each type added here
// must also be added to the exact names and counts expected of the loaded registry.
ZODA_REGISTER_ACTION(zoda_action_test::Toggle)
ZODA_REGISTER_ACTION(zoda_action_test::Confirm)

namespace zoda_action_test {
namespace {

using support::json::Value;
using zoda::ActionRegistry;
using zoda::NoAction;
using zoda::Unbind;
using zoda::action::ActionRegistration;
using zoda::action::macro_action_data;

TEST(Action, NoActionIsBuiltFromAnyValueAndEqualsItself) {
  // Null, a number, an object and a string: none of them may be turned down, as the input is not
  // used.
  for (const Value& input : {Value(), Value(3), Value::object(), Value("x")}) {
    auto built = NoAction::build(input);
    ASSERT_TRUE(built);
    EXPECT_TRUE(zoda::action::is_no_action(**built));
    EXPECT_FALSE(zoda::action::is_unbind(**built));
    EXPECT_TRUE((*built)->partial_eq(NoAction{}));
    EXPECT_EQ((*built)->name(), "vav::NoAction");
  }
}

TEST(Action, UnbindCarriesTheNameOfAString) {
  auto built = Unbind::build(Value("input::Copy"));
  ASSERT_TRUE(built);
  // Points into the action that `built` owns, so it is good only as long as `built` is.
  const Unbind* unbind = (*built)->downcast<Unbind>();
  ASSERT_NE(unbind, nullptr);
  EXPECT_EQ(unbind->unbound, "input::Copy");
  EXPECT_TRUE(zoda::action::is_unbind(*unbind));
  // A value of the wrong type comes back as an error whose text names both what was found and what
  // was wanted.
  EXPECT_EQ(Unbind::build(Value(5)).error(), "invalid type: integer `5`, expected a string");
  EXPECT_TRUE(unbind->partial_eq(Unbind("input::Copy")));
  EXPECT_FALSE(unbind->partial_eq(Unbind("input::Cut")));
  // Actions of different types are unequal, whichever of the two is asked.
  EXPECT_FALSE(unbind->partial_eq(NoAction{}));
  EXPECT_FALSE(NoAction{}.partial_eq(*unbind));
  // Pins the length of the text, so a change to the wording has to change this number too.
  EXPECT_EQ(Unbind::documentation.size(), 229u);
  Value schema = *Unbind::json_schema();
  EXPECT_EQ(*schema.find("type"), Value("string"));
  EXPECT_EQ(*schema.find("description"), Value(Unbind::documentation));
}

TEST(Action, CloneAndEqualityFollowTheData) {
  Confirm yes(true);
  zoda::BoxedAction copy = yes.boxed_clone();
  EXPECT_TRUE(copy->partial_eq(yes));
  EXPECT_FALSE(copy->partial_eq(Confirm(false)));
  // The other action's type is compared before its data, so a mismatch is plain inequality and not
  // an error.
  EXPECT_FALSE(copy->partial_eq(Toggle{}));
  EXPECT_EQ(copy->action_type(), zoda::type_id<Confirm>());
  EXPECT_EQ(copy->downcast<Toggle>(), nullptr);
  EXPECT_TRUE(Toggle{}.partial_eq(Toggle{}));
}

TEST(ActionRegistry, HoldsEveryTypeRegisteredBeforeMain) {
  ActionRegistry registry = ActionRegistry::load_registered();
  std::vector<std::string_view> names = registry.all_action_names();
  // The order of registration across source files is not fixed, so the names are sorted before
  // they are compared.
  std::ranges::sort(names);
  // The list is exact for the whole test program: an action registered in any file linked into it
  // would show up here.
  EXPECT_EQ(names, (std::vector<std::string_view>{"test::Confirm", "test::Toggle", "vav::NoAction", "vav::Unbind"}));
  EXPECT_EQ(registry.type_count(), 4u);
  EXPECT_EQ(registry.alias_count(), 0u);
  EXPECT_EQ(registry.deprecation_count(), 0u);
  EXPECT_EQ(registry.documentation_count(), 3u);
  EXPECT_EQ(registry.documentation("vav::NoAction"), NoAction::documentation);
  EXPECT_EQ(registry.documentation("vav::Unbind"), Unbind::documentation);
  EXPECT_EQ(registry.documentation("test::Toggle"), std::nullopt);
  EXPECT_EQ(registry.name_for_type(zoda::type_id<Toggle>()), "test::Toggle");

  // An action without data ignores its input, so 17 does no harm.
  auto toggle = registry.build_action("test::Toggle", Value(17));
  ASSERT_TRUE(toggle);
  EXPECT_TRUE((*toggle)->partial_eq(Toggle{}));
  // A known action that can't be built and an unknown name give different errors.
  EXPECT_EQ(registry.build_action("test::Confirm", Value()).error(), "test::Confirm cannot be built from JSON");
  EXPECT_EQ(registry.build_action("test::Missing", Value()).error(), "no action named `test::Missing`");
  auto unbind = registry.build_action("vav::Unbind", Value("test::Toggle"));
  ASSERT_TRUE(unbind);
  EXPECT_TRUE((*unbind)->partial_eq(Unbind("test::Toggle")));
  EXPECT_TRUE(registry.json_schema("vav::Unbind"));
  EXPECT_FALSE(registry.json_schema("vav::NoAction"));
}

TEST(ActionRegistry, WalksTheNewestRegistrationFirstWithAliasesBeforeTheirName) {
  // Each entry points to the one registered before it, so the chain runs from c through b to a,
  // and the registry is given its newest end.
  ActionRegistration a{&macro_action_data<Toggle>};
  ActionRegistration b{&macro_action_data<Renamed>, &a};
  ActionRegistration c{&macro_action_data<Confirm>, &b};
  ActionRegistry registry = ActionRegistry::from_registrations(&c);
  // c gives Confirm, b gives its two aliases in declared order and then its own name, and a gives
  // Toggle. The names are not sorted here because the order is what is being tested.
  EXPECT_EQ(registry.all_action_names(), (std::vector<std::string_view>{"test::Confirm", "test::OldName",
                                                                        "test::OlderName", "test::Renamed",
                                                                        "test::Toggle"}));
  EXPECT_EQ(registry.alias_target("test::OlderName"), "test::Renamed");
  EXPECT_EQ(registry.deprecation_message("test::Renamed"), "use test::Renamed");
  // Building through an alias runs the build function of the action it stands for.
  EXPECT_TRUE(registry.build_action("test::OldName", Value()));
  // Five names but three types, since aliases are not counted as types.
  EXPECT_EQ(registry.type_count(), 3u);
}

TEST(ActionRegistry, ANameRegisteredTwiceIsFatal) {
  ActionRegistration first{&macro_action_data<Toggle>};
  ActionRegistration again{&macro_action_data<Toggle>, &first};
  EXPECT_FATAL((void)ActionRegistry::from_registrations(&again),
               "action with name `test::Toggle` already registered (might be registered in a deprecated alias)");
  // The aliases clash here as well, yet the message has to give the action's own name.
  ActionRegistration renamed{&macro_action_data<Renamed>};
  ActionRegistration renamed_again{&macro_action_data<Renamed>, &renamed};
  EXPECT_FATAL((void)ActionRegistry::from_registrations(&renamed_again),
               "action with name `test::Renamed` already registered (might be registered in a deprecated alias)");
}

}  // namespace
}  // namespace zoda_action_test
