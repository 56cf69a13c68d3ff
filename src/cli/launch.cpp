// The start callback in its fixed order. Steps whose subsystems are still being built are named
// functions that do nothing yet; each says what comes there.
#include "src/cli/launch.h"

#include <cstdio>
#include <utility>

#include "kit/shell/init.h"
#include "kit/shell/materialize/materialize.h"
#include "src/app_menu/app_menu.h"
#include "src/control/server.h"
#include "src/control/standby.h"
#include "src/mods/look.h"
#include "src/mods/policy.h"
#include "src/mods/request.h"
#include "src/mods/shared.h"
#include "src/mrc/core.h"
#include "src/settings/effective.h"
#include "src/settings/fonts.h"
#include "src/settings/person.h"
#include "src/setup/window.h"
#include "src/telemetry/telemetry.h"
#include "src/terminal/fonts.h"
#include "src/update/apply.h"
#include "src/window/fonts.h"
#include "src/window/join.h"
#include "src/window/main_window.h"
#include "src/window/window.h"
#include "support/json.h"
#include "support/log.h"
#include "zoda/app/async_app.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/async/async.h"
#include "zoda/async/executor.h"
#include "zoda/async/platform_scheduler.h"
#include "zoda/platform/platform.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"

namespace mirvo_app::cli {

namespace {

constexpr const char* kLaunchLog = "mirvo_app::main";

// The script shell and its component kit: the kit's theme, global state and key bindings (the
// text fields' among them), and the shell's shared tables.
void launch_init_script_shell(zoda::App& app) {
  rizi_vivuz::init(app);
  // Script views draw through the materializer.
  rizi_vivuz::materialize::install();
}

// The settings in effect, with their theme's colours, become the UI thread's now, so the first
// window draws in them; once the kit is up, its theme tokens follow them.
void launch_apply_theme(const settings::Settings& settings) { (void)settings::install(settings); }
void launch_apply_kit_theme(const settings::Settings& settings, zoda::App& app) {
  launch_apply_theme(settings);
  mods::apply_theme(app);
}

// Telling the usage reporter to quit, without waiting for it.
void launch_stop_usage_reporter() { telemetry::quit(); }

// Puts a release a check of this process staged in place; the updated application starts the
// next time it is opened.
void launch_apply_staged_update() { (void)update::apply(); }

zoda::Async<void> launch_nothing_to_wait_for() { co_return; }

// The window while its core is on its way: `status` waits for what comes next (the main window,
// or the set-up screen) as long as the socket lets it, and then says the window is starting.
control::Standby::State launch_starting() {
  control::Standby::State state;
  state.status = [](zoda::App&) {
    support::json::Value out = support::json::Value::object();
    out.set("state", "starting");
    return out;
  };
  state.status_wait_ms = 3'000;
  return state;
}

// What becomes of URLs the desktop hands over. No scheme of the application's own opens anything
// yet, so each is only noted, by its scheme and size: the rest of a URL may carry a token.
void launch_note_open_urls(std::vector<std::string> urls) {
  for (const std::string& url : urls) {
    const std::string_view scheme = std::string_view(url).substr(0, url.find(':'));
    MIRVO_INFO(kLaunchLog, "handed a {}: URL of {} bytes by the desktop", scheme, url.size());
  }
}

}  // namespace

void launch_first_window(zoda::App& app, std::shared_ptr<mrc::Core> core, std::optional<setup::Need> need,
                         mods::RequestReceiver requests, std::optional<window::MainWindowHandle> early,
                         const window::PlatformHooks& platform) {
  // A quit that came first has taken the windows down and may still be finishing (its wait runs
  // what was queued before it, this among them): no window opens now, and the core goes.
  if (app.is_quitting()) return;
  if (core) {
    if (early) (void)window::join_main(*early, std::move(core), std::move(requests), app, mods::shared_store(), platform);
    else (void)window::open_main(std::move(core), std::move(requests), app, mods::shared_store(), platform);
    support::log::startup_step("core joined the window");
    return;
  }
  if (early) (void)app.update_window(*early, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.remove_window(); });
  setup::open(need.value_or(setup::Need{setup::Need::Missing{}}), std::move(requests), app,
              [platform](std::shared_ptr<mrc::Core> ready, mods::RequestReceiver receiver, zoda::App& cx) {
                (void)window::open_main(std::move(ready), std::move(receiver), cx, mods::shared_store(), platform);
              });
}

bool first_run_zoom(bool first_run, std::optional<float> primary_width) {
  if (!first_run || !primary_width || !(*primary_width >= wide_display_width)) return false;
  settings::Person person;
  person.zoom = wide_display_zoom;
  return settings::write_person(person).has_value();
}

void on_quit(zoda::App& app) {
  for (const zoda::AnyWindowHandle& handle : app.windows()) {
    // A window that is gone by now is passed over.
    (void)app.update_window(handle, [](zoda::AnyView root, zoda::Window& window, zoda::App& inner) {
      std::optional<zoda::Entity<window::MainWindow>> main = window::main_view(root, inner);
      if (!main) return;
      inner.update_entity(*main, [&](window::MainWindow& view, window::MainWindow::Context& cx) {
        window::close_down(view, window, cx.app());
      });
    });
  }
  if (mods::shared_store_loaded()) mods::shared_store()->finish();
  launch_stop_usage_reporter();
  launch_apply_staged_update();
}

