// The start callback's first-run zoom: only a first run on a display 2,400 logical pixels wide or
// wider writes settings.json, with zoom 1.2 and everything else at its default; and the quit
// handler's writes.
#include "src/cli/launch.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "src/bench/bench.h"
#include "src/mods/shared.h"
#include "src/place/place.h"
#include "src/settings/person.h"
#include "src/terminal/terminal_view.h"
#include "src/window/main_window.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "tests/app/capture.h"
#include "tests/app/restore.h"

namespace cli = mirvo_app::cli;
namespace settings = mirvo_app::settings;
namespace mods = mirvo_app::mods;
namespace place = mirvo_app::place;
namespace window = mirvo_app::window;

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

// Quitting writes each main window's place and the shared values' last change, with the windows
// still open.
TEST(QuitHandler, WritesThePlacementAndTheSharedValues) {
  mirvo_test::RestoreEnv env{"MIRVO_APP_HOME", "XDG_RUNTIME_DIR"};
  mirvo_test::TempHome home;
  std::filesystem::create_directories(home.home());
  place::forget_current();
  mods::forget_shared_store();
  // The window's frames count in the process's frame timing, which is put back as it was.
  const uint64_t frames = mirvo_app::terminal::FRAME;
  const uint64_t windows = mirvo_app::bench::WINDOW, window_us = mirvo_app::bench::WINDOW_US;
  const uint64_t frame_us = mirvo_app::bench::FRAME_US;
  {
    zoda_test::TestApp t;
    zoda::WindowOptions options;
    options.window_bounds = zoda::platform::WindowBounds::windowed(
        zoda::Bounds<zoda::Pixels>{{zoda::Pixels(10), zoda::Pixels(20)}, {zoda::Pixels(640), zoda::Pixels(400)}});
    t.open_window<window::MainWindow>(
        [](zoda::Window&, zoda::App& app) {
          return app.new_entity<window::MainWindow>([](window::MainWindow::Context& cx) {
            window::MainWindow view{nullptr, cx.app().focus_handle()};
            view.placement = std::make_shared<place::Keeper>();
            return view;
          });
        },
        options);
    mods::set_shared("layout", support::json::Value("panes"));
    t.with_app([](zoda::App& app) { cli::on_quit(app); });
  }
  const std::optional<place::Place> written = place::load();
  ASSERT_TRUE(written);
  EXPECT_EQ(written->state, place::State::Windowed);
  EXPECT_EQ(written->bounds, (std::array<float, 4>{10, 20, 640, 400}));
  std::ifstream shared(home.home() + "/shared.json");
  std::string text((std::istreambuf_iterator<char>(shared)), {});
  EXPECT_EQ(text, R"({"layout":"panes"})") << "written before the process ends";
  place::forget_current();
  mods::forget_shared_store();
  mirvo_app::bench::frame_end();
  mirvo_app::bench::FRAME_US = frame_us;
  mirvo_app::bench::WINDOW = windows;
  mirvo_app::bench::WINDOW_US = window_us;
  mirvo_app::terminal::FRAME = frames;
}
