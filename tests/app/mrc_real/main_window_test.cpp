// The main window as the application opens it, over a private core, on the headless test
// platform: when the core program the window started dies, the window starts another and its
// panes attach again and go on showing their terminals; a changed picture file is read anew;
// closing the window hides the application and keeps the window.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "src/cli/launch.h"
#include "src/core_bin/core_bin.h"
#include "src/mods/request.h"
#include "src/mods/shared.h"
#include "src/setup/need.h"
#include "src/settings/effective.h"
#include "src/settings/fonts.h"
#include "src/sound/sound.h"
#include "src/terminal/terminal_view.h"
#include "src/vt/vt.h"
#include "src/window/main_window.h"
#include "src/window/join.h"
#include "src/window/window.h"
#include "tests/app/mrc_real/private_core.h"
#include "tests/app/restore.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/async/async.h"
#include "zoda/assets/asset_cache.h"
#include "zoda/base/error.h"
#include "zoda/elements/img.h"
#include "zoda_test/app.h"

namespace window_main_real_core_test {

using namespace mirvo_app;
namespace json = support::json;

class MainWindowOverCore : public mirvo_test::PrivateCoreTest {
 protected:
  void SetUp() override {
    PrivateCoreTest::SetUp();
    if (HasFatalFailure()) return;
    window::quitting().store(false);
    ASSERT_EQ(::mkdir(home().c_str(), 0700), 0);
    ::setenv("MIRVO_APP_HOME", home().c_str(), 1);
    // A lost core is connected again through the program under test.
    core_bin::use_core(MIRVO_REAL_CORE);
    auto shared = std::make_shared<mods::SharedStore>();
    shared->set("frame.welcomed", json::Value(true));
    t.update([&](zoda::App& app) { w = window::open_main(core_, std::nullopt, app, shared); });
    ASSERT_TRUE(w);
    ASSERT_TRUE(pump_until([&] { return w->documents_ready; })) << "the first pass subscribes";
  }
  void TearDown() override {
    w.reset();
    t.update([](zoda::App& app) { app.remove_all_windows(); });
    t.run_until_parked();
    core_bin::forget_core();
    settings::install(settings::Settings{});
    PrivateCoreTest::TearDown();
  }
  std::string home() const { return temp_.at("home") + "/app"; }