void launch(zoda::App& app, Launch start, const settings::Settings& settings,
            std::unique_ptr<control::Server>& server) {
  // The main window comes first when the core is still on its way: until the core joins it, it
  // shows the theme's background, which needs only the settings in effect (a first run on a
  // wide display starts larger). Fonts, the script shell, the menus and the control socket come
  // up while it is on screen.
  std::optional<float> primary_width;
  if (std::shared_ptr<zoda::platform::PlatformDisplay> primary = app.primary_display())
    primary_width = primary->bounds().size.width.value;
  settings::Settings effective = settings;
  if (first_run_zoom(start.first_run, primary_width)) effective.zoom = wide_display_zoom;
  launch_apply_theme(effective);
  std::optional<window::MainWindowHandle> early;
  if (start.join_core) {
    early = window::open_main_window(app);
    support::log::startup_step("window opened");
  }

  // 1-3. Fonts: those the application carries (terminal and interface), the names of all fonts known, the home folder's.
  std::shared_ptr<zoda::text_system::TextSystem> text_system = app.text_system();
  if (auto added = terminal::add_embedded_fonts(*text_system); !added)
    MIRVO_WARN(kLaunchLog, "bundled fonts not loaded: {}", added.error().to_string());
  if (auto added = window::add_interface_fonts(*text_system); !added)
    MIRVO_WARN(kLaunchLog, "interface font not loaded: {}", added.error().to_string());
  settings::note_fonts(text_system->all_font_names());
  window::FrameworkFonts fonts(*text_system);
  (void)settings::load_home_fonts(fonts);
  mods::note_fonts(app);

  support::log::startup_step("fonts registered");
  // 4-5. The script shell and the theme.
  launch_init_script_shell(app);
  launch_apply_kit_theme(effective, app);

  // 6. The quit handler lives as long as the application. Its work is done while the windows are
  // still open; the application is given nothing further to wait for.
  std::move(app.on_app_quit([](zoda::App& cx) {
    on_quit(cx);
    return launch_nothing_to_wait_for();
  })).detach();

  // URLs the desktop hands over, from a second start of the application or from this one's.
  app.platform().on_open_urls(launch_note_open_urls);

  // 7. The menu and the application's actions.
  app_menu::init(app);

  // 9-10. The request channel, and the control socket serving through it.
  mods::RequestReceiver requests = mods::install_policy();
  if (std::optional<mods::RequestSender> sender = mods::requests_sender()) {
    auto listening = control::listen(std::move(*sender));
    if (listening) server = std::move(*listening);
    else MIRVO_WARN(kLaunchLog, "{}", listening.error());  // the window runs without one
  }

  support::log::startup_step("menus and control socket up");
  // 11. One window. The main window, open already, draws while a core still on its way is
  // waited for off the UI thread; the core then joins it, or the setup window takes its place.
  if (!start.join_core) {
    launch_first_window(app, std::move(start.core), std::move(start.need), std::move(requests), early, start.platform);
  } else {
    auto waiting = std::make_shared<Launch>();
    waiting->join_core = std::exchange(start.join_core, {});
    // Until the core has answered, the control socket is answered here: a second start is
    // raised to the front, a quit quits, and the rest waits for the window that comes next.
    std::shared_ptr<control::Standby> receiver = control::Standby::start(std::move(requests), launch_starting(), app);
    // The wait has a thread of its own: a quit meanwhile ends the application without it (the
    // platform's shutdown waits for its workers, and a core that is slow to answer would hold
    // the quit until it did), and the thread ends with the wait, its answer unused.
    zoda::AsyncApp async = app.to_async();
    auto wait_for_core = [](std::shared_ptr<Launch> waiting) -> zoda::Async<void> {
      std::exchange(waiting->join_core, {})(*waiting);
      co_return;
    };
    zoda::Task<void> answered =
        async.background_executor().scheduler()->spawn_dedicated("mirvo-core-wait", wait_for_core(waiting));
    async.spawn([answered = std::move(answered), waiting, receiver, early,
                 platform = start.platform](zoda::AsyncApp cx) mutable -> zoda::Async<void> {
      co_await answered;
      cx.update_when_free([waiting, receiver, early, platform](zoda::App& inner) {
        launch_first_window(inner, std::move(waiting->core), std::move(waiting->need), receiver->hand_over(), early,
                            platform);
      });
    }).detach();
  }

  // 12. The URLs this start was given, once launching has finished (the App is free again), as
  // the system hands them over after launch.
  if (!start.open_urls.empty()) {
    app.to_async().update_when_free([urls = std::move(start.open_urls)](zoda::App& cx) mutable {
      cx.platform().deliver_open_urls(std::move(urls));
    });
  }
}

}  // namespace mirvo_app::cli
