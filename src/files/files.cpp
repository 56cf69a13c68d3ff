#include "src/files/files.h"

#include <fmt/core.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "src/files/watcher.h"
#include "support/log.h"
#include "support/text.h"

namespace mirvo_app::files {

namespace {

constexpr std::string_view files_target = "mirvo_app::files";
constexpr int64_t files_cycle_ns = 150'000'000;

using FilesItem = std::expected<Event, std::string>;

struct FilesRegistryState {
  std::mutex mutex;
  std::map<std::string, Folder> folders;
  std::condition_variable merged;
};

// Alive until the process ends: folder threads may still reach it while the process exits.
FilesRegistryState& files_registry() {
  static FilesRegistryState* state = new FilesRegistryState;
  return *state;
}

// Each call's watcher lives until a change finds its receiver dropped.
struct HomeWatch {
  std::unique_ptr<Watcher> watcher;
  std::shared_ptr<std::atomic<bool>> dropped;
};
std::mutex files_home_mutex;
std::vector<HomeWatch> files_home_watches;

std::vector<std::string_view> files_components(std::string_view path) {
  std::vector<std::string_view> parts;
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    parts.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  return parts;
}

// Adds one text to a batch or pending set, collapsing it to the folder itself when full.
// False once the set stands for the whole folder.
bool files_add(std::set<std::string>& set, const std::string& folder, std::string text) {
  if (set.count(folder)) return false;
  // The folder itself stands for every change in it, so nothing else stays beside it.
  if (set.size() >= max_changes || text == folder) {
    set = {folder};
    return false;
  }
  set.insert(std::move(text));
  return true;
}

// The event queue between the notification thread and the folder's thread holds this many
// events at most; the notification thread never waits for room.
struct FilesQueue {
  support::Sender<FilesItem> in;
  std::atomic<size_t> queued{0};
  std::atomic<bool> overflow{false};

