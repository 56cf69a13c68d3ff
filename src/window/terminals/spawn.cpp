// Starting terminals in the core, the command line that runs an agent inside the user's shell,
// the notice for a terminal that ended right after its start, and panes whose terminal vanished.
#include <cstdlib>

#include "src/mrc/core.h"
#include "src/programs/programs.h"
#include "src/remote_shell/remote_shell.h"
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

// Limit for each single call to the core. A start that is tried again through PowerShell can
// therefore take up to 20 seconds, which is why the calls run in the background.
constexpr int64_t core_call_ms = 10'000;
// A terminal that ends this soon after its creation failed to launch.
constexpr int64_t launch_window_ms = 2000;
// Used twice: as the number of lines asked of the core and as the most lines that launch_failure
// puts into its message.
constexpr size_t launch_output_lines = 5;
// Start records: too young to count as vanished, and old enough to forget.
constexpr int64_t young_seconds = 4;
// Kept well beyond young_seconds, so that when a vanished terminal is found after its first
// seconds its start record is still there for notify_launch_failure.
constexpr int64_t forgotten_seconds = 29;

// Runs the words as one command, then replaces itself with a login shell, so the pane stays usable
// after the agent ends. $0 is the shell and "$@" keeps each word whole.
constexpr std::string_view posix_script = R"("$@"; exec "$0" -li)";
// fish passes the arguments in $argv, counted from 1, so the shell is $argv[1] and the command
// starts at 2.
constexpr std::string_view fish_script = "command $argv[2..]; exec $argv[1] -li";
// For a shell that is neither of these: it goes on in $SHELL, or in sh if that is unset or empty,
// without asking for a login shell.
constexpr std::string_view other_script = R"("$@"; exec "${SHELL:-sh}" -i)";

json::Value terminal_params(std::string_view address) {
  json::Value params = json::Value::object();
  params.set("terminal", address);
  return params;
}

// One start in the core: the new terminal's address.
std::expected<std::string, support::Error> start_in_core(const CoreLink& core, const std::vector<std::string>& argv,
                                                          const std::optional<std::string>& folder,
                                                          const json::Value& labels,
                                                          const std::optional<std::string>& machine,
                                                          std::optional<GridSize> size, const json::Value& display) {
  std::optional<mrc::TerminalSize> grid;
  if (size) grid = mrc::TerminalSize{size->cols, size->rows};
  return mrc::run_address(
      core.call_timeout("terminal.run", mrc::run_params(argv, folder, labels, machine, grid, display), core_call_ms));
}

}  // namespace

// Falls back to /bin/sh when SHELL is unset or is not UTF-8, since the value becomes part of a
// command line sent to the core as text.
std::string shell() {
  const char* value = std::getenv("SHELL");
  if (!value || !support::text::is_utf8(value)) return "/bin/sh";
  return value;
}

// Wraps an agent's command so that it runs inside the user's shell and leaves that shell open. The
// result is empty when there is no command, even if a task was given.
std::optional<std::vector<std::string>> AppWindow::agent_argv(const std::optional<std::vector<std::string>>& argv,
                                                              std::optional<std::string_view> task,
                                                              const std::optional<std::string>& machine) {
  std::string message;
  if (task) {
    const size_t first = task->find_first_not_of(" \t\n\r\f\v");
    if (first != std::string_view::npos)
      message = std::string(task->substr(first, task->find_last_not_of(" \t\n\r\f\v") - first + 1));
  }
  if (!argv || argv->empty()) return std::nullopt;
  std::vector<std::string> words = *argv;
  // The trimmed task is added as one last argument, inner spaces included: {"agent"} with " fix it
  // " becomes {"agent", "fix it"}.
  if (!message.empty()) words.push_back(std::move(message));
  // The login shell of another machine is not known here, so all three scripts are handed over.
  if (machine) return remote_shell::in_shell(posix_script, fish_script, other_script, words);
  const std::string login = shell();
  // For "/usr/bin/fish" this is "fish". Without a slash rfind returns npos, and adding 1 wraps to
  // 0, which keeps the whole name.
  const std::string_view name = std::string_view(login).substr(login.rfind('/') + 1);
  // The second login is the first argument after the script: a POSIX shell makes it $0 and fish
  // makes it $argv[1], as the scripts expect.
  std::vector<std::string> line = {login, "-lic", std::string(name == "fish" ? fish_script : posix_script), login};
  line.insert(line.end(), words.begin(), words.end());
  return line;
}

