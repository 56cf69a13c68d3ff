// The JSON-RPC methods of the server.
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "core/paths.h"
#include "core/pty.h"
#include "core/server.h"
#include "core/version.h"
#include "src/mods/app_dir.h"
#include "src/mrc/wire.h"
#include "support/log.h"
#include "support/text.h"

extern char** environ;

namespace mirvo_core {

namespace json = support::json;
namespace wire = mirvo_app::mrc::wire;

namespace {

constexpr const char* methods_log = "mirvo_core::server";

// Lines of scrollback a replay holds when the attach does not say.
constexpr uint64_t methods_default_history = 2000;
constexpr uint64_t methods_max_history = 100000;
// Lines `terminal.read` gives when not told.
constexpr uint64_t methods_default_read_lines = 100;
constexpr uint64_t methods_max_read_lines = 100000;
// What one terminal's record may hold of what its starter gave.
constexpr size_t methods_max_argv_bytes = size_t(256) << 10;
constexpr size_t methods_max_name = 1024;

rpc::Failure methods_not_found(const std::string& address) {
  return {"no terminal " + address, "not_found", "list them with terminal.list", rpc::refused};
}

rpc::Failure methods_unknown_machine(const std::string& machine) {
  return {"no machine named `" + machine + "`", "not_found", "this core runs terminals on this computer only",
          rpc::refused};
}

// `on` names the machine; only this one (null) is served.
std::expected<void, rpc::Failure> methods_local_only(const json::Value& params) {
  auto on = rpc::text(params, "on");
  if (!on) return std::unexpected(on.error());
  if (*on) return std::unexpected(methods_unknown_machine(**on));
  return {};
}

std::string methods_fresh_address(const std::unordered_map<std::string, uint64_t>& taken) {
  for (;;) {
    uint32_t bits = 0;
    if (::getrandom(&bits, sizeof bits, 0) != sizeof bits) bits = static_cast<uint32_t>(::getpid() ^ steady_ms());
    char text[16];
    std::snprintf(text, sizeof text, "t%08x", bits);
    if (!taken.contains(text)) return text;
  }
}

std::string methods_login_shell(const std::map<std::string, std::string>& env) {
  if (auto it = env.find("SHELL"); it != env.end() && !it->second.empty()) return it->second;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && pw->pw_shell[0]) return pw->pw_shell;
  return "/bin/sh";
}

std::string methods_size_bounds() {
  return "1 to " + std::to_string(Terminal::max_cols) + " columns and 1 to " + std::to_string(Terminal::max_rows) +
         " rows, at most " + std::to_string(Terminal::max_cells) + " cells";
}

std::expected<std::optional<pty::Size>, rpc::Failure> methods_size(const json::Value& params) {
  const json::Value* size = params.find("size");
  if (!size || size->is_null()) return std::optional<pty::Size>();
  const json::Value* cols = size->find("cols");
  const json::Value* rows = size->find("rows");
  if (!cols || !rows || !cols->as_u64() || !rows->as_u64() || !size_allowed(*cols->as_u64(), *rows->as_u64()))
    return std::unexpected(rpc::invalid_params("`size` must be {\"cols\": n, \"rows\": n} with " + methods_size_bounds()));
  pty::Size out;
  out.cols = static_cast<uint16_t>(*cols->as_u64());
  out.rows = static_cast<uint16_t>(*rows->as_u64());
  return out;
}

// The labels a terminal would hold: within the bounds, or why not.
std::expected<void, rpc::Failure> methods_check_labels(const json::Value& labels) {
  const json::Value::Object& members = *labels.as_object();
  if (members.size() > Terminal::max_labels)
    return std::unexpected(rpc::invalid_params("a terminal holds at most " + std::to_string(Terminal::max_labels) + " labels"));
  for (const json::Member& m : members) {
    if (m.key.empty() || m.key.size() > Terminal::max_label_key)
      return std::unexpected(rpc::invalid_params("a label's key has 1 to " + std::to_string(Terminal::max_label_key) + " bytes"));
    if (m.value.as_string()->size() > Terminal::max_label_value)
      return std::unexpected(rpc::invalid_params("the label `" + m.key + "` is longer than " +
                                                 std::to_string(Terminal::max_label_value) + " bytes"));
  }
  return {};
}

// Labels merged into `into`: an empty value clears its key.
void methods_merge_labels(json::Value& into, const json::Value& changes) {
  for (const json::Member& m : *changes.as_object()) {
    if (m.value.as_string()->empty())
      into.erase(m.key);
    else
      into.set(m.key, m.value);
  }
}

// A signal by its name ("INT", "SIGINT") or number.
std::optional<int> methods_signal(std::string_view name) {
  static constexpr std::pair<std::string_view, int> names[] = {
      {"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT}, {"KILL", SIGKILL}, {"TERM", SIGTERM},
      {"USR1", SIGUSR1}, {"USR2", SIGUSR2}, {"STOP", SIGSTOP}, {"CONT", SIGCONT}, {"TSTP", SIGTSTP},
      {"WINCH", SIGWINCH}, {"ALRM", SIGALRM},
  };
  if (name.starts_with("SIG")) name.remove_prefix(3);
  for (const auto& [n, number] : names)
    if (n == name) return number;
  int number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  if (error == std::errc() && end == name.data() + name.size() && number >= 1 && number <= SIGRTMAX) return number;
  return std::nullopt;
}

}  // namespace

rpc::Result Server::call(Connection& c, std::string_view method, const json::Value& params) {
  if (method == "terminal.run") return terminal_run(params);
  if (method == "terminal.attach") return terminal_attach(c, params);
  if (method == "terminal.get") return terminal_get(params);
  if (method == "terminal.list") return terminal_list(params);
  if (method == "terminal.read") return terminal_read(params);
  if (method == "terminal.kill") return terminal_kill(params);
  if (method == "terminal.label") return terminal_label(params);
  if (method == "terminal.keep") return terminal_keep(params);
  if (method == "events.subscribe") return events_subscribe(c);
  if (method == "doc.get") return doc_get(params);
  if (method == "doc.set") return doc_set(params);
  if (method == "server.status") return server_status();
  if (method == "machine.list") {
    json::Value out = json::Value::object();
    out.set("machines", json::Value::array());
    return out;
  }
  return std::unexpected(rpc::Failure{"unknown method `" + std::string(method) + "`", "unknown_method",
                                      "the hello reply lists the methods", rpc::method_not_found});
}

Terminal* Server::terminal(const std::string& address) {
  const auto it = by_address_.find(address);
  return it == by_address_.end() ? nullptr : terminals_.at(it->second).get();
}

std::expected<Terminal*, rpc::Failure> Server::find_terminal(const json::Value& params) {
  auto address = rpc::required_text(params, "terminal");
  if (!address) return std::unexpected(address.error());
  Terminal* t = terminal(*address);
  if (!t) return std::unexpected(methods_not_found(*address));
  return t;
}

json::Value Server::terminal_list_json() const {
  json::Value list = json::Value::array();
  for (const auto& [serial, t] : terminals_) list.push_back(t->record());
  return list;
}

rpc::Result Server::terminal_run(const json::Value& params) {
  if (auto local = methods_local_only(params); !local) return std::unexpected(local.error());
  std::vector<std::string> argv;
  if (const json::Value* given = params.find("argv"); given && !given->is_null()) {
    const json::Value::Array* items = given->as_array();
    if (!items) return std::unexpected(rpc::invalid_params("`argv` must be an array of texts"));
    for (const json::Value& item : *items) {
      if (!item.is_string()) return std::unexpected(rpc::invalid_params("`argv` must be an array of texts"));
      argv.push_back(*item.as_string());
    }
  }
  auto cwd = rpc::text(params, "cwd");
  auto env = rpc::text_map(params, "env");
  auto labels = rpc::text_map(params, "labels");
  auto keep = rpc::flag(params, "keep");
  auto name = rpc::text(params, "name");
  auto parent = rpc::text(params, "parent");
  auto size = methods_size(params);
  for (const rpc::Failure* failure :
       {cwd ? nullptr : &cwd.error(), env ? nullptr : &env.error(), labels ? nullptr : &labels.error(),
        keep ? nullptr : &keep.error(), name ? nullptr : &name.error(), parent ? nullptr : &parent.error(),
        size ? nullptr : &size.error()})
    if (failure) return std::unexpected(*failure);
  size_t argv_bytes = 0;
  for (const std::string& arg : argv) argv_bytes += arg.size() + 1;
  if (argv_bytes > methods_max_argv_bytes)
    return std::unexpected(rpc::invalid_params("`argv` is longer than " + std::to_string(methods_max_argv_bytes) + " bytes"));
  if (name->value_or("").size() > methods_max_name || parent->value_or("").size() > methods_max_name)
    return std::unexpected(rpc::invalid_params("`name` and `parent` have at most " + std::to_string(methods_max_name) + " bytes"));
  json::Value start_labels = json::Value::object();
  if (*labels) methods_merge_labels(start_labels, **labels);
  if (auto bounded = methods_check_labels(start_labels); !bounded) return std::unexpected(bounded.error());
  std::string folder = cwd->value_or("");
  if (folder.empty()) folder = mirvo_app::mods::home_dir();
  if (folder.empty() || folder[0] != '/')
    return std::unexpected(rpc::invalid_params("`cwd` must be an absolute path, not " + folder));

  // The program sees the server's environment with the caller's additions.
  const std::string address = methods_fresh_address(by_address_);
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const size_t equals = entry.find('=');
    if (equals != std::string_view::npos) vars[std::string(entry.substr(0, equals))] = entry.substr(equals + 1);
  }
  if (*env)
    for (const json::Member& m : *(*env)->as_object()) vars[m.key] = *m.value.as_string();
  vars.try_emplace("TERM", "xterm-256color");
  vars["MRC_TERMINAL_ID"] = address;

