// Recursive watching of a folder with inotify: a watch on every folder below the root, added as
// folders appear, and a rescan request when the kernel's queue overflowed (events were lost).
// The first few hundred entries are looked at before `watch` returns; the rest of a big tree
// is walked by the watcher's own thread, about as many at a time between reads of events, so
// watching a big tree never blocks the caller for long, and changes in the folders watched so far
// are reported while the rest is still being walked. The handler runs on
// the watcher's own thread, and now and then on the caller of `watch`: it must be safe on either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mirvo_app::files {

struct Event {
  enum class Kind : uint8_t { Access, Create, Modify, Remove, Rename, Other };
  Kind kind = Kind::Other;
  std::vector<std::string> paths;  // absolute, as seen below the watched root
  bool rescan = false;             // events were lost: anything below the root may have changed
};

class Watcher {
 public:
  // Receives each event, or the text of an error of the notification service.
  using Handler = std::function<void(std::expected<Event, std::string>)>;

  // Fails with the system's reason when no notification instance can be had.
  static std::expected<std::unique_ptr<Watcher>, std::string> create(Handler handler);
  // Watches `root` at once and every folder below it soon after; fails when the root itself
  // cannot be watched. When the system's limit of watches is reached, one warning gives the
  // number of folders left unwatched.
  std::expected<void, std::string> watch(const std::string& root);
  // Whether folders below a root are still being walked.
  bool walking() const;
  // Waits until every folder below the roots is watched (or left unwatched past the limit);
  // false when `timeout_ms` passed first.
  bool wait_walked(int64_t timeout_ms) const;
  // Stops the notification thread; the handler is not called afterwards.
  ~Watcher();

  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  struct State;

 private:
  explicit Watcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// For tests: pretend the system gives each watcher this many watches (0: as many as it gives).
void set_watch_limit(size_t limit);

}  // namespace mirvo_app::files