  // Runs the application and moves its clock on until `done` holds; the core's threads answer
  // in real time meanwhile. False when a bound that only a broken run reaches passed.
  bool pump_until(const std::function<bool()>& done) {
    for (int i = 0; i < 12'000; ++i) {
      t.run_until_parked();
      if (done()) return true;
      t.advance_clock(zoda::Duration::milliseconds(50));
      t.run_until_parked();
      if (done()) return true;
      ::usleep(10'000);
    }
    return false;
  }
  // The one terminal view of the window, once it exists.
  window::TerminalView* only_view() const {
    if (w->terms.size() != 1) return nullptr;
    return w->terms.begin()->second.view.get();
  }

  zoda_test::TestApp t;
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(MainWindowOverCore, PanesAttachAgainOnceTheWindowHasANewCore) {
  // The terminal titles itself, then with the first line it reads.
  json::Value argv = json::Value::array();
  for (const char* word : {"sh", "-c", "printf '\\033]0;before\\007'; read l; printf '\\033]0;%s\\007' \"$l\"; exec sleep 600"})
    argv.push_back(word);
  json::Value args = json::Value::object();
  args.set("argv", std::move(argv));
  w->run("tab.new", std::move(args));
  ASSERT_TRUE(pump_until([&] {
    window::TerminalView* view = only_view();
    return view && view->channel() && view->title() == "before";
  })) << "the new tab's pane shows its terminal";
  const std::string address = w->terms.begin()->second.address;

  // The core program the window talks through dies; the terminal lives on in the server.
  const std::vector<pid_t> bridges = mirvo_test::children_with("connect");
  ASSERT_EQ(bridges.size(), 1u);
  ::kill(bridges[0], SIGKILL);
  ASSERT_TRUE(pump_until([&] { return only_view() && only_view()->lost(); })) << "the pane notices";
  ASSERT_TRUE(pump_until([&] {
    window::TerminalView* view = only_view();
    return w->generation == 1 && view && !view->lost() && view->channel();
  })) << "the pane is attached through the new core, not left waiting for it";

  // What the terminal shows from now on reaches the pane.
  std::shared_ptr<mrc::Core> other = connect();
  ASSERT_TRUE(other);
  auto watching = other->attach(address, 0, 0, json::Value());
  ASSERT_TRUE(watching) << watching.error().detailed();
  other->input(watching->channel, "after\n");
  EXPECT_TRUE(pump_until([&] { return only_view() && only_view()->title() == "after"; }))
      << "title: " << (only_view() ? only_view()->title() : std::string("no view"));
}

// Mods read a pane's title as its program set it: none until it sets one, never the address the
// pane shows in its place.
TEST_F(MainWindowOverCore, APaneWhoseProgramSetNoTitlePublishesAnEmptyTitle) {
  json::Value argv = json::Value::array();
  for (const char* word : {"sh", "-c", "read l; printf '\\033]0;%s\\007' \"$l\"; exec sleep 600"}) argv.push_back(word);
  json::Value args = json::Value::object();
  args.set("argv", std::move(argv));
  w->run("tab.new", std::move(args));
  ASSERT_TRUE(pump_until([&] { return only_view() && only_view()->channel(); }));
  const std::string address = w->terms.begin()->second.address;
  auto published = [&]() -> std::optional<std::string> {
    const json::Value* panes = w->ports.world->get("panes");
    if (!panes || !panes->is_array() || panes->as_array()->size() != 1) return std::nullopt;
    const json::Value* title = panes->as_array()->at(0).find("title");
    return title && title->is_string() ? std::optional<std::string>(*title->as_string()) : std::nullopt;
  };
  ASSERT_TRUE(pump_until([&] { return published().has_value(); }));
  EXPECT_EQ(*published(), "") << "not the address " << address;
  EXPECT_EQ(only_view()->title(), "");

  std::shared_ptr<mrc::Core> other = connect();
  ASSERT_TRUE(other);
  auto typing = other->attach(address, 0, 0, json::Value());
  ASSERT_TRUE(typing) << typing.error().detailed();
  other->input(typing->channel, "named\n");
  EXPECT_TRUE(pump_until([&] { return published() == "named"; })) << published().value_or("no panes");
}

TEST_F(MainWindowOverCore, ANewLookRecoloursTerminalsThatAreNotDrawn) {
  w->run("tab.new", json::Value::object());
  ASSERT_TRUE(pump_until([&] { return only_view() && only_view()->channel(); }));
  // The background the pane's emulator was last given, and the one the settings in effect give.
  auto pane_background = [&] {
    std::optional<vt::Rgb> colour;
    t.update([&](zoda::App& app) {
      const std::vector<zoda::AnyWindowHandle> windows = app.windows();
      (void)app.update_window(windows.at(0), [&](zoda::AnyView root, zoda::Window&, zoda::App& inner) {
        const window::MainWindow& main = window::main_view(root, inner)->read(inner);
        for (const auto& [port, shown] : main.joined->terminal_views)
          if (auto entity = shown.downcast<terminal::TerminalView>())
            colour = entity->read(inner).grid->borrow()->vt->theme.background;
      });
    });
    return colour;
  };
  ASSERT_TRUE(pane_background());
  const vt::Rgb before = vt::theme().background;
  w->person.theme = layout::ThemeChoice::name("atom-one-dark");
  w->apply_look();
  t.run_until_parked();
  const vt::Rgb after = vt::theme().background;
  ASSERT_FALSE(after == before) << "the new theme has another background";
  const std::optional<vt::Rgb> shown = pane_background();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(*shown == after) << "the pane was never drawn, yet its emulator has the new colours";
}

TEST_F(MainWindowOverCore, AChangedPictureFileIsReadAnew) {
  using zoda::element::img::ImageAssetLoader;
  const std::string file = home() + "/pics/a.svg";
  std::filesystem::create_directories(home() + "/pics");
  auto draw_file = [&](int width) {
    std::ofstream(file, std::ios::trunc) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width
                                         << "\" height=\"20\"><rect width=\"100%\" height=\"100%\" fill=\"#0f0\"/></svg>";
  };
  auto width_shown = [&]() -> float {
    const zoda::Resource source = zoda::Resource::path(file);
    t.update([&](zoda::App& app) { (void)app.asset_entry<ImageAssetLoader>(source); });
    std::optional<zoda::element::img::ImageResult> loaded;
    if (!pump_until([&] {
          loaded = t.update([&](zoda::App& app) { return app.cached_asset<ImageAssetLoader>(source); });
          return loaded.has_value();
        }) ||
        !*loaded)
      return -1;
    return (**loaded)->render_size(0).width.value;
  };
  draw_file(30);
  EXPECT_EQ(width_shown(), 30);
  draw_file(40);
  EXPECT_EQ(width_shown(), 30) << "loaded once, the picture is kept";
  w->files_changed({"pics/a.svg"});
  t.run_until_parked();
  EXPECT_EQ(width_shown(), 40) << "the watcher's report makes the next use read the file";
}

// The window's hooks reach the rest of the application: the attention sound is played by a
// player found on PATH (here one that notes what it was given), and a font dropped into the
// home folder's fonts/ is handed to the text system at the next look, once.
TEST_F(MainWindowOverCore, TheHooksPlaySoundsAndRegisterHomeFonts) {
  const std::string players = temp_.at("players");
  ASSERT_EQ(::mkdir(players.c_str(), 0700), 0);
  const std::string played = players + "/played";
  {
    std::ofstream player(players + "/paplay");
    player << "#!/bin/sh\necho \"$1\" >> '" << played << "'\n";
  }
  ASSERT_EQ(::chmod((players + "/paplay").c_str(), 0755), 0);
  mirvo_test::RestoreEnv env{"PATH", "MIRVO_APP_NO_SOUND"};
  ::unsetenv("MIRVO_APP_NO_SOUND");
  ::setenv("PATH", (players + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")).c_str(), 1);
  ASSERT_TRUE(w->ports.hooks.play);
  w->ports.hooks.play("blocked");
  ASSERT_TRUE(sound::wait_quiet(60'000));
  std::ifstream notes(played);
  std::string first;
  std::getline(notes, first);
  EXPECT_TRUE(first.ends_with("-blocked.mp3")) << "the built-in clip: " << first;

  std::filesystem::create_directories(home() + "/fonts");
  std::ofstream(home() + "/fonts/Dropped.TTF") << "not a font the text system can read";
  const uint64_t before = settings::FONTS_ADDED.load();
  t.update([&](zoda::App&) { w->apply_look(); });
  EXPECT_EQ(settings::FONTS_ADDED.load(), before + 1) << "handed to the text system";
  t.update([&](zoda::App&) { w->apply_look(); });
  EXPECT_EQ(settings::FONTS_ADDED.load(), before + 1) << "once";
  settings::forget_fonts();
}

TEST_F(MainWindowOverCore, ClosingTheWindowHidesTheApplication) {
  const std::vector<zoda::AnyWindowHandle> windows = t.update([](zoda::App& app) { return app.windows(); });
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_FALSE(t.platform_window(windows[0]).simulate_close()) << "the close is refused";
  t.run_until_parked();
  EXPECT_TRUE(t.platform().hidden());
  EXPECT_EQ(t.update([](zoda::App& app) { return app.windows().size(); }), 1u) << "the window stays";
  EXPECT_TRUE(w->documents_ready) << "and so does its core";
}

// A quit asked before the core has answered (the control socket answers it from the start) may
// meet that answer: the quit takes the windows down and its wait runs what was queued before
// it, the first window among them. No window opens then, and the quit ends as asked.
class FirstWindowWhileQuitting : public mirvo_test::PrivateCoreTest {
 protected:
  void SetUp() override {
    PrivateCoreTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(::mkdir(temp_.at("home/app").c_str(), 0700), 0);
    ::setenv("MIRVO_APP_HOME", temp_.at("home/app").c_str(), 1);
  }
};

TEST_F(FirstWindowWhileQuitting, AnAnswerThatComesDuringTheQuitOpensNoWindow) {
  struct Case {
    const char* what;
    bool core;   // the core answered ready: the main window; otherwise the setup window
    bool early;  // the main window opened before the core answered
  };
  for (const Case c : {Case{"the core joining the early window", true, true}, Case{"the core", true, false},
                       Case{"no core", false, true}}) {
    zoda_test::TestApp t;
    zoda::Subscription quitting = t.with_app([&](zoda::App& app) {
      std::optional<window::MainWindowHandle> early;
      if (c.early) early = window::open_main_window(app);
      auto [sender, receiver] = mods::request_channel();
      app.to_async().update_when_free([&, early, receiver = std::make_shared<mods::RequestReceiver>(std::move(receiver))](
                                          zoda::App& inner) {
        cli::launch_first_window(inner, c.core ? core_ : nullptr, setup::Need{setup::Need::Missing{}},
                                 std::move(*receiver), early, {});
      });
      return app.on_app_quit([](zoda::App&) -> zoda::Async<void> { co_return; });
    });
    try {
      EXPECT_TRUE(t.platform().simulate_quit_request()) << c.what;
    } catch (const zoda::FatalError& fatal) {
      ADD_FAILURE() << c.what << ": " << fatal.message;
    }
    EXPECT_EQ(t.read([](const zoda::App& app) { return app.windows().size(); }), 0u) << c.what;
    t.run_until_parked();
  }
}

}  // namespace window_main_real_core_test