  pty::Launch launch;
  if (argv.empty()) {
    // The user's login shell, started as one ("-bash").
    launch.program = methods_login_shell(vars);
    const size_t slash = launch.program.rfind('/');
    launch.argv = {"-" + launch.program.substr(slash == std::string::npos ? 0 : slash + 1)};
  } else {
    const auto path = vars.find("PATH");
    std::optional<std::string> program =
        pty::find_program(argv[0], path != vars.end() ? path->second : "/usr/local/bin:/usr/bin:/bin");
    if (!program)
      return std::unexpected(rpc::Failure{"cannot start `" + argv[0] + "`: No such file or directory",
                                          "cannot_start", "", rpc::refused});
    launch.program = *program;
    launch.argv = argv;
  }
  for (const auto& [key, value] : vars) launch.env.push_back(key + "=" + value);
  launch.cwd = folder;
  if (*size) launch.size = **size;
  json::Value display;
  if (const json::Value* facts = params.find("display")) display = *facts;
  // The cell the starter shows: the program reads it (TIOCGWINSZ) and the screen sizes pictures by it.
  const CellPixels cell = display_cell(display);
  launch.size.cell_width = cell.width;
  launch.size.cell_height = cell.height;
  std::unique_ptr<Emulator> emulator = Emulator::make(launch.size.cols, launch.size.rows, cell);
  if (!emulator)
    return std::unexpected(rpc::Failure{"cannot start `" + launch.argv[0] + "`: out of memory for its screen",
                                        "cannot_start", "", rpc::refused});
  auto started = pty::start(launch);
  if (!started) return std::unexpected(rpc::Failure{started.error(), "cannot_start", "", rpc::refused});

