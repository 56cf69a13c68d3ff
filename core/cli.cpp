/*
 * Turns one command line into one subcommand and an exit status: 0 when it did its work, 1 when it
 * failed, 2 when it was called wrongly. The dispatcher at the end picks the handler by the second
 * word. Handlers with options pass the whole argument list to one parser and get back flags,
 * values and the words that follow them, or an error text which they prefix with their own name.
 * Results go to standard output and failures to standard error, so a script can read the JSON
 * without sorting out messages. Starting a terminal goes through the server, while running a
 * program to its end makes no connection here.
 */
#include "core/cli.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <simdutf.h>

#include "core/bridge.h"
#include "core/exec.h"
#include "core/paths.h"
#include "core/server.h"
#include "core/version.h"
#include "src/mrc/core.h"
#include "support/json.h"
#include "support/log.h"

extern char** environ;

namespace mirvo_core::cli {

namespace {

namespace json = support::json;

// Written as it stands by fputs, so a percent sign in it needs no escaping. The options listed
// here are only text: what is accepted is set by the lists each handler gives to cli_parse.
constexpr const char* cli_help = R"(mrc: runs terminals and agents for mirvo-app and keeps them alive while
windows come and go. Also installed as mirvo-core.

Usage:
  mrc connect                 bridge standard input and output to the server, starting it
                              when none runs (what mirvo-app starts)
  mrc server                  run the server in the foreground
  mrc run --bg [--json] [options] [--] <program> [arguments...]
                              start a terminal in the background and print its address
      --name <name>           the terminal's name
      --cwd <folder>          its folder (default: this one)
      --label <key>=<value>   a label, such as mirvo.space=<id> (repeatable)
      --keep                  mark it to be kept in a pane
      --no-parent             do not record $MRC_TERMINAL_ID as the terminal that started it
  mrc exec --json [--timeout <seconds>] [--cwd <folder>] [--] <program> [arguments...]
                              run a program to its end and print its exit code and output
  mrc machine ls --json       list the other machines this core reaches (none: it serves
                              this computer only)
  mrc update [--json]         say how to update this copy
  mrc --version | --help

The server's socket lives in $XDG_RUNTIME_DIR/mirvo-core (else a private folder under
$TMPDIR or /tmp); documents and its log (core.log) in $XDG_STATE_HOME/mirvo-core (else
~/.local/state/mirvo-core). Every terminal has its own address in $MRC_TERMINAL_ID.
)";

// Returns the status as well as printing, so that a handler can end with `return cli_usage(...)`.
// The message may quote what was typed and therefore goes through %s, never as the format itself.
int cli_usage(const std::string& message) {
  std::fprintf(stderr, "mrc: %s\nsee mrc --help\n", message.c_str());
  return 2;
}

// A failure: with --json, {"error": {"message", "hint", "kind"}} on standard error.
int cli_fail(bool as_json, const std::string& message, const std::string& hint = "", const std::string& kind = "") {
  // The hint and kind are left out when empty, so a reader must take both as optional; only the
  // message is certain.
  if (as_json) {
    json::Value error = json::Value::object();
    error.set("message", message);
    if (!hint.empty()) error.set("hint", hint);
    if (!kind.empty()) error.set("kind", kind);
    json::Value out = json::Value::object();
    out.set("error", std::move(error));
    std::fprintf(stderr, "%s\n", json::to_string(out).c_str());
  } else {
    // The plain form puts the hint in parentheses and drops the kind. The joined string is a
    // temporary that lives until fprintf returns, which is what keeps its c_str() valid.
    std::fprintf(stderr, "mrc: %s%s%s\n", message.c_str(), hint.empty() ? "" : " (", hint.empty() ? "" : (hint + ")").c_str());
  }
  return 1;
}

void cli_print(const json::Value& value) { std::printf("%s\n", json::to_string(value).c_str()); }

// A program's output can be arbitrary bytes, which a JSON string cannot hold, hence base64. The
// buffer is sized for the encoded text first, then cut to the length actually written.
std::string cli_base64(std::string_view bytes) {
  std::string out(simdutf::base64_length_from_binary(bytes.size()), '\0');
  out.resize(simdutf::binary_to_base64(bytes.data(), bytes.size(), out.data()));
  return out;
}

// When the folder cannot be named (it was deleted, or its path does not fit the buffer) this
// answers "/", so callers can still build a path on it.
std::string cli_cwd() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// Options of a subcommand: flags, options with a value, then the program and its arguments
// (after "--", or from the first word that is not an option).
struct CliOptions {
  // Pairs in the order given, repeats included: --label relies on finding every one of them here.
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::string> flags;
  std::vector<std::string> rest;

  bool has(std::string_view flag) const { return std::find(flags.begin(), flags.end(), flag) != flags.end(); }
  // The last one wins: `--cwd /a --cwd /b` gives /b.
  std::optional<std::string> value(std::string_view name) const {
    std::optional<std::string> last;
    for (const auto& [key, v] : values)
      if (key == name) last = v;
    return last;
  }
};