// Drops the first four words and turns the rest into one PowerShell line. With four words or fewer
// the list is empty, so subspan is not asked for more than there is. -NoExit keeps the shell open
// afterwards.
std::vector<std::string> AppWindow::powershell_argv(const std::vector<std::string>& argv) {
  const std::span<const std::string> words =
      argv.size() > 4 ? std::span<const std::string>(argv).subspan(4) : std::span<const std::string>();
  return {"powershell.exe", "-NoLogo", "-NoExit", "-Command", programs::powershell_line(words)};
}

// Reports through done, which runs before spawn returns when the document or the core is missing,
// and otherwise after the background call. Callers must cope with both.
void AppWindow::spawn(SpawnRequest request, Started done) {
  std::vector<std::string> argv = request.argv.value_or(std::vector<std::string>{});
  std::optional<std::string> folder = request.folder;
  if (folder && folder->empty()) folder.reset();
  if (auto unavailable = require_document(request.machine)) return done(std::unexpected(*unavailable));
  if (!ports.core || !ports.executor) return done(std::unexpected(std::string("cannot start a terminal: no core")));

  json::Value labels = json::Value::object();
  // Labels carry ids without the machine prefix: on machine "box", "box/sp1" is stored as "sp1".
  labels.set("mirvo.space", label_id(request.space, request.machine));
  labels.set("mirvo.tab", label_id(request.tab, request.machine));
  labels.set("mirvo.seen", "0");
  json::Value display = ports.views ? ports.views->initial_display() : json::Value::object();

  // The core is asked off the UI thread; the answer comes back through `done` on it.
  auto outcome = std::make_shared<std::expected<std::string, std::string>>(std::unexpected(std::string()));
  // The first function works on copies and does not touch the window. It leaves its result in
  // outcome, which the second one reads afterwards.
  ports.executor->background(
      [core = ports.core, outcome, argv = std::move(argv), folder = std::move(folder), labels = std::move(labels),
       machine = request.machine, size = request.size, display = std::move(display)] {
        auto started = start_in_core(*core, argv, folder, labels, machine, size, display);
        // Another machine without a POSIX shell: once more through PowerShell.
        if (!started && machine && !argv.empty() && argv.front() == "sh" &&
            started.error().detailed().find("not found") != std::string::npos)
          started = start_in_core(*core, powershell_argv(argv), folder, labels, machine, size, display);
        if (started) *outcome = std::move(*started);
        else *outcome = std::unexpected("cannot start a terminal: " + started.error().detailed());
      },
      [weak = weak(), executor = ports.executor, outcome, size = request.size, done = std::move(done)]() mutable {
        // The window may have closed meanwhile. done is called even so, so the caller still gets
        // an answer.
        auto self = weak.lock();
        if (self && *outcome && !self->can_show(**outcome, size)) {
          // A terminal the window cannot show is not left running unseen.
          self->kill({**outcome});
          *outcome = std::unexpected("cannot start a terminal: " + std::string(terminal_screen_refused));
        }
        // Comes after the can_show check, so a refused terminal leaves no start record. Writing it
        // before done means the record exists by the time a pane shows the address.
        if (self && *outcome) {
          self->started_at.insert_or_assign(**outcome, executor->now_ms());
          if (size) self->started_grids.insert_or_assign(**outcome, *size);
        }
        if (self && !*outcome) self->tell_start_failure(outcome->error());
        done(std::move(*outcome));
      });
}

// Gives a message only for a terminal that exited by itself with a code other than 0 within the
// launch window. Created at 1000 and finished at 2500 with code 127 gives "Exit code 127";
// finished at 3001 gives nothing.
std::optional<std::string> launch_failure(const json::Value& info, std::string_view text) {
  const json::Value* code_member = info.find("exit_code");
  const std::optional<int64_t> code = code_member ? code_member->as_i64() : std::nullopt;
  const json::Value* finished_member = info.find("finished_ms");
  const json::Value* created_member = info.find("created_ms");
  const std::optional<uint64_t> finished = finished_member ? finished_member->as_u64() : std::nullopt;
  const std::optional<uint64_t> created = created_member ? created_member->as_u64() : std::nullopt;
  const std::string* reason = string_member(&info, "reason");
  // finished must not lie before created, since the unsigned subtraction that follows would wrap
  // to a huge number.
  if (!code || *code == 0 || !finished || !created || *finished < *created || !reason || *reason != "exited" ||
      *finished - *created > uint64_t(launch_window_ms))
    return std::nullopt;

  std::vector<std::string_view> lines;
  // Splits without copying and drops blank lines. The last line needs no newline: end is then the
  // text's size, and from steps past it, which ends the loop.
  for (size_t from = 0; from <= text.size();) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(from, end - from);
    if (line.find_first_not_of(" \t\r\f\v") != std::string_view::npos) lines.push_back(line);
    from = end + 1;
  }
  std::string message = "Exit code " + std::to_string(*code);
  // Keeps the last lines, where the error usually stands: with 8 lines the loop starts at index 3
  // and adds 5.
  const size_t first = lines.size() > launch_output_lines ? lines.size() - launch_output_lines : 0;
  for (size_t i = first; i < lines.size(); ++i) {
    message += '\n';
    message += lines[i];
  }
  return message;
}

