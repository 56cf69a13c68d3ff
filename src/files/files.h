// Watching folders for changes. The home-folder watcher tells the window which configuration
// files, themes, layouts and mod files changed. Folder watchers serve mods: each watched folder
// has a thread that gathers changes into batches of 150 ms and hands them to the mods waiting
// for the next change. A process-wide registry keeps one record per watched folder.
#pragma once

#include <condition_variable>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/channel.h"

namespace mirvo_app::files {

struct Event;

// The most paths a batch or a pending set holds; past it, the folder's own path stands for
// "anything here may have changed".
inline constexpr size_t max_changes = 1024;

// One watched folder.
struct Folder {
  support::Sender<support::Unit> stop;  // the folder's thread ends when every copy of this is gone
  std::vector<support::Sender<std::vector<std::string>>> subscribers;  // mods waiting for the next change
  std::set<std::string> pending;  // changed paths not yet delivered
};

// The registry, locked for as long as this lives.
struct FolderRegistry {
  std::unique_lock<std::mutex> lock;
  std::map<std::string, Folder>& folders;
  // Notified (with the registry locked) each time a folder's thread has merged a batch, so a
  // caller can wait on `lock` for changes to arrive.
  std::condition_variable& merged;
};
FolderRegistry folders();

// Starts watching the home folder: each message lists the relevant changed paths, relative to
// it. When watching cannot start the channel is closed and a warning says the window polls.
support::Receiver<std::vector<std::string>> watch(const std::string& path);

// Whether a change of this path (relative to the home folder) matters to the window.
bool relevant(std::string_view relative);

// The mod a path relative to the home folder belongs to ("mods/<name>/..."), or none.
std::optional<std::string> mod_of(std::string_view relative);
// The mods of several paths, in their order; paths of no mod are left out.
std::vector<std::string> mods_of(const std::vector<std::string>& relative);

// Starts the watcher and thread of one folder; returns its stop handle or
// "cannot watch: <reason>" / "cannot watch <folder>: <reason>". Called with the registry locked.
std::expected<support::Sender<support::Unit>, std::string> start_folder(const std::string& folder);

// Adds one event to a batch.
void collect_event(const Event& event, const std::string& folder, std::set<std::string>& changed);

// Merges a batch into the folder's record and hands what is pending to the waiting mods, each
// of which then stops waiting; when none of them is still there, the changes stay pending.
// False when the folder is no longer registered.
bool deliver_pending(const std::string& folder, const std::set<std::string>& changed);

}  // namespace mirvo_app::files
