/*
 * Maps the first command-line word to a handler and returns the handler's result as the exit
 * status. `run` answers the help and version words itself, then searches a constant table that
 * pairs a name with a function and its help text. Handlers receive the whole argument vector, so
 * their options start at index 2 and args[1] is known to exist. The ones for the server, the
 * bridge, updating and exec are defined here, and the table refers to the others by name. No state
 * is kept between commands.
 */
#include "core/cli/cli.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <simdutf.h>

#include "core/bridge.h"
#include "core/cli/commands.h"
#include "core/cli/common.h"
#include "core/exec.h"
#include "core/log_file.h"
#include "core/paths.h"
#include "core/server.h"
#include "core/version.h"
#include "support/log.h"

namespace mirvo_core::cli {

namespace {

// Nothing ties this text to cli_commands, so a command added there needs its lines here too. The
// raw literal ends at the first closing parenthesis followed by a double quote, so the text must
// not contain that pair.
constexpr std::string_view cli_help = R"(mrc: runs the terminals and agents of mirvo-app and keeps them alive while
windows come and go. Also installed as mirvo-core.

Usage:
  mrc ls [--json]                 the terminals: address, name, program, folder, size,
                                  state, reported status and turn, labels, age
  mrc run [options] [--] <program> [arguments...]
                                  start a terminal and attach to it (--bg: in the
                                  background, printing its address)
  mrc attach <address>            show a terminal here; ctrl-\ detaches, it goes on
  mrc read [<address>] [--lines <n>] [--vt]
                                  its screen as text
  mrc send <address> <text>... [--enter] [--keys] [--stdin]
                                  input for its program
  mrc wait [<address>] <condition>... [--timeout <seconds>]
                                  block until its program reports a status, ends, shows a
                                  text or goes quiet; then print its record
  mrc kill [<address>] [--signal <name>]
                                  end it (or send its program one signal)
  mrc label [<address>] <key>=<value>...
                                  set labels (an empty value removes one)
  mrc keep [<address>] [--off]    mark it to be kept in a pane
  mrc exec --json [--timeout <seconds>] [--cwd <folder>] [--] <program> [arguments...]
                                  run a program to its end; print its exit code and output
  mrc machine ls [--json]         the other machines this core reaches (none: it serves
                                  this computer only)
  mrc connect                     bridge standard input and output to the server, starting
                                  it when none runs (what mirvo-app starts)
  mrc server                      run the server in the foreground
  mrc update [--json]             say how to update this copy
  mrc --version | --help | <command> --help

An address is a terminal's: "t" and 8 hexadecimal digits. Left out, it is the terminal the
command runs in ($MRC_TERMINAL_ID). --json prints one JSON document (errors go to standard
error as {"error": {"message", "hint", "kind"}}). Exit status: 0 done, 1 the server refused
or the terminal ended first, 2 a usage error or no server to reach, 124 a wait gave up.

Every command starts the server when none runs. Its socket lives in
$XDG_RUNTIME_DIR/mirvo-core (else a private folder under $TMPDIR or /tmp); documents and
its log (core.log) in $XDG_STATE_HOME/mirvo-core (else ~/.local/state/mirvo-core).
)";

struct CliCommand {
  // Compared whole with args[1], and the first match wins, so a second row with the same name
  // would never be reached.
  std::string_view name;
  int (*run)(const std::vector<std::string>& args);
  std::string_view help;
};

int cli_server(const std::vector<std::string>& args);
int cli_connect(const std::vector<std::string>& args);
int cli_update(const std::vector<std::string>& args);
int cli_exec(const std::vector<std::string>& args);

// A new command needs a function with the signature of CliCommand::run and a row here.
// cli_wants_help also knows run and exec by name, because the arguments of another program follow
// them.
constexpr CliCommand cli_commands[] = {
    {"ls", terminals_ls, R"(mrc ls [--json]
  The terminals of the server, in the order they started: address, name, program, folder,
  size, state (live, exited with its code, killed), the status its program reported
  (working, blocked, done, idle, error) and how many turns it finished, labels and age.
  --json prints the server's records: {"terminals": [...]}.
)"},
    {"run", terminals_run, R"(mrc run [--bg] [--json] [options] [--] <program> [arguments...]
  Starts a terminal running the program with this command's environment and folder, then
  shows it here as `mrc attach` does: mrc ends when the program does (with its exit status)
  or when you detach.
    --bg                    start it in the background and print its address ({"address"}
                            with --json)
    --name <name>           the terminal's name
    --cwd <folder>          its folder (default: this one)
    --label <key>=<value>   a label, such as mirvo.space=<id> (repeatable)
    --keep                  mark it to be kept in a pane
    --no-parent             do not record $MRC_TERMINAL_ID as the terminal that started it
    --detach-key <key>      the key that detaches (default ctrl-\)
)"},
    {"attach", terminals_attach, R"(mrc attach <address> [--detach-key <key>]
  Shows a terminal in this one: its screen is replayed, what you type goes to its program
  and its size follows this terminal. The detach key (default ctrl-\; any ctrl and one
  character, such as ctrl-]) leaves the program running; mrc also ends when the program
  does, with its exit status. This terminal's modes are left as the program sets them and
  put back on the way out. Several attaches of one terminal may run at once.
)"},
    {"read", terminals_read, R"(mrc read [<address>] [--lines <n>] [--vt] [--json]
  The terminal's screen as text, one line per row; never waits.
    --lines <n>   also that many lines of history above the screen
    --vt          keep colours and attributes (escape sequences)
    --json        {"text", "state"}
)"},
    {"send", terminals_send, R"(mrc send <address> <text>... [--enter] [--keys] [--stdin] [--json]
  Input for the terminal's program: the texts, joined by spaces.
    --enter   then a carriage return (the Enter key)
    --keys    the words are key names instead, sent as the terminal's modes ask: enter,
              tab, escape, backspace, space, up, down, left, right, home, end, pageup,
              pagedown, insert, delete, f1 to f25, a character, each with ctrl-, alt- or
              shift- before it if wanted (ctrl-c, alt-x, shift-tab)
    --stdin   standard input instead of texts
)"},
    {"wait", terminals_wait, R"(mrc wait [<address>] <condition>... [--timeout <seconds>] [--json]
  Blocks until one of the conditions holds, then prints the terminal's record.
    --status <word>   its program's reported status is done, blocked, idle, working or
                      error (at once when it already is); any-change: its next report
    --exit            the program ended; mrc exits with its exit status (128 + the signal
                      that ended it)
    --output <text>   the text shows on the screen
    --quiet-ms <n>    no output for n milliseconds
    --timeout <s>     give up after s seconds: exit status 124
  A terminal that ends before another condition holds: exit status 1.
)"},
    {"kill", terminals_kill, R"(mrc kill [<address>] [--signal <name>] [--json]
  Ends the terminal: its program and the job in its foreground are hung up, and killed two
  seconds later if still there. --signal sends one signal instead (INT, TERM, KILL, HUP,
  QUIT, USR1, ... or its number) and ends nothing by itself.
)"},
    {"label", terminals_label, R"(mrc label [<address>] <key>=<value>... [--json]
  Sets labels of the terminal; an empty value removes one. Prints the labels it then has.
)"},
    {"keep", terminals_keep, R"(mrc keep [<address>] [--off] [--json]
  Marks the terminal to be kept in a pane (--off: no longer).
)"},
    {"exec", cli_exec, R"(mrc exec --json [--timeout <seconds>] [--cwd <folder>] [--] <program> [arguments...]
  Runs a program to its end on this computer and prints {"code", "signal", "timed_out",
  "stdout", "stderr"} (outputs in base64, at most 3,000,000 bytes each, "truncated" when cut).
)"},
    {"machine", machines, R"(mrc machine ls [--json]
  The other machines this core reaches: none, it serves this computer only.
)"},
    {"connect", cli_connect, R"(mrc connect
  Bridges standard input and output to the server, starting it when none runs. This is what
  mirvo-app starts; the protocol is the application's.
)"},
    {"server", cli_server, R"(mrc server
  Runs the server in the foreground until SIGTERM or SIGINT, which end its terminals.
)"},
    {"update", cli_update, R"(mrc update [--json]
  Says how to update this copy: it does not update itself.
)"},
};

