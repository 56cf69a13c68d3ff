// The start-up before the window, step by step over the fake core and a private home: settings,
// and the core found, connected and checked.
#include "src/cli/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "src/core_bin/core_bin.h"
#include "src/mrc/check.h"
#include "src/settings/person.h"
#include "tests/app/cli/startup_fixture.h"

namespace cli = mirvo_app::cli;
namespace setup = mirvo_app::setup;
namespace settings = mirvo_app::settings;

namespace {

using mirvo_test::Captured;
using mirvo_test::StartupTest;

// A file that cannot be opened reads as empty text, so a missing report shows up as a failed
// comparison and not as an exception.
std::string startup_read(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// The three reads share one home and depend on their order: the first needs the file to be absent,
// and the last can show that the error report is removed only because the second left one.
TEST_F(StartupTest, ReadsTheSettingsAndReportsWhyTheyWereNotApplied) {
  // No settings.json: the default file is written and read.
  cli::StartSettings first = cli::load_settings();
  ASSERT_TRUE(first.person) << first.person.error();
  EXPECT_EQ(first.effective.zoom, 1.0f);
  EXPECT_TRUE(std::filesystem::exists(home_.home() + "/settings.json"));

  // One value out of range refuses the file: there is no person to read, and the zoom in effect is
  // 1.0, not 7 and not the nearest limit.
  write_home_file("settings.json", R"({"zoom": 7, "telemetry": false})");
  cli::StartSettings broken = cli::load_settings();
  ASSERT_FALSE(broken.person);
  EXPECT_EQ(broken.effective.zoom, 1.0f) << "the defaults stand in";
  EXPECT_EQ(startup_read(home_.home() + "/settings.error"), "settings.json was not applied: zoom 7 is outside 0.5..3\n");

  write_home_file("settings.json", R"({"zoom": 1.5, "theme": "no-such-theme", "core": "~/bin/mrc"})");
  cli::StartSettings good = cli::load_settings();
  ASSERT_TRUE(good.person);
  EXPECT_EQ(good.effective.zoom, 1.5f);
  // The path is kept as the person wrote it; the tilde is expanded only when the core is looked
  // for.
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
  // A core that refuses the hello gives the same need as one that is missing. What tells them
  // apart is the program path and the failure text, which only the refusal has.
  const Case cases[] = {
      {"usable", mirvo_test::startup_good_hello, true, true, std::nullopt, false},
      {"too old", mirvo_test::startup_old_hello, true, false, setup::Need{setup::Need::Outdated{"0.1.5", "0.1.11"}}, false},
      {"refuses the hello", mirvo_test::startup_refused_hello, true, false, setup::Need{setup::Need::Missing{}}, true},
  };
  for (const Case& c : cases) {
    // The fake core reads its script from the environment, so this has to come before connecting.
    core_script({c.script});
    Captured err;
    cli::CoreState state = cli::connect_core(std::nullopt, {stdout, err.file()});
    EXPECT_EQ(state.core != nullptr, c.ready) << c.name;
    EXPECT_EQ(state.need, c.need) << c.name;
    // The path is reported even when the core found there cannot be used.
    EXPECT_EQ(state.program, at("cores/mirvo-core")) << c.name;
    if (c.failure_line) {
      EXPECT_EQ(err.text(),
                "mirvo-app: core refused hello: {\"message\":\"this core serves another user\"}\n")
          << c.name;
      // The same message as on standard error, without the program's prefix and the closing
      // newline.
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
  // The fixture points HOME at the "user" folder, so "~/tools/mrc" in the settings leads to this
  // link. The search folders point nowhere, which leaves the setting as the only way to find a
  // core.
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
  // This changes the PATH of the test process itself; the fixture puts the old one back.
  EXPECT_TRUE(std::string(std::getenv("PATH")).starts_with(at("user/tools") + ":")) << "its folder leads PATH";
}
