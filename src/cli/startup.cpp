// The window process's start-up, in its fixed order. Steps whose subsystems are still being built
// are named functions that do nothing yet; each says what comes there.
#include "src/cli/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "kit/shell/assets/app_assets.h"
#include "kit/shell/typings/declarations.h"
#include "src/bench/bench.h"
#include "src/build_info/build_info.h"
#include "src/cli/cli.h"
#include "src/cli/launch.h"
#include "src/control/claim.h"
#include "src/control/server.h"
#include "src/core_bin/cli_link.h"
#include "src/core_bin/core_bin.h"
#include "src/mods/app_dir.h"
#include "src/mods/request.h"
#include "src/mods/workspace.h"
#include "src/mrc/check.h"
#include "src/settings/person.h"
#include "src/settings/report.h"
#include "src/telemetry/telemetry.h"
#include "src/update/apply.h"
#include "src/update/checker.h"
#include "src/update/core.h"
#include "src/update/usage.h"
#include "src/window/join.h"
#include "support/log.h"
#include "zoda/app/app.h"
#include "zoda/async/ui_thread.h"
#include "zoda/platform/platform.h"

namespace mirvo_app::cli {

namespace {

// How long a start waits for another start of the same home folder to serve it, how long for a
// window that serves it but gives no answer of its own, and how often it looks.
constexpr auto startup_claim_wait = std::chrono::seconds(30);
constexpr auto startup_silent_wait = std::chrono::seconds(10);
constexpr auto startup_claim_poll = std::chrono::milliseconds(20);

void startup_line(const control::Console& console, std::string_view text) {
  std::fprintf(console.err, "mirvo-app: %.*s\n", static_cast<int>(text.size()), text.data());
}

// Installs a staged update of the application and starts the new one; true when this process
// must end at once.
bool startup_apply_staged_update() { return update::apply_on_startup(); }

// Records this instant as the application's start for the usage reporter.
void startup_note_start_time() { telemetry::note_start_time(); }

// The post-update step, only with a ready core.
void startup_after_update() { update::after_update(); }

// The update checker's thread.
void startup_start_update_checker() { update::start(); }

// The usage reporter, with the person's setting from settings.json.
void startup_start_usage_reporter(const StartSettings& settings) {
  telemetry::start(settings::telemetry_setting(settings.person));
  update::set_usage_counter(telemetry::count);
}

// Writes AGENTS.md, the type declarations, the frame screens and the shipped mods into the home
// folder; the error text when that fails.
std::optional<std::string> startup_write_workspace() {
  mods::set_element_declarations([] { return rizi_vivuz::typings::type_declarations({}); });
  if (auto written = mods::write_workspace(mods::manual_body(build_info::gallery_address())); !written)
    return written.error().message;
  return std::nullopt;
}

// Checks a connection; a core that fails is let go (the last handle ends its child).
CoreState startup_checked(std::shared_ptr<mrc::Core> core, std::string program) {
  CoreState state;
  state.program = std::move(program);
  if (auto need = mrc::check(core->hello)) {
    state.need = std::move(need);
  } else {
    state.core = std::move(core);
  }
  return state;
}

// The core settings.json names, read before the window platform is up: nothing when the file is
// absent or does not load (its default, or its report, is written once the window opens).
std::optional<std::string> startup_chosen_core() {
  struct stat st{};
  if (::stat(settings::path().c_str(), &st) != 0) return std::nullopt;
  std::expected<settings::Person, std::string> person = settings::load_person();
  return person ? person->core : std::nullopt;
}

// A start that cannot hand over to the process holding this home folder says so where a person
// looks: on standard error, and in a desktop notice for a start from a launcher.
int startup_held_by_silent(const control::Console& console, const window::PlatformHooks& hooks) {
  std::string text = "another mirvo-app holds this home and does not answer";
  if (std::optional<pid_t> pid = control::HomeClaim::holder(control::socket_folder()))
    text += ": pid " + std::to_string(*pid);
  startup_line(console, text);
  if (hooks.notify) hooks.notify("Mirvo did not open", text);
  return 1;
}

// Serving this home folder is decided by its claim. A window that serves it already comes to the
// front instead of a second one, and takes the URLs this start was given; one that holds the
// claim but does not serve yet (a start at the same moment) is waited for, as long as a start
// may take to serve, and then handed over to the same way. A window that takes the request but
// never answers while its claim comes free was on its way out (killed a moment ago): this start
// serves instead; one that keeps the claim and stays silent is named, and this start ends with 1.
// Nothing when this process is to serve (`claim` is then taken, or cannot be had at all: the
// socket's folder is unfit, which serving reports); else the exit status.
std::optional<int> startup_hand_over(const control::Console& console, const std::vector<std::string>& open_urls,
                                     control::HomeClaim& claim, const window::PlatformHooks& hooks) {
  using Outcome = control::HomeClaim::Outcome;
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + startup_claim_wait;
  auto gone_meanwhile = [&claim] {
    if (claim.outcome() == Outcome::Held) claim = control::HomeClaim::try_take();
    return claim.outcome() == Outcome::Taken;
  };
  for (;;) {
    if (open_urls.empty()) {
      const control::Raised raised = control::raise_window();
      if (raised == control::Raised::Answered) return 0;
      if (raised == control::Raised::Silent && !gone_meanwhile() &&
          std::chrono::steady_clock::now() >= started + startup_silent_wait)
        return startup_held_by_silent(console, hooks);
    } else if (std::optional<std::expected<void, std::string>> handed = control::hand_over_urls(open_urls)) {
      if (*handed) return 0;
      if (handed->error() != control::window_hung_up || !gone_meanwhile()) {
        startup_line(console, "the running window did not take the URL: " + handed->error());
        return 1;
      }
    }
    if (claim.outcome() != Outcome::Held) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return startup_held_by_silent(console, hooks);
    std::this_thread::sleep_for(startup_claim_poll);
    claim = control::HomeClaim::try_take();
  }
}

}  // namespace

StartSettings load_settings(bool dark) {
  // A first start finds no home folder; the default settings.json is written into a new one.
  std::error_code ignored;
  std::filesystem::create_directories(mods::app_dir(), ignored);
  StartSettings out{settings::load_person(), {}};
  if (out.person) {
    settings::clear_report("settings");
    out.effective = settings::Settings::compose(*out.person, {}, dark);
  } else {
    settings::report("settings", out.person.error());
    out.effective = settings::Settings::compose(settings::Person{}, {}, dark);
  }
  return out;
}

CoreState connect_core(std::optional<std::string_view> setting, const control::Console& console) {
  CoreState state;
  std::optional<std::string> program = core_bin::find(setting);
  if (!program) {
    state.need = setup::Need{setup::Need::Missing{}};
    return state;
  }
  core_bin::use_core(*program);
  // The program just found, which is the core in use unless an earlier one was recorded.
  auto connected = mrc::Core::connect_program(*program);
  if (!connected) {
    state.program = *program;
    state.need = setup::Need{setup::Need::Missing{}};
    state.failure = connected.error().detailed();
    startup_line(console, *state.failure);
    return state;
  }
  return startup_checked(std::move(*connected), std::move(*program));
}

int start_window(control::Console console, const PlatformMaker& make_platform, std::vector<std::string> open_urls,
                 const window::PlatformHooks& hooks) {
  control::HomeClaim claim = control::HomeClaim::try_take();
  if (std::optional<int> handed = startup_hand_over(console, open_urls, claim, hooks)) return *handed;
  // The login shell takes a fifth of a second to tell its PATH, which only the programs this
  // process starts need: with a display, the core's connection completes PATH on its own thread
  // before it starts any (the window's first frame does not wait for it). A PATH that is not set
  // at all is completed here: adding a variable may move the environment other threads read.
  const char* display = std::getenv("DISPLAY");
  const bool path_on_core_thread = display && *display && std::getenv("PATH");
  if (!path_on_core_thread) core_bin::fill_path();
  support::log::init_from_env();
  support::log::startup_step("logging set up");
  // Before settings are read, and before a core is looked for: the new version does both.
  if (startup_apply_staged_update()) return 0;
  // A core that is not running yet takes a second to start: with a display to show the window
  // on, it does so while the window platform, the fonts, the menus and the window come up, and
  // joins the window once it is connected. The core chosen in settings.json is read without
  // writing the default file, which only a window that opens does. The wait for the connection
  // runs off the UI thread and may outlast this function when the application quits first: it
  // holds the connection's future with it.
  auto connecting = std::make_shared<std::future<CoreState>>();
  if (path_on_core_thread) {
    *connecting = std::async(std::launch::async, [chosen = startup_chosen_core(), console] {
      core_bin::fill_path();
      support::log::startup_step("PATH completed");
      CoreState state = connect_core(chosen, console);
      support::log::startup_step("core connected");
      return state;
    });
  }

  // Without a display there is nowhere to show a window, nor the setup window's fix.
  zoda::ui_thread::mark_ui_thread(true);
  std::expected<std::shared_ptr<zoda::platform::Platform>, std::string> platform =
      make_platform ? make_platform() : std::unexpected(std::string("this build has no window platform"));
  if (!platform) {
    startup_line(console, "cannot open a window: " + platform.error());
    return 1;
  }
  support::log::startup_step("window platform up");
  startup_note_start_time();

  // A first run is one without settings.json, even when loading settings then succeeds.
  struct stat st{};
  const bool first_run = ::stat(settings::path().c_str(), &st) != 0;

  // In the theme's variant for the desktop's appearance, which the main window keeps: its first
  // frames, drawn before the core answers, show the colours it goes on with.
  const StartSettings settings = load_settings(window::dark_appearance((*platform)->window_appearance()));
  support::log::startup_step("settings read");
  if (!connecting->valid()) {
    const std::optional<std::string> chosen = settings.person ? settings.person->core : std::nullopt;
    *connecting = std::async(std::launch::deferred, [chosen, console] { return connect_core(chosen, console); });
  }
  startup_start_update_checker();
  startup_start_usage_reporter(settings);
  bench::start();
  if (auto failure = startup_write_workspace())
    startup_line(console, "cannot write " + mods::app_dir() + ": " + *failure);

  // The control socket's server outlives the run loop, so that answers the window gave still go
  // out; stopping it then ends every connection at once, whatever its client does.
  std::unique_ptr<control::Server> server;
  Launch start;
  start.join_core = [connecting](Launch& into) {
    CoreState core = connecting->get();
    core_bin::install_cli_link();
    if (core.core) startup_after_update();
    into.core = std::move(core.core);
    into.need = std::move(core.need);
  };
  start.first_run = first_run;
  start.open_urls = std::move(open_urls);
  start.platform = hooks;
  // Mods and layouts name images and files by paths inside the home folder.
  zoda::Application::with_platform(std::move(*platform))
      .with_assets(std::make_shared<rizi_vivuz::assets::AppAssets>(mods::app_dir()))
      .run([&](zoda::App& app) { launch(app, std::move(start), settings.effective, server); });
  return 0;
}

}  // namespace mirvo_app::cli