// Sizes the string for the encoded length, lets simdutf write into it and trims to the count it
// reports. Three bytes become four characters, with padding, so 4 bytes give 8. Program output can
// hold bytes that a JSON string could not carry directly.
std::string cli_base64(std::string_view bytes) {
  std::string out(simdutf::base64_length_from_binary(bytes.size()), '\0');
  out.resize(simdutf::binary_to_base64(bytes.data(), bytes.size(), out.data()));
  return out;
}

// A number of milliseconds, at least `least`, from the environment variable `name` into `ms`;
// false (and `ms` left alone) when it is unset or not such a number.
bool cli_env_ms(const char* name, int64_t least, int64_t& ms) {
  const char* text = std::getenv(name);
  // An empty value is turned away here because strtoll would give 0 with `end` at the terminator,
  // which passes the checks below when `least` is 0.
  if (!text || !*text) return false;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  // The whole text has to be a number: for "250ms" the parse stops at the m, so the variable is
  // ignored and not read as 250. With `least` 1, "0" is refused too.
  if (!end || *end != '\0' || value < least) return false;
  ms = value;
  return true;
}

int cli_server(const std::vector<std::string>& args) {
  if (args.size() > 2) return usage("server", "takes no arguments");
  support::log::init_from_env();
  // Started by a bridge, the server writes its log to core.log, which it keeps to a size.
  LogFile log_file;
  // `log_file` is declared before `server`, and locals are destroyed in reverse order, so it is
  // still there while the server is torn down.
  log_file.install(paths::state_dir() + "/core.log");
  ::setsid();  // when started by hand from a shell: leave its session
  ServerOptions options;
  options.socket_path = paths::socket_path();
  options.lock_path = paths::lock_path();
  options.state_dir = paths::state_dir();
  // The result can be ignored: an unset or malformed variable leaves linger_ms at the default of
  // ServerOptions. Zero is accepted here, unlike for the other waits.
  cli_env_ms("MIRVO_CORE_LINGER_MS", 0, options.linger_ms);
  // Tests shorten the waits for a client that stops talking or reading, to see what follows
  // without sitting through them.
  int64_t client_within_ms = 0;
  // One variable sets two limits, so they change together or not at all: with 200 both become 200
  // ms, with 0 both keep their defaults.
  if (cli_env_ms("MIRVO_CORE_CLIENT_WITHIN_MS", 1, client_within_ms)) {
    options.hello_within_ms = client_within_ms;
    options.frame_within_ms = client_within_ms;
  }
  cli_env_ms("MIRVO_CORE_STALL_MS", 1, options.stall_ms);
  // `options` is moved from here, so it must be complete by this line.
  auto server = Server::open(std::move(options));
  if (!server) {
    std::fprintf(stderr, "mirvo-core: %s\n", server.error().detailed().c_str());
    return exit_failed;
  }
  (*server)->run();
  return 0;
}

