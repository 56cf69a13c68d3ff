// The window process's start-up, in its fixed order. Steps whose subsystems are still being built
// are named functions that do nothing yet; each says what comes there.
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "src/bench/bench.h"
#include "src/cli/cli.h"
#include "src/control/client.h"
#include "src/control/server.h"
#include "src/control/stand_in.h"
#include "src/core_bin/cli_link.h"
#include "src/mods/app_dir.h"
#include "src/mods/request.h"
#include "support/log.h"

namespace mirvo_app::cli {

namespace {

// Completes PATH from the login shell, so that programs the person installed are found
// (core_bin::fill_path, with the core program's discovery).
void startup_fill_path() {}

// Installs a staged update of the application and starts the new one (update::apply_on_startup);
// true when this process must end at once.
bool startup_apply_staged_update() { return false; }

// Records this instant as the application's start for the usage reporter (telemetry::STARTED).
void startup_note_start_time() {}

// Loads settings.json (settings::load_person) and gives the core program the person chose, if
// any.
std::optional<std::string> startup_load_settings() { return std::nullopt; }

// Finds the core program (core_bin::find with the chosen path), records it (core_bin::use_core),
// connects (Core::connect; a failure is printed as "mirvo-app: " and its causes) and checks it
// (mrc::check). True when a compatible core is connected; otherwise the setup window will say
// why (setup::Need).
bool startup_connect_core(const std::optional<std::string>& /*chosen_core*/) { return false; }

// The post-update step, only with a ready core (update::after_update).
void startup_after_update() {}

// The update checker's thread (update::start).
void startup_start_update_checker() {}

// The usage reporter, with the person's setting from settings.json (telemetry::start).
void startup_start_usage_reporter() {}

// Writes AGENTS.md, the type declarations, the default mods and layouts into the home folder
// (mods::write_workspace); the error text when that fails.
std::optional<std::string> startup_write_workspace() { return std::nullopt; }

// The UI application and its start callback: fonts, script shell, theme, quit handler, menus and
// the first-run zoom come with the UI framework. The request channel and the control socket are
// here already; until the window exists a stand-in answers the socket on this thread, for as
// long as the process runs.
void startup_run_application(bool /*first_run*/, bool /*core_ready*/) {
  mods::RequestReceiver requests = mods::install_request_channel();
  if (auto sender = mods::requests_sender()) control::listen(*sender);
  std::fprintf(stderr, "mirvo-app: this build has no window yet; answering %s until interrupted\n",
               control::socket_path().c_str());
  control::StandInWindow window;
  control::answer_requests(requests, window);
}

}  // namespace

int start_window() {
  // A window of this home folder already runs: it comes to the front instead of a second one.
  if (control::raise_running()) return 0;
  startup_fill_path();
  support::log::init_from_env();
  if (startup_apply_staged_update()) return 0;
  startup_note_start_time();

  // A first run is one without settings.json, even when loading settings then succeeds.
  std::string home = mods::app_dir();
  if (!home.empty() && home.back() != '/') home.push_back('/');
  struct stat st{};
  const bool first_run = ::stat((home + "settings.json").c_str(), &st) != 0;

  std::optional<std::string> chosen_core = startup_load_settings();
  const bool core_ready = startup_connect_core(chosen_core);
  core_bin::install_cli_link();
  if (core_ready) startup_after_update();
  startup_start_update_checker();
  startup_start_usage_reporter();
  bench::start();
  if (auto failure = startup_write_workspace())
    std::fprintf(stderr, "mirvo-app: cannot write %s: %s\n", mods::app_dir().c_str(), failure->c_str());

  startup_run_application(first_run, core_ready);
  return 0;
}

}  // namespace mirvo_app::cli
