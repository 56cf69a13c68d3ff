#include "src/files/watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  int stop = -1;
  Handler handler;
  std::mutex mutex;  // guards the two below
  std::map<int, std::string> folders;  // watch descriptor -> folder path
  std::vector<std::string> roots;
  std::thread thread;

  // Watches `folder` and every folder below it (links are not followed). Paths found inside go
  // to `found` when given: they may have been made before the watch existed.
  int add_tree(const std::string& folder, std::vector<std::string>* found) {
    int wd = ::inotify_add_watch(inotify, folder.c_str(), watcher_mask);
    if (wd < 0) {
      int code = errno;
      if (code == ENOSPC) MIRVO_WARN("mirvo_app::files", "too many watched folders; changes in {} go unseen", folder);
      return -code;
    }
    folders[wd] = folder;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return wd;
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string path = folder + "/" + std::string(name);
      if (found) found->push_back(path);
      bool is_dir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat st {};
        is_dir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      }
      if (is_dir) add_tree(path, found);
    }
    ::closedir(dir);
    return wd;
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
    pollfd fds[2] = {{inotify, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        handler(std::unexpected(watcher_os_error(errno)));
        return;
      }
      if (fds[1].revents) return;
      ssize_t n = ::read(inotify, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        handler(std::unexpected(watcher_os_error(errno)));
        return;
      }
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        dispatch(*e);
      }
    }
  }

  void dispatch(const inotify_event& e) {
    Event event;
    if (e.mask & IN_Q_OVERFLOW) {
      // Folders made while events were lost have no watch yet.
      {
        std::lock_guard lock(mutex);
        for (const std::string& root : roots) add_tree(root, nullptr);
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
      if ((e.mask & IN_ISDIR) && (e.mask & (IN_CREATE | IN_MOVED_TO))) add_tree(path, &event.paths);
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
  state->stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->stop < 0) {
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
  std::lock_guard lock(state_->mutex);
  int wd = state_->add_tree(root, nullptr);
  if (wd < 0) return std::unexpected(watcher_os_error(-wd));
  state_->roots.push_back(root);
  return {};
}

Watcher::~Watcher() {
  uint64_t one = 1;
  (void)!::write(state_->stop, &one, sizeof one);
  state_->thread.join();
  ::close(state_->stop);
  ::close(state_->inotify);
}

}  // namespace mirvo_app::files