  auto t = std::make_unique<Terminal>();
  t->serial = next_serial_++;
  t->address = address;
  t->pid = started->pid;
  t->master = started->master;
  t->argv = argv.empty() ? launch.argv : argv;
  t->cwd = folder;
  t->name = name->value_or("");
  t->parent = parent->value_or("");
  t->labels = std::move(start_labels);
  t->keep = keep->value_or(false);
  t->cols = launch.size.cols;
  t->rows = launch.size.rows;
  t->display = std::move(display);
  t->created_ms = wall_ms();
  t->emulator = std::move(emulator);
  t->probe_at = steady_ms() + 300;
  Terminal& made = *t;
  by_address_[address] = t->serial;
  by_pid_[t->pid] = t->serial;
  terminals_.emplace(t->serial, std::move(t));
  update_terminal_watch(made);
  MIRVO_INFO(methods_log, "terminal {} runs {} (pid {})", address, launch.argv[0], made.pid);
  publish("created", made, made.record());

  json::Value out = json::Value::object();
  out.set("address", address);
  out.set("terminal", made.record());
  return out;
}

rpc::Result Server::terminal_attach(Connection& c, const json::Value& params) {
  auto found = find_terminal(params);
  if (!found) return std::unexpected(found.error());
  Terminal& t = **found;
  if (t.state != Terminal::State::Live)
    return std::unexpected(rpc::Failure{"terminal " + t.address + " has finished", "finished",
                                        "read its output with terminal.read", rpc::refused});
  auto cols = rpc::unsigned_number(params, "cols");
  auto rows = rpc::unsigned_number(params, "rows");
  auto history = rpc::unsigned_number(params, "history");
  for (const rpc::Failure* failure :
       {cols ? nullptr : &cols.error(), rows ? nullptr : &rows.error(), history ? nullptr : &history.error()})
    if (failure) return std::unexpected(*failure);
  // A view that gives no size watches: it takes over neither the size nor the answers to the
  // program's queries from the views that show the terminal.
  const uint64_t want_cols = cols->value_or(0);
  const uint64_t want_rows = rows->value_or(0);
  const bool sized = want_cols > 0 || want_rows > 0;
  if (sized && !size_allowed(want_cols, want_rows))
    return std::unexpected(rpc::invalid_params("`cols` and `rows` must be " + methods_size_bounds()));

  View v;
  v.connection = c.id;
  v.channel = c.next_channel++;
  v.credit = Terminal::window;
  v.cols = static_cast<uint16_t>(want_cols);
  v.rows = static_cast<uint16_t>(want_rows);
  v.history = static_cast<uint32_t>(std::min(history->value_or(methods_default_history), methods_max_history));
  v.acked_ms = steady_ms();
  if (const json::Value* display = params.find("display")) v.display = *display;
  const uint32_t channel = v.channel;
  c.terminal_channels[channel] = t.address;
  t.views.push_back(std::move(v));
  View& view = t.views.back();
  if (sized || t.views.size() == 1) {
    if (!view.display.is_null()) t.display = view.display;
    make_active(t, t.views.size() - 1);
  }

  // The screen as it stands goes first, right behind the reply (as the connection takes it);
  // live output follows.
  view.owed = t.emulator->replay(view.history);
  const size_t replay_bytes = view.owed.size();
  const uint64_t connection_id = c.id;
  const std::string address = t.address;
  after_reply_.push_back([this, connection_id, channel, address] {
    Terminal* term = terminal(address);
    Connection* conn = connection(connection_id);
    View* v = term ? term->view(connection_id, channel) : nullptr;
    if (!term || !conn || !v) return;
    pump_owed(*conn, *v);
    update_terminal_watch(*term);
  });

  json::Value out = json::Value::object();
  out.set("channel", channel);
  out.set("automatic_input", true);
  out.set("terminal", t.record());
  out.set("title", t.title_text());
  out.set("replay_bytes", static_cast<unsigned long long>(replay_bytes));
  return out;
}

