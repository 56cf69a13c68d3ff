/*
 * Checks the application menu from three sides: command names turned into actions, actions built
 * by name through the registry, and the menu set up by init() together with its handlers. The last
 * test runs in a TestApp and reads the results from the test platform and the request channel.
 */
#include "src/app_menu/app_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "src/keys/keymap.h"
#include "src/mods/request.h"
#include "support/json.h"
#include "zoda_test/app.h"

namespace mirvo_app::app_menu {
namespace {

using zoda::platform::app_menu::MenuItem;

// Item names as the menu lists them; "-" for a separator.
std::vector<std::string> item_names(const std::vector<MenuItem>& items) {
  std::vector<std::string> names;
  for (const MenuItem& item : items) {
    if (const auto* action = std::get_if<MenuItem::ActionItem>(&item.kind)) names.push_back(action->name);
    else names.push_back(std::holds_alternative<MenuItem::Separator>(item.kind) ? "-" : "?");
  }
  return names;
}

// Several null rows are near misses, such as another case, a trailing space or a missing letter,
// so a lookup that trims, folds case or accepts prefixes fails here.
TEST(AppMenu, CommandNamesMapExactlyToTheFiveActions) {
  struct Case {
    const char* command;
    const char* action;  // nullptr: none
  };
  const Case cases[] = {
      {"app.settings", "mirvo::Settings"}, {"app.hide", "mirvo::Hide"},       {"app.hide_others", "mirvo::HideOthers"},
      {"app.show_all", "mirvo::ShowAll"},  {"app.quit", "mirvo::Quit"},       {"app.qit", nullptr},
      {"app.Quit", nullptr},               {"App.quit", nullptr},             {"app.quit ", nullptr},
      {"", nullptr},                       {"app.hide_other", nullptr},       {"tab.new", nullptr},
  };
  for (const Case& c : cases) {
    zoda::BoxedAction action = app_menu::action(c.command);
    if (!c.action) {
      EXPECT_EQ(action, nullptr) << c.command;
      continue;
    }
    // A null action has to end the test here, since the next check dereferences it.
    ASSERT_NE(action, nullptr) << c.command;
    EXPECT_EQ(action->name(), c.action) << c.command;
  }
}

// The inputs cover null, a number, an object and a string: the JSON must not affect whether an
// action is built.
TEST(AppMenu, EveryActionBuildsFromAnyJson) {
  zoda::action::ActionRegistry registry = zoda::action::ActionRegistry::load_registered();
  const char* inputs[] = {"null", "17", R"({"a":[1,2],"b":"x"})", "\"text\""};
  for (const char* name : {"mirvo::Settings", "mirvo::Hide", "mirvo::HideOthers", "mirvo::ShowAll", "mirvo::Quit"})
    for (const char* input : inputs) {
      auto built = registry.build_action(name, *support::json::parse(input));
      ASSERT_TRUE(built) << name << " " << input;
      EXPECT_EQ((*built)->name(), name);
    }
}

TEST(AppMenu, TheMenuAndItsHandlers) {
  zoda_test::app::TestApp t;
  t.update([](zoda::App& app) { init(app); });
  std::optional<std::vector<zoda::OwnedMenu>> menus = t.platform().get_menus();
  ASSERT_TRUE(menus);
  ASSERT_EQ(menus->size(), 1u);
  EXPECT_EQ((*menus)[0].name, "Mirvo");
  EXPECT_EQ(item_names((*menus)[0].items),
            (std::vector<std::string>{"Settings", "-", "Hide Mirvo", "-", "Quit Mirvo"}));

  // Settings goes to the window as the "app.settings" command on the request channel.
  mods::RequestReceiver requests = mods::install_request_channel();
  t.update([](zoda::App& app) {
    app.dispatch_action(keys::menu::Settings{});
    app.dispatch_action(keys::menu::Hide{});
    app.dispatch_action(keys::menu::Quit{});
  });
  // try_recv() does not wait, so work queued by the dispatches has to run first.
  t.run_until_parked();
  std::optional<mods::Request> request = requests.try_recv();
  // Done before the assertions: a failing ASSERT returns at once and would leave the channel
  // installed for later tests.
  mods::forget_request_channel();
  ASSERT_TRUE(request);
  const auto* run = std::get_if<mods::Request::Run>(&request->what);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->name, "app.settings");
  EXPECT_TRUE(run->args.is_null());
  EXPECT_TRUE(t.platform().hidden());
  EXPECT_EQ(t.platform().quit_requests(), 1u);
}

}  // namespace
}  // namespace mirvo_app::app_menu