// The bridge's return value becomes the exit status. An extra argument is reported before any
// bridge starts.
int cli_connect(const std::vector<std::string>& args) {
  return args.size() == 2 ? bridge::run() : usage("connect", "takes no arguments");
}

// Ends in `fail` even when the arguments are right, because this copy does not update itself; the
// useful part is the hint. When installed_by gives "source" the hint is to build again, and
// otherwise it is "update it with " followed by that value.
int cli_update(const std::vector<std::string>& args) {
  auto options = parse(args, 2, {"--json"}, {"--version"});
  if (!options) return usage("update", options.error());
  // A copy someone else installed is updated the way it was installed.
  const std::string by(installed_by());
  return fail(options->has("--json"), "this mirvo-core was installed from " + by + " and does not update itself",
              by == "source" ? "build and install the new version from its source" : "update it with " + by, "managed");
}

int cli_exec(const std::vector<std::string>& args) {
  auto options = parse(args, 2, {"--json"}, {"--on", "--timeout", "--cwd"}, true);
  if (!options) return usage("exec", options.error());
  if (!options->has("--json")) return usage("exec", "only --json output is offered");
  if (options->words.empty()) return usage("exec", "nothing to run");
  // --on is known to the parser so that naming a machine gets this not_found answer. It is tested
  // after the program words, so a missing program is reported first. From here on `fail` is given
  // true, since --json has been required above.
  if (std::optional<std::string> on = options->value("--on"))
    return fail(true, "no machine named `" + *on + "`", "this core runs programs on this computer only", "not_found");
  // Stays 0 when --timeout is absent. A given value has to come out above 0, so an explicit zero
  // cannot be mistaken for a missing option.
  int64_t timeout_ms = 0;
  if (std::optional<std::string> timeout = options->value("--timeout")) {
    const std::optional<int64_t> ms = parse_seconds_ms(*timeout);
    if (!ms || *ms <= 0) return usage("exec", "--timeout takes a number of seconds");
    timeout_ms = *ms;
  }
  auto outcome = exec::run(options->words, options->value("--cwd").value_or(""), timeout_ms);
  if (!outcome) return fail(true, outcome.error(), "", "cannot_start");
  json::Value out = json::Value::object();
  // `code` is set either way, as null when the program has no exit code, while `signal` and
  // `truncated` are added just when they apply.
  out.set("code", outcome->code ? json::Value(*outcome->code) : json::Value());
  if (outcome->signal) out.set("signal", *outcome->signal);
  out.set("timed_out", outcome->timed_out);
  out.set("stdout", cli_base64(outcome->out));
  out.set("stderr", cli_base64(outcome->err));
  if (outcome->truncated) out.set("truncated", true);
  print_json(out);
  // The program's own failure is data, not a failure of this command: a program that exits with 3
  // gives "code": 3 and status 0 here.
  return 0;
}