void AppWindow::notify_launch_failure(const std::string& address) {
  started_grids.erase(address);
  // Erasing the record is also the test: a terminal without a start record is ignored, and a
  // second call for the same address finds nothing.
  if (started_at.erase(address) == 0 || !ports.core || !ports.executor) return;
  auto message = std::make_shared<std::optional<std::string>>();
  ports.executor->background(
      [core = ports.core, address, message] {
        auto info = core->call_timeout("terminal.get", terminal_params(address), core_call_ms);
        // Tested first with no text, so the output of a terminal that ended normally is not
        // fetched.
        if (!info || !launch_failure(*info, "")) return;
        json::Value params = terminal_params(address);
        params.set("lines", uint64_t(launch_output_lines));
        // If the output cannot be read, the message still carries the exit code.
        auto read = core->call_timeout("terminal.read", std::move(params), core_call_ms);
        const std::string* text = read ? string_member(&*read, "text") : nullptr;
        *message = launch_failure(*info, text ? *text : std::string());
      },
      [weak = weak(), message] {
        auto self = weak.lock();
        if (!self || !*message) return;
        self->open_overlay(self->fresh_overlay_id(), toast_request("Terminal failed to start", **message, "error"));
      });
}

// Lists pane and address for each terminal missing from facts, leaving out panes in core_ended and
// terminals started moments ago, whose facts may not have arrived yet.
std::vector<std::pair<std::string, std::string>> AppWindow::closed_candidates() {
  const int64_t now = ports.executor ? ports.executor->now_ms() : 0;
  // Whole seconds, rounded down: a terminal 4.9 seconds old has age 4 and still counts as young.
  auto age = [&](int64_t at) { return (now - at) / 1000; };
  std::vector<std::pair<std::string, std::string>> out;
  for (const model::Space& space : model.spaces)
    for (const model::Tab& tab : space.tabs)
      for (const layout::Node* node : tab.root.walk()) {
        const std::string* address = model::terminal_address(*node);
        if (!address || facts.contains(*address) || core_ended.contains(node->id)) continue;
        // Old records are dropped here, as a side effect of the search. A terminal without a
        // record gets no grace period.
        std::erase_if(started_at, [&](const auto& entry) { return age(entry.second) > forgotten_seconds; });
        if (auto started = started_at.find(*address); started != started_at.end() && age(started->second) <= young_seconds)
          continue;
        out.emplace_back(node->id, *address);
      }
  return out;
}

// Acts on an earlier list of candidates, so each one is checked against the current model before
// its pane is removed.
void AppWindow::apply_closed_check(const std::vector<std::pair<std::string, std::string>>& closed, uint64_t started,
                                   const std::set<std::string>& unknown) {
  // Cleared before the generation test, so that an outdated answer also ends the running check.
  closed_check_running = false;
  if (started != generation) return;
  bool removed = false;
  std::vector<std::pair<std::string, std::string>> gone_with_core;
  for (const auto& [pane, address] : closed) {
    // The pane may have closed or taken another terminal since the list was made, and then it must
    // stay as it is.
    if (model.address_of(pane) != address) continue;
    // The core that ran it stopped: the pane stays where it was, with its last screen.
    if (unknown.contains(address) && awaiting_core.erase(address)) {
      gone_with_core.emplace_back(pane, address);
      continue;
    }
    // Consumes the start record, so the notice appears at most once. The address is passed on by
    // value and outlives the pane removed next.
    notify_launch_failure(address);
    model.remove_pane(pane);
    removed = true;
  }
  // Handed over together after the loop, and they do not count as removed: if no other pane went,
  // sync is not called here.
  if (!gone_with_core.empty()) ended_with_core(gone_with_core);
  if (removed) sync();
}

}  // namespace mirvo_app::window