// `from` is the index of the first word after the subcommand. In `mrc run --bg --name x make -j4`
// parsing starts at 2: --bg is a flag, --name takes x, and `make` ends the options, so -j4 belongs
// to the program and is not looked at.
std::expected<CliOptions, std::string> cli_parse(const std::vector<std::string>& args, size_t from,
                                                 std::initializer_list<std::string_view> flags,
                                                 std::initializer_list<std::string_view> with_value) {
  CliOptions options;
  for (size_t i = from; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // The "--" itself is dropped. When it is the last word the range is empty, and the handler
      // reports that there is nothing to run.
      options.rest.assign(args.begin() + static_cast<ptrdiff_t>(i) + 1, args.end());
      break;
    }
    if (!a.starts_with("-")) {
      options.rest.assign(args.begin() + static_cast<ptrdiff_t>(i), args.end());
      break;
    }
    if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
      options.flags.push_back(a);
    } else if (std::find(with_value.begin(), with_value.end(), a) != with_value.end()) {
      // The next word is the value whatever it looks like: `--name --keep` names the terminal
      // "--keep". The form `--name=x` matches no entry and ends as an unknown option.
      if (i + 1 >= args.size()) return std::unexpected(a + " needs a value");
      options.values.emplace_back(a, args[++i]);
    } else {
      return std::unexpected("unknown option " + a);
    }
  }
  return options;
}

// Stays in the server's run() until that returns; the status is 1 only when the server could not
// be opened.
int cli_server() {
  support::log::init_from_env();
  ::setsid();  // when started by hand from a shell: leave its session
  ServerOptions options;
  options.socket_path = paths::socket_path();
  options.lock_path = paths::lock_path();
  options.state_dir = paths::state_dir();
  if (const char* linger = std::getenv("MIRVO_CORE_LINGER_MS"); linger && *linger) {
    char* end = nullptr;
    const long long ms = std::strtoll(linger, &end, 10);
    // The whole text must be a number that is not negative: "5000" is taken, while "5s" stops at
    // the s and leaves the default in place.
    if (end && *end == '\0' && ms >= 0) options.linger_ms = ms;
  }
  auto server = Server::open(std::move(options));
  if (!server) {
    // When the bridge started this process, standard error is the core.log its own messages point
    // to.
    std::fprintf(stderr, "mirvo-core: %s\n", server.error().detailed().c_str());
    return 1;
  }
  (*server)->run();
  return 0;
}

// Installs nothing: well-formed arguments also end in status 1, with the kind "managed" and a hint
// on how to update.
int cli_update(const std::vector<std::string>& args) {
  auto options = cli_parse(args, 2, {"--json"}, {"--version"});
  if (!options) return cli_usage("update: " + options.error());
  // A copy someone else installed is updated the way it was installed.
  const std::string by(installed_by());
  return cli_fail(options->has("--json"), "this mirvo-core was installed from " + by + " and does not update itself",
                  by == "source" ? "build and install the new version from its source" : "update it with " + by,
                  "managed");
}

// The status tells whether the program could be run, not how it ended: a program that exits with 3
// gives 0 here and "code": 3 in the JSON.
int cli_exec(const std::vector<std::string>& args) {
  auto options = cli_parse(args, 2, {"--json"}, {"--on", "--timeout", "--cwd"});
  if (!options) return cli_usage("exec: " + options.error());
  if (!options->has("--json")) return cli_usage("exec: only --json output is offered");
  if (options->rest.empty()) return cli_usage("exec: nothing to run");
  // The option is accepted by the parser so that naming a machine gets a "not_found" answer in
  // JSON instead of a usage error.
  if (std::optional<std::string> on = options->value("--on"))
    return cli_fail(true, "no machine named `" + *on + "`", "this core runs programs on this computer only", "not_found");
  int64_t timeout_ms = 0;
  if (std::optional<std::string> timeout = options->value("--timeout")) {
    char* end = nullptr;
    const double seconds = std::strtod(timeout->c_str(), &end);
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    // Fractions are allowed: 1.5 becomes 1500 ms.
    if (!end || *end != '\0' || !(seconds > 0)) return cli_usage("exec: --timeout takes a number of seconds");
    timeout_ms = static_cast<int64_t>(seconds * 1000);
  }
  auto outcome = exec::run(options->rest, options->value("--cwd").value_or(""), timeout_ms);
  if (!outcome) return cli_fail(true, outcome.error(), "", "cannot_start");
  json::Value out = json::Value::object();
  // "code" is present in every answer, null when there is no exit code; "signal" and "truncated"
  // appear only when they apply.
  out.set("code", outcome->code ? json::Value(*outcome->code) : json::Value());
  if (outcome->signal) out.set("signal", *outcome->signal);
  out.set("timed_out", outcome->timed_out);
  out.set("stdout", cli_base64(outcome->out));
  out.set("stderr", cli_base64(outcome->err));
  if (outcome->truncated) out.set("truncated", true);
  cli_print(out);
  return 0;
}