rpc::Result Server::terminal_get(const json::Value& params) {
  auto found = find_terminal(params);
  if (!found) return std::unexpected(found.error());
  return (*found)->record();
}

rpc::Result Server::terminal_list(const json::Value&) {
  json::Value out = json::Value::object();
  out.set("terminals", terminal_list_json());
  return out;
}

rpc::Result Server::terminal_read(const json::Value& params) {
  auto found = find_terminal(params);
  if (!found) return std::unexpected(found.error());
  auto lines = rpc::unsigned_number(params, "lines");
  auto history = rpc::unsigned_number(params, "history");
  auto format = rpc::text(params, "format");
  for (const rpc::Failure* failure :
       {lines ? nullptr : &lines.error(), history ? nullptr : &history.error(), format ? nullptr : &format.error()})
    if (failure) return std::unexpected(*failure);
  const std::string form = format->value_or("plain");
  if (form != "plain" && form != "vt") return std::unexpected(rpc::invalid_params("`format` is \"plain\" or \"vt\""));
  const Emulator& screen = *(*found)->emulator;
  // With `history`: the screen as it shows, with that many rows above it; else the last lines.
  std::string text;
  if (*history)
    text = screen.screen(static_cast<uint32_t>(std::min(**history, methods_max_read_lines)), form == "vt");
  else if (form == "vt")
    return std::unexpected(rpc::invalid_params("`format` \"vt\" goes with `history`"));
  else
    text = screen.text(static_cast<uint32_t>(std::min(lines->value_or(methods_default_read_lines), methods_max_read_lines)));
  json::Value out = json::Value::object();
  out.set("text", support::text::from_utf8_lossy(text));
  out.set("state", (*found)->state == Terminal::State::Live ? "live" : "finished");
  return out;
}

