// The window process's start-up, in its fixed order. Steps whose subsystems are still being built
// are named functions that do nothing yet; each says what comes there.
#include "src/cli/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "src/bench/bench.h"
#include "src/cli/cli.h"
#include "src/control/server.h"
#include "src/control/stand_in.h"
#include "src/core_bin/cli_link.h"
#include "src/core_bin/core_bin.h"
#include "src/mods/app_dir.h"
#include "src/mods/request.h"
#include "src/mrc/check.h"
#include "src/settings/person.h"
#include "src/settings/report.h"
#include "src/setup/texts.h"
#include "support/log.h"

namespace mirvo_app::cli {

namespace {

void startup_line(const control::Console& console, std::string_view text) {
  std::fprintf(console.err, "mirvo-app: %.*s\n", static_cast<int>(text.size()), text.data());
}

// Installs a staged update of the application and starts the new one (update::apply_on_startup);
// true when this process must end at once.
bool startup_apply_staged_update() { return false; }

// Records this instant as the application's start for the usage reporter (telemetry::STARTED).
void startup_note_start_time() {}

// The post-update step, only with a ready core (update::after_update).
void startup_after_update() {}

// The update checker's thread (update::start).
void startup_start_update_checker() {}

// The usage reporter, with the person's setting from settings.json (telemetry::start).
void startup_start_usage_reporter(const StartSettings& /*settings*/) {}

// Writes AGENTS.md, the type declarations, the default mods and layouts into the home folder
// (mods::write_workspace); the error text when that fails.
std::optional<std::string> startup_write_workspace() { return std::nullopt; }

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

// The words of the setup window, and what to do about the reason here.
void startup_explain(const setup::Need& need, const control::Console& console) {
  const setup::Texts texts = setup::texts(need);
  startup_line(console, texts.title + ". " + texts.body);
  switch (setup::remedy(need)) {
    case setup::Remedy::Install:
      startup_line(console, "install it with " + setup::core_installer_line() + ", or name it as \"core\" in " +
                                settings::path());
      break;
    case setup::Remedy::Update: startup_line(console, "update it with: mrc update"); break;
    case setup::Remedy::None: startup_line(console, "update Mirvo with " + setup::app_installer_line()); break;
  }
}

// The UI application and its start callback: fonts, script shell, theme, quit handler, menus and
// the first-run zoom come with the UI framework, and the main window or the setup window after
// them. Until the window exists, a stand-in answers the control socket on this thread from the
// state the start-up found, until it is told to quit.
int startup_run_application(bool /*first_run*/, CoreState core, const StartSettings& settings,
                            const control::Console& console) {
  if (!core.core) {
    core = settle_core(std::move(core), console, terminal_fix(console));
    if (!core.core) return 2;
  }
  mods::RequestReceiver requests = mods::install_request_channel();
  std::optional<mods::RequestSender> sender = mods::requests_sender();
  if (!sender) {
    startup_line(console, "cannot serve the control socket: the request channel is taken");
    return 2;
  }
  auto server = control::listen(*sender);
  sender.reset();
  if (!server) {
    startup_line(console, server.error());
    return 2;
  }
  const support::json::Value* version = core.core->hello.find("version");
  startup_line(console, "this build has no window yet; mirvo-core " +
                            (version && version->as_string() ? *version->as_string() : std::string("?")) +
                            " is connected. `mirvo-app status` and `mirvo-app ls` are answered at " +
                            control::socket_path() + " until `mirvo-app do app.quit`");
  {
    control::StandInWindow window(control::StartState{std::move(core.core), core.program, settings.effective});
    control::answer_requests(requests, window);
  }
  // Requests still queued are dropped, so their connections answer at once; then the
  // connections in flight finish writing before the process ends.
  { mods::RequestReceiver dropped = std::move(requests); }
  (*server)->stop();
  return 0;
}

}  // namespace

StartSettings load_settings() {
  // A first start finds no home folder; the default settings.json is written into a new one.
  std::error_code ignored;
  std::filesystem::create_directories(mods::app_dir(), ignored);
  StartSettings out{settings::load_person(), {}};
  if (out.person) {
    settings::clear_report("settings");
    out.effective = settings::Settings::compose(*out.person, {}, true);
  } else {
    settings::report("settings", out.person.error());
    out.effective = settings::Settings::compose(settings::Person{}, {}, true);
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

CoreFix terminal_fix(const control::Console& console) {
  CoreFix fix;
  fix.ask = [console](std::string_view question) {
    if (!::isatty(STDIN_FILENO) || !::isatty(::fileno(console.err))) return false;
    std::fprintf(console.err, "%.*s [y/N] ", static_cast<int>(question.size()), question.data());
    std::fflush(console.err);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
  };
  fix.install = [] { return core_bin::install(); };
  fix.update = [](const std::string& program) { return core_bin::update_program(program, std::nullopt); };
  return fix;
}

CoreState settle_core(CoreState state, const control::Console& console, const CoreFix& fix) {
  // A core that was found but did not start was reported already; reinstalling is no answer.
  if (state.core || !state.need || state.failure) return state;
  startup_explain(*state.need, console);
  const setup::Remedy remedy = setup::remedy(*state.need);
  if (remedy == setup::Remedy::None) return state;
  const char* dir = std::getenv("MRC_INSTALL_DIR");
  const std::string question = remedy == setup::Remedy::Install
                                   ? "Install mirvo-core into " + std::string(dir ? dir : "~/.local/bin") + " now?"
                                   : std::string("Update mirvo-core now? Your terminals keep running.");
  if (!fix.ask || !fix.ask(question)) return state;

  std::fputs(remedy == setup::Remedy::Install ? "Installing mirvo-core…\n"
                                              : "Updating mirvo-core… your terminals keep running.\n",
             console.err);
  auto done = remedy == setup::Remedy::Install ? fix.install() : fix.update(state.program);
  if (!done) {
    startup_line(console, done.error());
    return state;
  }
  // An installation names the new program, which is the one to use; an update replaced the
  // program that was found.
  std::string program = remedy == setup::Remedy::Install ? *done : state.program;
  if (remedy == setup::Remedy::Install) core_bin::use_core(program);
  auto connected = mrc::Core::connect_program(program);
  if (!connected) {
    state.failure = "mirvo-core is there but didn't start: " + connected.error().detailed();
    startup_line(console, *state.failure);
    return state;
  }
  CoreState checked = startup_checked(std::move(*connected), std::move(program));
  if (checked.need) startup_explain(*checked.need, console);
  return checked;
}

int start_window(control::Console console) {
  // A window of this home folder already runs: it comes to the front instead of a second one.
  if (control::raise_running()) return 0;
  core_bin::fill_path();
  support::log::init_from_env();
  if (startup_apply_staged_update()) return 0;
  startup_note_start_time();

  // A first run is one without settings.json, even when loading settings then succeeds.
  struct stat st{};
  const bool first_run = ::stat(settings::path().c_str(), &st) != 0;

  const StartSettings settings = load_settings();
  const std::optional<std::string> chosen = settings.person ? settings.person->core : std::nullopt;
  CoreState core = connect_core(chosen, console);
  core_bin::install_cli_link();
  if (core.core) startup_after_update();
  startup_start_update_checker();
  startup_start_usage_reporter(settings);
  bench::start();
  if (auto failure = startup_write_workspace())
    startup_line(console, "cannot write " + mods::app_dir() + ": " + *failure);

  return startup_run_application(first_run, std::move(core), settings, console);
}

}  // namespace mirvo_app::cli
