/*
 * Picks what the program does from its first argument and returns the process's exit status.
 * Subcommands that concern the running window go to the control client, mod checks go to the
 * script shell's host, and help, version and guide are printed on the spot. No argument, or a
 * single accepted URL, starts the window; anything else is a usage mistake with status 2.
 */
#include "src/cli/cli.h"
#include "support/text.h"

#include <cstdio>

#include "kit/shell/host/command_line.h"
#include "src/build_info/build_info.h"
#include "src/control/open_urls.h"
#include "src/mods/policy.h"

namespace mirvo_app::cli {

namespace {

// Writes by length, since a string_view need not end in a zero byte.
void cli_write(FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

// The script shell's host reads the rest of the arguments itself: `check` loads a mod in a hidden
// window and ends the process with its verdict; `types` writes the declaration files an editor
// needs into a mod's folder.
int cli_shell_command_line(std::span<const std::string> args, const HostPlatformMaker& host_platform) {
  // An empty maker is turned into an error value for the host rather than being called. The lambda
  // holds the maker by reference, so it must not be used after this function returns.
  return rizi_vivuz::host::main_with_components(args, {}, [&host_platform](bool headless) {
    if (!host_platform) return std::expected<std::shared_ptr<zoda::platform::Platform>, std::string>(
        std::unexpected(std::string("this build has no platform")));
    return host_platform(headless);
  });
}

}  // namespace

std::string_view help_text() {
  return R"HELP(mirvo-app: the Mirvo desktop app. With no arguments it opens the window.

Usage:
  mirvo-app                        open the window
  mirvo-app ls                     spaces, their tabs and terminals, in the open window
  mirvo-app do <command> [args]    run a command: --name api --argv '["pi"]', or one JSON object
  mirvo-app feedback <text>        draft feedback for the person to review and send
  mirvo-app commands               every command, its arguments, what it does
  mirvo-app status                 what the window shows, and any errors
  mirvo-app shot [file.png]        save the last window frame (default: mirvo-shot.png)
  mirvo-app check <mod folder>     load a mod once and report what's wrong
  mirvo-app types <mod folder>     write the declarations a mod's editor reads
  mirvo-app --skill                Agent Skill: driving the window, and where mrc fits
  mirvo-app --version

The terminals run in mirvo-core (`mrc`), which keeps them alive when the
window closes. `mrc --help`: start, read, wait on and talk to terminals and
agents. The app shows them and arranges them in spaces and tabs.

Home: ~/.config/mirvo-app (MIRVO_APP_HOME picks another).
)HELP";
}

int run(std::span<const std::string> args, control::Console console, const PlatformMaker& platform,
        const HostPlatformMaker& host_platform, const window::PlatformHooks& hooks) {
  // args[0] is the program's own name, so fewer than two entries means that nothing was asked for.
  if (args.size() < 2) return start_window(console, platform, {}, hooks);
  const std::string& first = args[1];
  if (first == "ls" || first == "status" || first == "shot" || first == "do" || first == "commands" ||
      first == "feedback") {
    // Drops the program name but keeps the subcommand: `mirvo-app do tab.new` arrives as "do",
    // "tab.new".
    return control::client(args.subspan(1), console);
  }
  if (first == "check" || first == "types") {
    // The checker loads mods, which need the application's script policy and its request
    // channel; nobody drains the channel here.
    { auto unused = mods::install_policy(); }
    // The subcommand stays first here too, which lets the host tell `check` from `types`.
    return cli_shell_command_line(args.subspan(1), host_platform);
  }
  if (first == "-h" || first == "help" || first == "--help") {
    cli_write(console.out, help_text());
    return 0;
  }
  if (first == "-V" || first == "version" || first == "--version") {
    cli_write(console.out, "mirvo-app " + std::string(build_info::version()) + "\n");
    return 0;
  }
  if (first == "--skill") {
    cli_write(console.out, agent_guide());
    return 0;
  }
  // A URL scheme handler starts the application with the URL clicked.
  if (control::looks_like_url(first)) {
    if (args.size() > 2) {
      cli_write(console.err, "mirvo-app: one URL at a time\n");
      return 2;
    }
    // A value here is the reason for refusing. It is tested before the window starts, so a refused
    // URL ends with a message and status 2.
    if (std::optional<std::string> refused = control::open_url_refusal(first)) {
      cli_write(console.err, "mirvo-app: " + *refused + "\n");
      return 2;
    }
    // The URL is the one entry in the list that the bare launch above leaves empty.
    return start_window(console, platform, {first}, hooks);
  }
  // Help goes to the error stream here, unlike for `--help`, so a script reading standard output
  // does not take it for a result.
  cli_write(console.err, "mirvo-app: unknown argument " + support::text::quote(first) + "\n\n");
  cli_write(console.err, help_text());
  return 2;
}

}  // namespace mirvo_app::cli
