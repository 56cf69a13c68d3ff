#include "src/files/watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "support/error.h"
#include "support/log.h"

namespace mirvo_app::files {

namespace {

constexpr uint32_t watcher_mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                  IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

std::string watcher_os_error(int code) { return support::Error::os(code).message(); }

// Entries listed (and folders among them watched) per step of the walk between reads of events;
// a step ends with the folder that passes it.
constexpr size_t watcher_walk_batch = 256;

std::atomic<size_t> watcher_watch_limit{0};  // 0: as many as the kernel gives

Event::Kind watcher_kind(uint32_t mask) {
  if (mask & IN_CREATE) return Event::Kind::Create;
  if (mask & (IN_DELETE | IN_DELETE_SELF)) return Event::Kind::Remove;
  if (mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) return Event::Kind::Rename;
  if (mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) return Event::Kind::Modify;
  return Event::Kind::Other;
}

}  // namespace

struct Watcher::State {
  int inotify = -1;
  int wake = -1;  // an eventfd: stop, or folders to walk
  std::atomic<bool> stopping{false};
  Handler handler;
  std::mutex mutex;  // guards the members below
  std::map<int, std::string> folders;  // watch descriptor -> folder path
  std::vector<std::string> roots;
  // Watched folders whose entries are still to be listed, and whether what is found there is
  // reported as changed (it is in folders that appeared after watching began).
  std::deque<std::pair<std::string, bool>> walk;
  std::condition_variable walked;  // notified when the walk has emptied
  size_t unwatched = 0;  // folders left unwatched for lack of kernel watches, since the last warning
  std::thread thread;

  void poke() {
    uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
  }

  // Watches one folder (links are not followed).
  bool add_watch(const std::string& folder) {
    int wd = watcher_watch_limit && folders.size() >= watcher_watch_limit
                 ? (errno = ENOSPC, -1)
                 : ::inotify_add_watch(inotify, folder.c_str(), watcher_mask);
    if (wd < 0) {
      if (errno == ENOSPC) ++unwatched;
      return false;
    }
    folders[wd] = folder;
    return true;
  }

