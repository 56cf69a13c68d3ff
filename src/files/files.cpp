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
#include "src/settings/files.h"
#include "support/log.h"

namespace mirvo_app::files {

namespace {

constexpr std::string_view files_target = "mirvo_app::files";
constexpr auto files_cycle = std::chrono::milliseconds(150);

using FilesItem = std::expected<Event, std::string>;

struct FilesRegistryState {
  std::mutex mutex;
  std::map<std::string, Folder> folders;
};

// Alive until the process ends: folder threads may still reach it while the process exits.
FilesRegistryState& files_registry() {
  static FilesRegistryState* state = new FilesRegistryState;
  return *state;
}

std::mutex files_home_mutex;
std::unique_ptr<Watcher> files_home_watcher;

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

// The text of a path, each invalid UTF-8 sequence replaced by U+FFFD.
std::string files_lossy(std::string_view bytes) {
  if (settings::is_utf8(bytes)) return std::string(bytes);
  std::string out;
  for (size_t at = 0; at < bytes.size();) {
    size_t length = 0;
    for (size_t n = 1; n <= 4 && at + n <= bytes.size() && !length; ++n)
      if (settings::is_utf8(bytes.substr(at, n))) length = n;
    if (length) {
      out.append(bytes.substr(at, length));
      at += length;
      continue;
    }
    out += "\xEF\xBF\xBD";
    ++at;
    while (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80) ++at;
  }
  return out;
}

// Adds one text to a batch or pending set, collapsing it to the folder itself when full.
// False once the set stands for the whole folder.
bool files_add(std::set<std::string>& set, const std::string& folder, std::string text) {
  if (set.count(folder)) return false;
  if (set.size() >= max_changes) {
    set = {folder};
    return false;
  }
  set.insert(std::move(text));
  return true;
}

void files_folder_thread(std::unique_ptr<Watcher> watcher, Receiver<FilesItem> queue, Receiver<Stop> stop,
                         std::string folder, std::shared_ptr<std::atomic<bool>> overflow) {
  (void)watcher;  // held only: it stops when this thread ends
  for (;;) {
    while (stop.try_recv()) {
    }
    if (stop.senders_gone()) return;  // the watcher goes with this thread
    const auto end = std::chrono::steady_clock::now() + files_cycle;
    std::set<std::string> batch;
    while (auto item = queue.recv_until(end)) {
      if (*item) collect_event(**item, folder, batch);
      else batch = {folder};  // the notification service failed: anything may have changed
    }
    if (overflow->exchange(false)) batch = {folder};
    if (batch.empty()) {
      std::this_thread::sleep_until(end);  // only matters once the queue has closed
      continue;
    }
    if (!deliver_pending(folder, batch)) return;
  }
}

}  // namespace

FolderRegistry folders() {
  FilesRegistryState& state = files_registry();
  return FolderRegistry{std::unique_lock(state.mutex), state.folders};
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
  if (parts.size() < 2 || parts[0] != "mods" || parts[1].empty() || !settings::is_utf8(parts[1])) return std::nullopt;
  return std::string(parts[1]);
}

std::vector<std::string> mods_of(const std::vector<std::string>& relative) {
  std::vector<std::string> mods;
  for (const std::string& path : relative)
    if (auto mod = mod_of(path)) mods.push_back(std::move(*mod));
  return mods;
}

Receiver<std::vector<std::string>> watch(const std::string& path) {
  auto [sender, receiver] = channel<std::vector<std::string>>();
  std::string root = path;
  if (char* canonical = ::realpath(path.c_str(), nullptr)) {
    root = canonical;
    std::free(canonical);
  }
  const std::string prefix = root.ends_with('/') ? root : root + "/";
  auto watcher = Watcher::create([sender, prefix](FilesItem item) mutable {
    if (!item || item->kind == Event::Kind::Access) return;
    std::vector<std::string> changed;
    for (const std::string& p : item->paths) {
      if (!p.starts_with(prefix)) continue;
      std::string relative = files_lossy(std::string_view(p).substr(prefix.size()));
      if (relevant(relative)) changed.push_back(std::move(relative));
    }
    if (!changed.empty()) sender.try_send(std::move(changed));
  });
  // The watcher's handler holds the only sender: without a watcher the channel is closed.
  sender = Sender<std::vector<std::string>>();
  if (!watcher) {
    MIRVO_WARN(files_target, "file watching unavailable ({}); polling instead", watcher.error());
    return std::move(receiver);
  }
  if (auto watched = (*watcher)->watch(root); !watched) {
    MIRVO_WARN(files_target, "cannot watch {} ({}); polling instead", root, watched.error());
    return std::move(receiver);
  }
  std::lock_guard lock(files_home_mutex);
  if (!files_home_watcher) files_home_watcher = std::move(*watcher);
  return std::move(receiver);
}

std::expected<Sender<Stop>, std::string> start_folder(const std::string& folder) {
  auto [queue_in, queue] = channel<FilesItem>(max_changes);
  auto overflow = std::make_shared<std::atomic<bool>>(false);
  // Runs on the notification thread: never waits, so a burst of events cannot stall it; what
  // does not fit is replaced by the overflow flag.
  auto watcher = Watcher::create([queue_in, overflow](FilesItem item) mutable {
    if (item && item->kind == Event::Kind::Access && !item->rescan) return;
    if (!queue_in.try_send(std::move(item))) overflow->store(true);
  });
  queue_in = Sender<FilesItem>();
  if (!watcher) return std::unexpected("cannot watch: " + watcher.error());
  if (auto watched = (*watcher)->watch(folder); !watched)
    return std::unexpected(fmt::format("cannot watch {}: {}", folder, watched.error()));
  auto [stop, stopped] = channel<Stop>();
  try {
    std::thread(files_folder_thread, std::move(*watcher), std::move(queue), std::move(stopped), folder, overflow)
        .detach();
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
    if (!files_add(changed, folder, files_lossy(path))) return;
}

bool deliver_pending(const std::string& folder, const std::set<std::string>& changed) {
  FolderRegistry registry = folders();
  auto it = registry.folders.find(folder);
  if (it == registry.folders.end()) return false;
  Folder& record = it->second;
  for (const std::string& text : changed)
    if (!files_add(record.pending, folder, text)) break;
  std::erase_if(record.subscribers, [](const auto& s) { return s.is_closed(); });
  if (!record.subscribers.empty()) {
    std::vector<std::string> list(record.pending.begin(), record.pending.end());
    record.pending.clear();
    for (auto& subscriber : record.subscribers) subscriber.try_send(list);  // a full channel misses it
    record.subscribers.clear();
  }
  return true;
}

}  // namespace mirvo_app::files
