// Folder names: each terminal's live folder, from the core's record or the process itself, and
// what git says about it (the repository's top folder and the branch). One git run serves every
// terminal of a machine in one folder; a folder is asked about again when it changes, when a busy
// program in it finishes, and every minute for repositories while the window is active. At most
// four git runs go at once, each stopped after 5 s, and one folder of a machine has at most one
// run going and one waiting.
#include <algorithm>
#include <cctype>
#include <sys/wait.h>

#include "src/process_cwd/process_cwd.h"
#include "src/window/terminals/terminals.h"
#include "src/window/window.h"
#include "support/process.h"
#include "support/text.h"

namespace mirvo_app::window {

namespace json = support::json;

namespace {

constexpr int64_t folders_reprobe_ms = 60'000;
constexpr size_t folders_parallel_probes = 4;
constexpr int64_t folders_git_ms = 5'000;
constexpr size_t folders_git_output = 64 * 1024;

// What one git run tells. `may_be_repository` turns false only for the local home folder or when
// git says the folder is no repository. Other failures leave it true, so that the folder is asked
// about again.
struct FoldersAnswer {
  model::FolderInfo info;
  bool may_be_repository = true;
};

// Busy means status "working", or a program that is neither shell nor agent. A record without a
// program has neither flag and so counts as busy too.
bool folders_busy(const json::Value& record) {
  const json::Value* status = record.find("status");
  if (status && status->as_string() && *status->as_string() == "working") return true;
  const json::Value* program = record.find("program");
  auto flag = [&](std::string_view key) {
    const json::Value* member = program ? program->find(key) : nullptr;
    return member && member->as_bool() == true;
  };
  return !flag("shell") && !flag("agent");
}

std::optional<std::string> folders_of(const std::string& address, const json::Value& record) {
  // The foreground program's folder comes first, then what the system says of the process, then
  // the record's own folder. The pid is looked up only for an address without a slash.
  if (const std::string* cwd = string_member(record.find("foreground"), "cwd")) return *cwd;
  if (address.find('/') == std::string::npos)
    if (const json::Value* pid = record.find("pid"); pid && pid->as_i64() && *pid->as_i64() >= 0)
      if (auto folder = process_cwd::read(static_cast<uint64_t>(*pid->as_i64())))
        return support::text::from_utf8_lossy(*folder);
  if (const std::string* cwd = string_member(&record, "cwd")) return *cwd;
  return std::nullopt;
}

// The lines of a text, as a line reader splits them: a final line end ends the last line.
std::vector<std::string> folders_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  // "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a", "" and "b". An empty text gives no
  // lines.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// Runs on a background thread, so it works on its arguments alone and touches no window state.
FoldersAnswer folders_git_step(const std::string& folder, const std::optional<std::string>& machine,
                               const std::string& home, const GitRunner& git) {
  if (!machine && folder == home) return {{folder, std::nullopt}, false};
  std::expected<GitRun, std::string> ran = git(folder, machine);
  if (!ran) return {{folder, std::nullopt}, true};
  if (ran->code != 0) {
    std::string err = ran->err;
    // Lower-casing lets the search match whichever way git capitalises the message.
    std::ranges::transform(err, err.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return {{folder, std::nullopt}, err.find("not a git repository") == std::string::npos};
  }
  std::vector<std::string> lines = folders_lines(support::text::from_utf8_lossy(ran->out));
  // Success prints the top folder and then the branch. Any other number of lines is an answer that
  // can't be read, so the folder itself is shown and may be tried again.
  if (lines.size() != 2) return {{folder, std::nullopt}, true};
  std::optional<std::string> branch;
  // With a detached head git prints "HEAD" in place of a branch name, which is shown as no branch.
  if (lines[1] != "HEAD") branch = lines[1];
  return {{lines[0], std::move(branch)}, true};
}

}  // namespace

// An error means git could not be run at all. A git that ran and failed is still a result, with
// its exit code and its error text.
std::expected<GitRun, std::string> local_git(const std::string& folder, const std::optional<std::string>& machine,
                                             int64_t timeout_ms) {
  if (machine) return std::unexpected("other machines are not reachable from this build");
  support::process::Options options;
  options.in = support::process::Stdio::Null;
  options.out = support::process::Stdio::Pipe;
  options.err = support::process::Stdio::Pipe;
  options.own_group = true;
  // Git must neither wait for typed credentials, since nobody can answer, nor take optional locks
  // that could get in the way of the user's own git commands.
  options.env = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_OPTIONAL_LOCKS", "0"}};
  auto ran = support::process::run({"git", "-C", folder, "rev-parse", "--show-toplevel", "--abbrev-ref", "HEAD"},
                                   options, folders_git_output, timeout_ms);
  if (!ran) return std::unexpected(ran.error().detailed());
  const int status = ran->exit.status;
  // A process ended by a signal has no exit code; -1 stands in and is treated as a failure.
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return GitRun{code, std::move(ran->out), std::move(ran->err)};
}

// Compares each terminal's folder with its last probe, queues the folders that need asking and
// starts what fits.
void AppWindow::track_folders() {
  const std::string user_home = home();
  const int64_t now = ports.executor ? ports.executor->now_ms() : 0;
  std::vector<const std::string*> addresses;
  addresses.reserve(facts.size());
  // Pointers into the map's keys avoid copying the addresses; they hold because `facts` isn't
  // changed during this call.
  for (const auto& [address, record] : facts) addresses.push_back(&address);
  std::ranges::sort(addresses, [](const std::string* a, const std::string* b) { return *a < *b; });

  std::map<std::pair<std::optional<std::string>, std::string>, std::vector<std::string>> groups;
  bool folder_changed = false;
  for (const std::string* address : addresses) {
    const json::Value& record = facts.find(*address)->second;
    std::optional<std::string> folder = folders_of(*address, record);
    if (!folder) continue;
    const bool busy = folders_busy(record);
    auto entry = folder_probes.find(*address);
    const bool known = entry != folder_probes.end();
    if (known && entry->second.folder == *folder) {
      const bool finished = entry->second.busy && !busy;
      // `started` is when the probe was queued. One queued at 0 is not due at 60,000 ms but is at
      // 60,001.
      const bool due = active && entry->second.may_be_repository && now - entry->second.started > folders_reprobe_ms;
      if (!finished && !due) {
        // The busy flag is still updated, or the next change from busy to idle would be missed.
        // `started` stays, so the minute keeps running.
        entry->second.busy = busy;
        continue;
      }
    }
    // The new folder is shown at once, before git has answered.
    auto& shown = folders[*address];
    folder_changed |= shown != *folder;
    shown = *folder;
    // A changed folder starts as a possible repository again; an unchanged one keeps its last
    // answer.
    const bool may_be_repository = !known || entry->second.folder != *folder || entry->second.may_be_repository;
    folder_probes[*address] = {*folder, now, busy, may_be_repository};
    groups[{address_machine(*address), *folder}].push_back(*address);
  }
  std::erase_if(folder_probes, [&](const auto& probe) { return !facts.contains(probe.first); });
  if (folder_changed) save();
  for (auto& [key, members] : groups) {
    // Terminals join a job that waits, but not one already running, whose answer may be older than
    // the change that led here.
    auto waiting = std::ranges::find_if(
        probe_queue, [&](const ProbeJob& job) { return job.machine == key.first && job.folder == key.second; });
    if (waiting == probe_queue.end()) {
      probe_queue.push_back({key.second, key.first, std::move(members)});
      continue;
    }
    for (std::string& address : members)
      if (std::ranges::find(waiting->addresses, address) == waiting->addresses.end())
        waiting->addresses.push_back(std::move(address));
  }
  start_probes();
}

void AppWindow::start_probes() {
  if (!ports.executor) return;
  // Stops when the queue is through or all slots are taken. Entering the pair in `probing` both
  // claims the slot and shows whether this folder is already being asked about.
  for (auto next = probe_queue.begin(); next != probe_queue.end() && probing.size() < folders_parallel_probes;) {
    // A folder whose git runs now waits for its answer.
    if (!probing.emplace(next->machine, next->folder).second) {
      ++next;
      continue;
    }
    ProbeJob job = std::move(*next);
    next = probe_queue.erase(next);
    // Written by the work and read only by the completion that follows it, so it needs no lock.
    auto answer = std::make_shared<FoldersAnswer>();
    GitRunner git = ports.git ? ports.git
                              : GitRunner([](const std::string& folder, const std::optional<std::string>& machine) {
                                  return local_git(folder, machine, folders_git_ms);
                                });
    std::move_only_function<void()> work = [answer, git = std::move(git), folder = job.folder, machine = job.machine,
                                            user_home = home()] {
      *answer = folders_git_step(folder, machine, user_home, git);
    };
    ports.executor->background(
        std::move(work),
        [weak = weak_from_this(), answer, job = std::move(job)] {
          auto self = weak.lock();
          if (!self) return;
          // The slot is freed before more probes start, so a job waiting for this same folder can
          // go now.
          self->probing.erase({job.machine, job.folder});
          self->probe_answered(job.addresses, job.folder, answer->info, answer->may_be_repository);
          self->start_probes();
        });
  }
}

void AppWindow::probe_answered(const std::vector<std::string>& addresses, const std::string& folder,
                               const model::FolderInfo& info, bool may_be_repository) {
  bool changed = false;
  for (const std::string& address : addresses) {
    auto shown = folders.find(address);
    // The terminal went to another folder while git ran; the answer no longer concerns it.
    if (shown == folders.end() || shown->second != folder) continue;
    if (auto probe = folder_probes.find(address); probe != folder_probes.end())
      probe->second.may_be_repository = may_be_repository;
    auto known = model.folders.find(address);
    // An unchanged answer, as most repeat probes would give, causes no publishing and no redraw.
    if (known != model.folders.end() && known->second == info) continue;
    model.folders.insert_or_assign(address, info);
    changed = true;
  }
  if (!changed) return;
  publish();
  redraw();
}

}  // namespace mirvo_app::window