// A command's own help is asked for among its options (before any "--", and before the
// program of run and exec).
bool cli_wants_help(const std::vector<std::string>& args) {
  for (size_t i = 2; i < args.size(); ++i) {
    // A command that takes free text can thus be given a literal --help after the two dashes.
    if (args[i] == "--") return false;
    if (args[i] == "--help" || args[i] == "-h") return true;
    // For run and exec the first word without a dash ends the search: in `mrc exec --json ls
    // --help` the loop passes --json, meets ls and returns false, so --help stays with ls.
    if ((args[1] == "run" || args[1] == "exec") && !args[i].starts_with("-")) return false;
  }
  return false;
}

}  // namespace

// The help and version words are compared before the table is searched, so a row with such a name
// would be hidden. Options are not looked for ahead of the command: `mrc --json ls` ends as the
// unknown command `--json`.
int run(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    // With no command the help serves as an error message, so it goes to standard error with
    // exit_usage; asked for by name, the same text goes to standard output with status 0.
    std::fwrite(cli_help.data(), 1, cli_help.size(), stderr);
    return exit_usage;
  }
  const std::string& command = args[1];
  if (command == "-h" || command == "--help" || command == "help") {
    std::fwrite(cli_help.data(), 1, cli_help.size(), stdout);
    return 0;
  }
  if (command == "-V" || command == "--version" || command == "version") {
    std::printf("mrc %s\n", std::string(version()).c_str());
    return 0;
  }
  for (const CliCommand& c : cli_commands) {
    if (c.name != command) continue;
    // Checked here for the whole table and before the handler is called, so asking for help does
    // none of the command's work.
    if (cli_wants_help(args)) {
      std::fwrite(c.help.data(), 1, c.help.size(), stdout);
      return 0;
    }
    return c.run(args);
  }
  return usage("", "unknown command `" + command + "`");
}

}  // namespace mirvo_core::cli