  void push(FilesItem item) {
    if (queued.fetch_add(1) >= max_changes || !in.send(std::move(item))) {
      queued.fetch_sub(1);
      overflow.store(true);
    }
  }
};

void files_folder_thread(std::unique_ptr<Watcher> watcher, support::Receiver<FilesItem> queue,
                         std::shared_ptr<FilesQueue> shared, support::Receiver<support::Unit> stop,
                         std::string folder) {
  (void)watcher;  // held only: it stops when this thread ends
  for (;;) {
    while (stop.try_recv()) {
    }
    if (stop.closed()) return;
    const int64_t end = support::monotonic_ns() + files_cycle_ns;
    std::set<std::string> batch;
    for (int64_t left = files_cycle_ns; left > 0; left = end - support::monotonic_ns()) {
      auto item = queue.recv_timeout((left + 999'999) / 1'000'000);
      if (!item) break;
      shared->queued.fetch_sub(1);
      if (*item) collect_event(**item, folder, batch);
      else batch = {folder};  // the notification service failed: anything may have changed
    }
    if (shared->overflow.exchange(false)) batch = {folder};
    if (batch.empty()) {
      int64_t left = end - support::monotonic_ns();  // only matters once the queue has closed
      if (left > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(left));
      continue;
    }
    if (!deliver_pending(folder, batch)) return;
  }
}

}  // namespace

FolderRegistry folders() {
  FilesRegistryState& state = files_registry();
  return FolderRegistry{std::unique_lock(state.mutex), state.folders, state.merged};
}

bool relevant(std::string_view relative) {
  std::vector<std::string_view> parts = files_components(relative);
  std::string_view first = parts.front();
  if (first == "mods") {
    for (size_t i = 1; i < parts.size(); ++i) {
      std::string_view p = parts[i];
      if (!p.empty() && (p.front() == '.' || p.back() == '~' || p == "node_modules")) return false;
    }
    if (parts.size() == 3 && parts[2] == "jsconfig.json") return false;
    if (parts.size() >= 3 && parts.back() == "zoda-deck.d.ts") return false;
    return true;
  }
  if (first == "themes" || first == "layouts") return true;
  return parts.size() == 1 && (first == "keys.json" || first == "settings.json" || first == "programs.json");
}

std::optional<std::string> mod_of(std::string_view relative) {
  std::vector<std::string_view> parts = files_components(relative);
  if (parts.size() < 2 || parts[0] != "mods" || parts[1].empty() || !support::text::is_utf8(parts[1])) return std::nullopt;
  return std::string(parts[1]);
}

std::vector<std::string> mods_of(const std::vector<std::string>& relative) {
  std::vector<std::string> mods;
  for (const std::string& path : relative)
    if (auto mod = mod_of(path)) mods.push_back(std::move(*mod));
  return mods;
}

support::Receiver<std::vector<std::string>> watch(const std::string& path) {
  auto [sender, receiver] = support::channel<std::vector<std::string>>();
  std::string root = path;
  if (char* canonical = ::realpath(path.c_str(), nullptr)) {
    root = canonical;
    std::free(canonical);
  }
  const std::string prefix = root.ends_with('/') ? root : root + "/";
  auto dropped = std::make_shared<std::atomic<bool>>(false);
  auto watcher = Watcher::create([sender, prefix, dropped](FilesItem item) mutable {
    if (!item || item->kind == Event::Kind::Access) return;
    std::vector<std::string> changed;
    for (const std::string& p : item->paths) {
      if (!p.starts_with(prefix)) continue;
      std::string relative = support::text::from_utf8_lossy(std::string_view(p).substr(prefix.size()));
      if (relevant(relative)) changed.push_back(std::move(relative));
    }
    if (!changed.empty() && !sender.send(std::move(changed))) dropped->store(true);
  });
  // The watcher's handler holds the only sender: without a watcher the channel is closed.
  sender.reset();
  if (!watcher) {
    MIRVO_WARN(files_target, "file watching unavailable ({}); polling instead", watcher.error());
    return std::move(receiver);
  }
  if (auto watched = (*watcher)->watch(root); !watched) {
    MIRVO_WARN(files_target, "cannot watch {} ({}); polling instead", root, watched.error());
    return std::move(receiver);
  }
  std::lock_guard lock(files_home_mutex);
  std::erase_if(files_home_watches, [](const HomeWatch& w) { return w.dropped->load(); });
  files_home_watches.push_back({std::move(*watcher), std::move(dropped)});
  return std::move(receiver);
}

std::expected<support::Sender<support::Unit>, std::string> start_folder(const std::string& folder) {
  auto [queue_in, queue] = support::channel<FilesItem>();
  auto shared = std::make_shared<FilesQueue>();
  shared->in = std::move(queue_in);
  // Runs on the notification thread: never waits, so a burst of events cannot stall it; what
  // does not fit is replaced by the overflow flag.
  auto watcher = Watcher::create([shared](FilesItem item) {
    if (item && item->kind == Event::Kind::Access && !item->rescan) return;
    shared->push(std::move(item));
  });
  if (!watcher) return std::unexpected("cannot watch: " + watcher.error());
  if (auto watched = (*watcher)->watch(folder); !watched)
    return std::unexpected(fmt::format("cannot watch {}: {}", folder, watched.error()));
  auto [stop, stopped] = support::channel<support::Unit>();
  try {
    std::thread(files_folder_thread, std::move(*watcher), std::move(queue), shared, std::move(stopped), folder).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return std::move(stop);
}

void collect_event(const Event& event, const std::string& folder, std::set<std::string>& changed) {
  if (event.rescan) {
    changed = {folder};
    return;
  }
  for (const std::string& path : event.paths)
    if (!files_add(changed, folder, support::text::from_utf8_lossy(path))) return;
}

bool deliver_pending(const std::string& folder, const std::set<std::string>& changed) {
  FolderRegistry registry = folders();
  auto it = registry.folders.find(folder);
  if (it == registry.folders.end()) return false;
  Folder& record = it->second;
  for (const std::string& text : changed)
    if (!files_add(record.pending, folder, text)) break;
  registry.merged.notify_all();
  if (record.subscribers.empty()) return true;
  // Each waiting mod gets one delivery and stops waiting. Only when none of them is there any
  // more do the changes stay for the next one.
  std::vector<std::string> list(record.pending.begin(), record.pending.end());
  bool taken = false;
  for (const auto& subscriber : record.subscribers) taken = subscriber.send(list) || taken;
  record.subscribers.clear();
  if (taken) record.pending.clear();
  return true;
}

}  // namespace mirvo_app::files
