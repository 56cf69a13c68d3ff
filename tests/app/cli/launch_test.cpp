// The start callback's first-run zoom: only a first run on a display 2,400 logical pixels wide or
// wider writes settings.json, with zoom 1.2 and everything else at its default.
#include "src/cli/launch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "src/settings/person.h"
#include "tests/app/capture.h"
#include "tests/app/restore.h"

namespace cli = mirvo_app::cli;
namespace settings = mirvo_app::settings;

TEST(FirstRunZoom, OnlyAFirstRunOnAWideDisplayStartsLarger) {
  struct Case {
    bool first_run;
    std::optional<float> width;
    bool writes;
  };
  const Case cases[] = {
      {true, 2560, true}, {true, 2400, true}, {true, 2399.5f, false}, {true, 1920, false},
      {false, 2560, false},  // a later run never overwrites what the person chose
      {true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    mirvo_test::RestoreEnv env{"MIRVO_APP_HOME", "XDG_RUNTIME_DIR"};
    mirvo_test::TempHome home;
    std::filesystem::create_directories(home.home());
    const std::string label = std::to_string(c.first_run) + " " + (c.width ? std::to_string(*c.width) : "none");
    EXPECT_EQ(cli::first_run_zoom(c.first_run, c.width), c.writes) << label;
    EXPECT_EQ(std::filesystem::exists(settings::path()), c.writes) << label;
    if (!c.writes) continue;
    std::expected<settings::Person, std::string> written = settings::load_person();
    ASSERT_TRUE(written) << written.error();
    settings::Person expected;
    expected.zoom = 1.2f;
    EXPECT_EQ(*written, expected) << "every other setting at its default";
  }
}