  // Lists a watched folder: its subfolders get watches and join the walk; what it holds goes to
  // `found` when given (it may have been made before the watch existed). Gives the number of
  // entries.
  size_t list_folder(const std::string& folder, bool report, std::vector<std::string>* found) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    size_t entries = 0;
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      ++entries;
      std::string path = folder + "/" + std::string(name);
      bool is_dir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        is_dir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (is_dir && add_watch(path)) walk.emplace_back(path, report);
      if (found) found->push_back(std::move(path));
    }
    ::closedir(dir);
    return entries;
  }

  // Lists folders of the walk until about `watcher_walk_batch` entries are seen. Between batches
  // the thread reads the events of the folders already watched, so a big tree never holds them
  // up for long.
  void walk_some() {
    Event found;
    found.kind = Event::Kind::Create;
    {
      std::lock_guard lock(mutex);
      for (size_t seen = 0; seen < watcher_walk_batch && !walk.empty();) {
        auto [folder, report] = std::move(walk.front());
        walk.pop_front();
        seen += 1 + list_folder(folder, report, report ? &found.paths : nullptr);
      }
      if (walk.empty() && unwatched > 0) {
        MIRVO_WARN("mirvo_app::files",
                   "the system's limit of watched folders is reached: changes in {} folders go unseen "
                   "(fs.inotify.max_user_watches)",
                   unwatched);
        unwatched = 0;
      }
      if (walk.empty()) walked.notify_all();
    }
    if (!found.paths.empty()) handler(std::move(found));
  }

  // A folder moved away keeps its watches, which would report paths it no longer has.
  void drop_tree(const std::string& folder) {
    for (auto it = folders.begin(); it != folders.end();) {
      const std::string& path = it->second;
      if (path == folder || (path.starts_with(folder) && path[folder.size()] == '/')) {
        ::inotify_rm_watch(inotify, it->first);
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
  }

  void run() {
    alignas(inotify_event) char buffer[65536];
    pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
      bool walking;
      {
        std::lock_guard lock(mutex);
        walking = !walk.empty();
      }
      if (::poll(fds, 2, walking ? 0 : -1) < 0) {
        if (errno == EINTR) continue;
        handler(std::unexpected(watcher_os_error(errno)));
        return;
      }
      if (fds[1].revents) {
        uint64_t count = 0;
        (void)!::read(wake, &count, sizeof count);
        if (stopping.load()) return;
      }
      if (fds[0].revents) {
        ssize_t n = ::read(inotify, buffer, sizeof buffer);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
          handler(std::unexpected(watcher_os_error(errno)));
          return;
        }
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          dispatch(*e);
        }
      }
      if (walking) walk_some();
    }
  }

  void dispatch(const inotify_event& e) {
    Event event;
    if (e.mask & IN_Q_OVERFLOW) {
      // Folders made while events were lost have no watch yet: walk everything again (a folder
      // watched already keeps its watch).
      {
        std::lock_guard lock(mutex);
        for (const std::string& root : roots) walk.emplace_back(root, false);
      }
      event.rescan = true;
      handler(std::move(event));
      return;
    }
    {
      std::lock_guard lock(mutex);
      auto it = folders.find(e.wd);
      if (it == folders.end()) return;
      if (e.mask & IN_IGNORED) {
        folders.erase(it);
        return;
      }
      std::string path = it->second;
      if (e.len > 0) path += "/" + std::string(e.name);  // the name is padded with NULs
      event.kind = watcher_kind(e.mask);
      event.paths.push_back(path);
      // A new folder is watched and listed at once, along with this event; folders inside it
      // (a whole tree moved in) are walked.
      if ((e.mask & IN_ISDIR) && (e.mask & (IN_CREATE | IN_MOVED_TO)) && add_watch(path))
        list_folder(path, true, &event.paths);
      if ((e.mask & IN_ISDIR) && (e.mask & IN_MOVED_FROM)) drop_tree(path);
    }
    handler(std::move(event));
  }
};

std::expected<std::unique_ptr<Watcher>, std::string> Watcher::create(Handler handler) {
  auto state = std::make_unique<State>();
  state->handler = std::move(handler);
  state->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state->inotify < 0) return std::unexpected(watcher_os_error(errno));
  state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->wake < 0) {
    int code = errno;
    ::close(state->inotify);
    return std::unexpected(watcher_os_error(code));
  }
  State* raw = state.get();
  state->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<Watcher>(new Watcher(std::move(state)));
}

Watcher::Watcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::expected<void, std::string> Watcher::watch(const std::string& root) {
  {
    std::lock_guard lock(state_->mutex);
    int wd = ::inotify_add_watch(state_->inotify, root.c_str(), watcher_mask);
    if (wd < 0) return std::unexpected(watcher_os_error(errno));
    state_->folders[wd] = root;
    state_->roots.push_back(root);
    state_->walk.emplace_back(root, false);
  }
  // One batch here, so that a small tree is wholly watched on return and nothing done in it
  // right after is missed; what is left of a big one is walked by the notification thread.
  state_->walk_some();
  if (walking()) state_->poke();
  return {};
}

bool Watcher::walking() const {
  std::lock_guard lock(state_->mutex);
  return !state_->walk.empty();
}

bool Watcher::wait_walked(int64_t timeout_ms) const {
  std::unique_lock lock(state_->mutex);
  return state_->walked.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return state_->walk.empty(); });
}

Watcher::~Watcher() {
  state_->stopping.store(true);
  state_->poke();
  state_->thread.join();
  ::close(state_->wake);
  ::close(state_->inotify);
}

void set_watch_limit(size_t limit) { watcher_watch_limit = limit; }

}  // namespace mirvo_app::files