// Gathers everything the server needs into one request. The arguments are checked before
// connecting, so a usage error does not start a server.
int cli_run(const std::vector<std::string>& args) {
  auto options = cli_parse(args, 2, {"--bg", "--json", "--keep", "--no-parent"}, {"--name", "--cwd", "--label"});
  if (!options) return cli_usage("run: " + options.error());
  if (!options->has("--bg")) return cli_usage("run: only --bg is offered; attach to the terminal from mirvo-app");
  if (options->rest.empty()) return cli_usage("run: nothing to run");
  const bool as_json = options->has("--json");

  json::Value params = json::Value::object();
  json::Value argv = json::Value::array();
  for (const std::string& a : options->rest) argv.push_back(a);
  params.set("argv", std::move(argv));
  std::string cwd = options->value("--cwd").value_or(cli_cwd());
  // The server may run in another folder (the bridge starts it in "/"), so a relative path must be
  // resolved here: `--cwd src` typed in /home/me becomes /home/me/src.
  if (!cwd.starts_with("/")) cwd = cli_cwd() + "/" + cwd;
  params.set("cwd", cwd);
  // The program runs with the environment of the command that started it.
  json::Value env = json::Value::object();
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const size_t equals = entry.find('=');
    // The caller's own terminal address is held back, since the new terminal has one of its own.
    // The split is at the first equals sign, so A=b=c gives A the value b=c.
    if (equals == std::string_view::npos || entry.substr(0, equals) == "MRC_TERMINAL_ID") continue;
    env.set(entry.substr(0, equals), entry.substr(equals + 1));
  }
  params.set("env", std::move(env));
  json::Value labels = json::Value::object();
  for (const auto& [key, value] : options->values) {
    if (key != "--label") continue;
    const size_t equals = value.find('=');
    // The key must not be empty, but the value may be: `k=` is accepted and `=v` is not.
    if (equals == std::string::npos || equals == 0) return cli_usage("run: --label takes <key>=<value>");
    labels.set(std::string_view(value).substr(0, equals), std::string_view(value).substr(equals + 1));
  }
  params.set("labels", std::move(labels));
  params.set("keep", options->has("--keep"));
  if (std::optional<std::string> name = options->value("--name")) params.set("name", *name);
  const char* parent = std::getenv("MRC_TERMINAL_ID");
  if (parent && *parent && !options->has("--no-parent")) params.set("parent", parent);

  auto core = mirvo_app::mrc::Core::connect_program(paths::self_exe());
  if (!core) return cli_fail(as_json, core.error().detailed(), "", "unavailable");
  auto started = (*core)->call_timeout("terminal.run", std::move(params), mirvo_app::mrc::call_timeout_ms);
  if (!started) return cli_fail(as_json, started.error().detailed(), "", "cannot_start");
  const json::Value* address = started->find("address");
  // The check for a string is what allows as_string() to be dereferenced below.
  if (!address || !address->is_string()) return cli_fail(as_json, "the core answered without an address");
  if (as_json) {
    json::Value out = json::Value::object();
    out.set("address", *address);
    cli_print(out);
  } else {
    std::printf("%s\n", address->as_string()->c_str());
  }
  return 0;
}

int cli_machine(const std::vector<std::string>& args) {
  if (args.size() < 3) return cli_usage("machine: say ls");
  auto options = cli_parse(args, 3, {"--json"}, {});
  // Searched for by hand, not through the parsed options, so that a failure is reported as JSON
  // even when parsing failed. The length check above keeps `begin() + 2` within the list.
  const bool as_json = std::find(args.begin() + 2, args.end(), "--json") != args.end();
  if (args[2] != "ls")
    return cli_fail(as_json, "this core does not reach other machines", "it serves this computer only", "unsupported");
  // Held until the subcommand is known to be ls: anything else is answered as unsupported,
  // whatever options follow it.
  if (!options) return cli_usage("machine ls: " + options.error());
  if (as_json) {
    json::Value out = json::Value::object();
    out.set("machines", json::Value::array());
    cli_print(out);
  }
  return 0;
}

}  // namespace

int run(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    // Without a command the help is an error message: standard error and status 2. Asked for, it
    // goes to standard output with status 0.
    std::fputs(cli_help, stderr);
    return 2;
  }
  const std::string& command = args[1];
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(cli_help, stdout);
    return 0;
  }
  if (command == "-V" || command == "--version" || command == "version") {
    std::printf("mrc %s\n", std::string(version()).c_str());
    return 0;
  }
  // The count includes the program's name and the command, so 2 means nothing follows.
  if (command == "connect") return args.size() == 2 ? bridge::run() : cli_usage("connect takes no arguments");
  if (command == "server") return args.size() == 2 ? cli_server() : cli_usage("server takes no arguments");
  if (command == "update") return cli_update(args);
  if (command == "exec") return cli_exec(args);
  if (command == "run") return cli_run(args);
  if (command == "machine") return cli_machine(args);
  return cli_usage("unknown command `" + command + "`");
}

}  // namespace mirvo_core::cli
