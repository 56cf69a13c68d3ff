// The start-up before the window, step by step over the fake core and a private home: settings,
// the core found, connected and checked, what a start says when the core cannot be used, and the
// stand-in that answers for the missing window from the state found.
#include "src/cli/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "src/control/stand_in.h"
#include "src/mirror/mirror.h"
#include "src/core_bin/core_bin.h"
#include "src/mrc/check.h"
#include "src/settings/person.h"
#include "tests/app/cli/startup_fixture.h"

namespace cli = mirvo_app::cli;
namespace control = mirvo_app::control;
namespace json = support::json;
namespace setup = mirvo_app::setup;
namespace settings = mirvo_app::settings;
namespace model = mirvo_app::model;

namespace {

using mirvo_test::Captured;
using mirvo_test::StartupTest;

std::string startup_read(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fix a person would choose: `yes` answers every question.
cli::CoreFix startup_fix(bool yes, std::vector<std::string>& asked, std::string installed = {}) {
  cli::CoreFix fix;
  fix.ask = [yes, &asked](std::string_view question) {
    asked.emplace_back(question);
    return yes;
  };
  fix.install = [installed]() -> std::expected<std::string, std::string> {
    if (installed.empty()) return std::unexpected("the installer failed");
    return installed;
  };
  fix.update = [](const std::string&) -> std::expected<std::string, std::string> {
    mirvo_test::startup_core_script({mirvo_test::startup_good_hello});  // now it is new enough
    return std::string("mrc 0.1.13");
  };
  return fix;
}

}  // namespace

TEST_F(StartupTest, ReadsTheSettingsAndReportsWhyTheyWereNotApplied) {
  // No settings.json: the default file is written and read.
  cli::StartSettings first = cli::load_settings();
  ASSERT_TRUE(first.person) << first.person.error();
  EXPECT_EQ(first.effective.zoom, 1.0f);
  EXPECT_TRUE(std::filesystem::exists(home_.home() + "/settings.json"));

  write_home_file("settings.json", R"({"zoom": 7, "telemetry": false})");
  cli::StartSettings broken = cli::load_settings();
  ASSERT_FALSE(broken.person);
  EXPECT_EQ(broken.effective.zoom, 1.0f) << "the defaults stand in";
  EXPECT_EQ(startup_read(home_.home() + "/settings.error"), "settings.json was not applied: zoom 7 is outside 0.5..3\n");

  write_home_file("settings.json", R"({"zoom": 1.5, "theme": "no-such-theme", "core": "~/bin/mrc"})");
  cli::StartSettings good = cli::load_settings();
  ASSERT_TRUE(good.person);
  EXPECT_EQ(good.effective.zoom, 1.5f);
  EXPECT_EQ(good.person->core, "~/bin/mrc");
  EXPECT_FALSE(good.effective.problems().empty()) << "an unknown theme is a problem of the settings in effect";
  EXPECT_FALSE(std::filesystem::exists(home_.home() + "/settings.error")) << "a good read removes the report";
}

TEST_F(StartupTest, FindsConnectsAndChecksTheCore) {
  struct Case {
    const char* name;
    std::string script;
    bool found;
    bool ready;
    std::optional<setup::Need> need;
    bool failure_line;
  };
  const Case cases[] = {
      {"usable", mirvo_test::startup_good_hello, true, true, std::nullopt, false},
      {"too old", mirvo_test::startup_old_hello, true, false, setup::Need{setup::Need::Outdated{"0.1.5", "0.1.11"}}, false},
      {"refuses the hello", mirvo_test::startup_refused_hello, true, false, setup::Need{setup::Need::Missing{}}, true},
  };
  for (const Case& c : cases) {
    core_script({c.script});
    Captured err;
    cli::CoreState state = cli::connect_core(std::nullopt, {stdout, err.file()});
    EXPECT_EQ(state.core != nullptr, c.ready) << c.name;
    EXPECT_EQ(state.need, c.need) << c.name;
    EXPECT_EQ(state.program, at("cores/mirvo-core")) << c.name;
    if (c.failure_line) {
      EXPECT_EQ(err.text(),
                "mirvo-app: core refused hello: {\"message\":\"this core serves another user\"}\n")
          << c.name;
      EXPECT_EQ(state.failure, "core refused hello: {\"message\":\"this core serves another user\"}");
    } else {
      EXPECT_EQ(err.text(), "") << c.name;
    }
  }
  // Nothing where the core is looked for.
  ::setenv("MIRVO_CORE_DIRS", at("nowhere").c_str(), 1);
  cli::CoreState none = cli::connect_core(std::nullopt, {stdout, stderr});
  EXPECT_EQ(none.need, setup::Need{setup::Need::Missing{}});
  EXPECT_EQ(none.program, "");
  EXPECT_EQ(none.failure, std::nullopt);
}

TEST_F(StartupTest, TheCoreSettingIsHonouredFirst) {
  std::filesystem::create_directories(at("user/tools"));
  std::filesystem::create_symlink(MIRVO_FAKE_CORE, at("user/tools/mrc"));
  ::setenv("MIRVO_CORE_DIRS", at("nowhere").c_str(), 1);
  write_home_file("settings.json", R"({"core": "~/tools/mrc"})");
  core_script({mirvo_test::startup_good_hello});
  cli::StartSettings settings = cli::load_settings();
  ASSERT_TRUE(settings.person);
  cli::CoreState state = cli::connect_core(settings.person->core, {stdout, stderr});
  EXPECT_TRUE(state.core);
  EXPECT_EQ(state.program, at("user/tools/mrc"));
  EXPECT_TRUE(std::string(std::getenv("PATH")).starts_with(at("user/tools") + ":")) << "its folder leads PATH";
}

TEST_F(StartupTest, WithoutAWindowTheSetupIsExplainedAndItsFixOffered) {
  std::vector<std::string> asked;
  // Missing, and nobody to ask: explained, nothing asked of anyone who cannot answer.
  {
    Captured err;
    cli::CoreState state = cli::settle_core({nullptr, setup::Need{setup::Need::Missing{}}, "", std::nullopt},
                                            {stdout, err.file()}, startup_fix(false, asked));
    EXPECT_FALSE(state.core);
    const std::string text = err.text();
    EXPECT_TRUE(text.starts_with("mirvo-app: Mirvo needs mirvo-core. mirvo-core runs your terminals and agents")) << text;
    EXPECT_NE(text.find("mirvo-app: install it with curl -fsSL "), std::string::npos) << text;
    EXPECT_NE(text.find("/core/install.sh | sh, or name it as \"core\" in " + home_.home() + "/settings.json\n"),
              std::string::npos)
        << text;
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Install mirvo-core into ~/.local/bin now?");
  }
  // Missing, asked and installed: the new core is connected and checked.
  {
    core_script({mirvo_test::startup_good_hello});
    Captured err;
    cli::CoreState state = cli::settle_core({nullptr, setup::Need{setup::Need::Missing{}}, "", std::nullopt},
                                            {stdout, err.file()}, startup_fix(true, asked, at("cores/mirvo-core")));
    EXPECT_TRUE(state.core) << err.text();
    EXPECT_EQ(state.program, at("cores/mirvo-core"));
  }
  // An installation that fails says why.
  {
    Captured err;
    cli::CoreState state = cli::settle_core({nullptr, setup::Need{setup::Need::Missing{}}, "", std::nullopt},
                                            {stdout, err.file()}, startup_fix(true, asked));
    EXPECT_FALSE(state.core);
    EXPECT_TRUE(err.text().ends_with("Installing mirvo-core…\nmirvo-app: the installer failed\n")) << err.text();
  }
  // Too old: updated in place, then connected again.
  {
    core_script({mirvo_test::startup_old_hello});
    Captured err;
    cli::CoreState found = cli::connect_core(std::nullopt, {stdout, err.file()});
    ASSERT_TRUE(found.need);
    cli::CoreState state = cli::settle_core(std::move(found), {stdout, err.file()}, startup_fix(true, asked));
    EXPECT_TRUE(state.core) << err.text();
    EXPECT_TRUE(err.text().starts_with("mirvo-app: Mirvo needs a newer mirvo-core. Yours is 0.1.5; this Mirvo needs "
                                       "0.1.11 or newer. Updating keeps your terminals running.\nmirvo-app: update it "
                                       "with: mrc update\n"))
        << err.text();
    EXPECT_EQ(asked.back(), "Update mirvo-core now? Your terminals keep running.");
  }
  // Too new: nothing here can fix it, so nothing is asked.
  {
    const size_t questions = asked.size();
    Captured err;
    cli::CoreState state = cli::settle_core({nullptr, setup::Need{setup::Need::TooNew{2}}, "", std::nullopt},
                                            {stdout, err.file()}, startup_fix(true, asked));
    EXPECT_FALSE(state.core);
    EXPECT_EQ(asked.size(), questions);
    EXPECT_TRUE(err.text().starts_with("mirvo-app: This Mirvo is older than your mirvo-core. Your mirvo-core speaks a "
                                       "newer protocol (generation 2)"))
        << err.text();
  }
}

TEST_F(StartupTest, TheStandInAnswersFromTheCoreAndTheSettings) {
  const std::string record =
      R"({"address":"t1","state":"live","name":"api","labels":{"mirvo.space":"sp1","mirvo.tab":"tb1"}})";
  const std::string sub_agent = R"({"address":"t2","state":"live","parent":"t1","labels":{}})";
  core_script({mirvo_test::startup_good_hello, "await events.subscribe",
               "reply events.subscribe {\"jsonrpc\":\"2.0\",\"id\":ID,\"result\":{\"channel\":7,\"terminals\":[" + record +
                   "],\"seq\":1}}",
               "frame 7 0 {\"method\":\"event\",\"params\":{\"seq\":2,\"type\":\"created\",\"terminal\":\"t2\",\"data\":" +
                   sub_agent + "}}\\n",
               "serve"});
  write_home_file("keys.error", "keys.json was not applied: bad\n");
  // The shared document holds one space with one tab showing t1 in a pane.
  {
    mirvo_app::mirror::Document doc;
    doc.spaces.push_back({"sp1", "work", "/w", {{"tb1", "", model::Tab::with_terminal("tb1", "", "p1", "t1").root}}});
    json::Value stored = json::Value::object();
    stored.set("version", 3ull);
    stored.set("value", doc.serialize());
    json::Value docs = json::Value::object();
    docs.set("", std::move(stored));
    std::ofstream(at("docs.json")) << json::to_string(docs);
  }
  cli::CoreState core = cli::connect_core(std::nullopt, {stdout, stderr});
  ASSERT_TRUE(core.core);
  settings::Person person;
  person.zoom = 1.2f;
  person.theme = settings::ThemeChoice::name("no-such-theme");
  control::StandInWindow window(
      {core.core, core.program, settings::Settings::compose(person, {}, true)});

  // The second terminal comes in through the event stream, whenever it arrives.
  json::Value status = window.status();
  for (int tries = 0; tries < 500 && *status.find("core")->find("terminals") != json::Value(2ull); ++tries) {
    ::usleep(10'000);
    status = window.status();
  }
  EXPECT_EQ(*status.find("error"), json::Value("no window is open: this build of mirvo-app has none yet"));
  EXPECT_EQ(*status.find("zoom"), json::Value(1.2));
  EXPECT_EQ(*status.find("font_size"), json::Value(16.8));
  const json::Value& facts = *status.find("core");
  EXPECT_EQ(*facts.find("version"), json::Value("0.1.13"));
  EXPECT_EQ(*facts.find("state"), json::Value("ready"));
  EXPECT_EQ(*facts.find("program"), json::Value(core.program));
  EXPECT_EQ(*facts.find("terminals"), json::Value(2ull)) << json::to_string(status);
  const json::Value& errors = *status.find("errors");
  ASSERT_TRUE(errors.is_array());
  ASSERT_GE(errors.as_array()->size(), 2u) << json::to_string(errors);
  EXPECT_EQ((*errors.as_array())[0], json::Value("keys.json was not applied: bad\n"));
  EXPECT_TRUE((*errors.as_array())[1].as_string()->starts_with("settings.json: ")) << json::to_string(errors);

  json::Value ls = window.ls();
  EXPECT_EQ(*ls.find("error"), json::Value("no window is open: this build of mirvo-app has none yet")) << json::to_string(ls);
  const json::Value& spaces = *ls.find("spaces");
  ASSERT_EQ(spaces.as_array()->size(), 1u) << json::to_string(ls);
  const json::Value& space = (*spaces.as_array())[0];
  EXPECT_EQ(*space.find("name"), json::Value("work"));
  const json::Value& pane = (*(*(*space.find("tabs")->as_array())[0].find("terminals")).as_array())[0];
  EXPECT_EQ(*pane.find("terminal"), json::Value("t1"));
  EXPECT_EQ(*pane.find("pane"), json::Value("p1"));
  EXPECT_EQ(*pane.find("name"), json::Value("api"));
  EXPECT_EQ(json::to_string(*pane.find("sub_agents")), R"(["t2"])");
  EXPECT_EQ(json::to_string(*ls.find("unplaced")),
            R"([{"terminal":"t2","name":null,"parent":"t1","space":null,"tab":null}])");

  // Nothing runs without a window, except quitting, which ends the stand-in.
  EXPECT_EQ(json::to_string(window.run("tab.new", json::Value())),
            R"({"error":"tab.new did not run: no window is open: this build of mirvo-app has none yet"})");
  EXPECT_FALSE(window.quitting());
  EXPECT_EQ(json::to_string(window.run("window.close", json::Value())), R"({"ok":true})");
  EXPECT_TRUE(window.quitting());
}

TEST_F(StartupTest, TheStandInSaysWhenTheCoreIsLost) {
  core_script({mirvo_test::startup_good_hello, "await events.subscribe",
               R"(reply events.subscribe {"jsonrpc":"2.0","id":ID,"result":{"channel":7,"terminals":[],"seq":0}})",
               "die"});
  cli::CoreState core = cli::connect_core(std::nullopt, {stdout, stderr});
  ASSERT_TRUE(core.core);
  control::StandInWindow window({core.core, core.program, {}});
  (void)core.core->lost.recv_timeout(20'000);
  json::Value status = window.status();
  EXPECT_EQ(*status.find("core")->find("state"), json::Value("lost")) << json::to_string(status);
  EXPECT_EQ(*status.find("core")->find("terminals"), json::Value());
  EXPECT_NE(json::to_string(*status.find("errors")).find("mirvo-core: lost the core"), std::string::npos);
  EXPECT_EQ(json::to_string(window.ls()),
            R"({"error":"no window is open: this build of mirvo-app has none yet, and mirvo-core is not connected: lost the core"})");
}