rpc::Result Server::terminal_kill(const json::Value& params) {
  auto found = find_terminal(params);
  if (!found) return std::unexpected(found.error());
  Terminal& t = **found;
  auto named = rpc::text(params, "signal");
  if (!named) return std::unexpected(named.error());
  if (*named) {
    // One signal for the program and its foreground job, as `kill` would send it.
    const std::optional<int> number = methods_signal(**named);
    if (!number) return std::unexpected(rpc::invalid_params("no signal named `" + **named + "`"));
    if (t.state == Terminal::State::Live) kill_terminal(t, *number);
    return t.record();
  }
  if (t.state == Terminal::State::Live && !t.kill_asked) {
    // Hang up first, as closing a terminal window does; what ignores that is killed shortly.
    t.kill_asked = true;
    kill_terminal(t, SIGHUP);
    t.kill_at = steady_ms() + 2000;
  }
  return t.record();
}

rpc::Result Server::terminal_label(const json::Value& params) {
  auto found = find_terminal(params);
  if (!found) return std::unexpected(found.error());
  auto labels = rpc::text_map(params, "labels");
  if (!labels) return std::unexpected(labels.error());
  if (!*labels) return std::unexpected(rpc::invalid_params("missing `labels`"));
  Terminal& t = **found;
  json::Value merged = t.labels;
  methods_merge_labels(merged, **labels);
  if (auto bounded = methods_check_labels(merged); !bounded) return std::unexpected(bounded.error());
  const json::Value before = std::exchange(t.labels, std::move(merged));
  json::Value out = json::Value::object();
  out.set("labels", t.labels);
  if (!(t.labels == before)) publish("labels", t, out);
  return out;
}

rpc::Result Server::terminal_keep(const json::Value& params) {
  auto found = find_terminal(params);
  if (!found) return std::unexpected(found.error());
  auto keep = rpc::flag(params, "keep");
  if (!keep) return std::unexpected(keep.error());
  if (!*keep) return std::unexpected(rpc::invalid_params("missing `keep`"));
  Terminal& t = **found;
  json::Value out = json::Value::object();
  out.set("keep", **keep);
  if (t.keep != **keep) {
    t.keep = **keep;
    publish("keep", t, out);
  }
  return out;
}

rpc::Result Server::events_subscribe(Connection& c) {
  const uint32_t channel = c.next_channel++;
  events_.subscribe(c.id, channel);
  json::Value out = json::Value::object();
  out.set("channel", channel);
  out.set("terminals", terminal_list_json());
  out.set("seq", static_cast<unsigned long long>(events_.seq()));
  return out;
}

rpc::Result Server::doc_get(const json::Value& params) {
  auto name = rpc::required_text(params, "name");
  if (!name) return std::unexpected(name.error());
  if (auto local = methods_local_only(params); !local) return std::unexpected(local.error());
  const DocStore::Doc& doc = docs_->get(*name);
  json::Value out = json::Value::object();
  out.set("value", doc.value);
  out.set("version", static_cast<unsigned long long>(doc.version));
  return out;
}

rpc::Result Server::doc_set(const json::Value& params) {
  auto name = rpc::required_text(params, "name");
  if (!name) return std::unexpected(name.error());
  if (auto local = methods_local_only(params); !local) return std::unexpected(local.error());
  auto based_on = rpc::unsigned_number(params, "version");
  if (!based_on) return std::unexpected(based_on.error());
  if (!*based_on) return std::unexpected(rpc::invalid_params("missing `version`"));
  const json::Value* value = params.find("value");
  if (!value) return std::unexpected(rpc::invalid_params("missing `value`"));
  if (name->empty() || name->size() > 256) return std::unexpected(rpc::invalid_params("`name` must have 1 to 256 bytes"));
  auto stored = docs_->set(*name, **based_on, *value);
  if (!stored) return std::unexpected(stored.error());
  json::Value data = json::Value::object();
  data.set("name", *name);
  data.set("version", static_cast<unsigned long long>(*stored));
  events_.publish("doc", json::Value(), data);
  json::Value out = json::Value::object();
  out.set("version", static_cast<unsigned long long>(*stored));
  return out;
}

rpc::Result Server::server_status() {
  size_t live = 0;
  for (const auto& [serial, t] : terminals_) live += t->state == Terminal::State::Live ? 1 : 0;
  json::Value out = json::Value::object();
  out.set("version", version());
  out.set("installed_by", installed_by());
  out.set("pid", static_cast<long long>(::getpid()));
  out.set("started_ms", static_cast<long long>(started_ms_));
  out.set("socket", options_.socket_path);
  out.set("state_dir", options_.state_dir);
  out.set("terminals", static_cast<unsigned long long>(terminals_.size()));
  out.set("live", static_cast<unsigned long long>(live));
  out.set("clients", static_cast<unsigned long long>(connections_.size()));
  return out;
}

}  // namespace mirvo_core
