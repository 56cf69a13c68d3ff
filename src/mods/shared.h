// Values the mods and the window share by key ("layout", "space.colors", "frame.welcomed", ...),
// kept across restarts in "shared.json" of the home folder: one compact JSON object whose
// members keep the order in which each key was first stored.
//
// Changes are written off the UI thread: a writer thread takes whole snapshots, keeps only the
// newest waiting one and replaces the file atomically; `finish` waits for it at quit, so the
// last change is on disk when the process ends. A snapshot that cannot be written (a full disk)
// is kept and tried again until it is written or a newer one replaces it; `write_problem` says
// why while one is waiting. Each snapshot sent is numbered, so that whoever made a change can
// learn whether it reached the disk (`when_written`).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "src/persist/persist.h"
#include "support/json.h"

namespace mirvo_app::mods {

// The file's limits: far beyond the small values mods keep, far below what would hold up start-up.
inline constexpr persist::StateLimits shared_limits{size_t(1) << 20, 64};
// How long the writer waits before trying a failed write again.
inline constexpr int64_t shared_retry_ms = 1000;

class SharedStore {
 public:
  // A store in memory only: nothing is read or written.
  SharedStore();
  // The store of `path`. A missing file is an empty store that saves; one past the limits or
  // unreadable is moved aside as "<name>.bad" (when even that fails, the store never saves and
  // the file is left alone); one that is not a JSON object is moved aside as
  // "<name>.corrupt-<seconds>". The store then starts empty. Problems are logged.
  static std::shared_ptr<SharedStore> load(const std::string& path);
  ~SharedStore();
  SharedStore(const SharedStore&) = delete;
  SharedStore& operator=(const SharedStore&) = delete;

  std::optional<support::json::Value> get(std::string_view key) const;
  // True when the stored value changed (JSON equality: 1 and 1.0 differ). A new key goes last;
  // a known key keeps its place. A change is saved unless saving is off. A value that would take
  // the file past its limits is refused and the store keeps what it held, so that everything
  // else is still saved: the error says why ("setting `<key>` refused: the shared values would
  // take more than 1 MiB", or "... would nest deeper than 64 levels").
  std::expected<bool, std::string> try_set(std::string_view key, support::json::Value value);
  // try_set, a refusal logged and counted as no change.
  bool set(std::string_view key, support::json::Value value);
  // Writes the newest waiting snapshot and stops the writer. A later change starts a new one.
  void finish();

  // The file's text for the current values.
  std::string snapshot() const;
  // Why the newest change is not on disk yet ("cannot write <path>: <reason>"), while the writer
  // keeps trying; nothing once it was written.
  std::optional<std::string> write_problem() const;

  // The number of the last snapshot handed to the writer (0: none yet). Numbers grow by one per
  // change that is saved.
  uint64_t last_sent() const { return sent_; }
  // The file the store saves to (empty for a store in memory only).
  const std::string& path() const { return path_; }
  // Calls `done` once snapshot `number` (or a newer one, which holds it) is on disk, with
  // nothing, or once the writer's attempt at it failed, with the reason ("No space left on
  // device"). `done` runs on the writer's thread, or at once on this one when the outcome is
  // already known; a failed snapshot is still tried again as usual.
  using WrittenDone = std::move_only_function<void(std::optional<std::string> reason)>;
  void when_written(uint64_t number, WrittenDone done);

  struct Status;

 private:
  struct Writer;
  support::json::Value values_ = support::json::Value::object();
  std::string path_;
  bool persist_ = false;
  uint64_t sent_ = 0;
  std::unique_ptr<Writer> writer_;
  std::shared_ptr<Status> status_;
};

// The UI thread's store of the home folder's "shared.json", read on first use.
std::shared_ptr<SharedStore> shared_store();
// Whether this thread's store was read yet (the quit handler finishes only a store that was).
bool shared_store_loaded();
// Finishes this thread's store and forgets it, as before the first use. For tests.
void forget_shared_store();

// Sets a shared value in this thread's store; a change asks the window to render the mods again.
// The store's refusal, when it refuses the value.
std::optional<std::string> set_shared(std::string_view key, support::json::Value value);

}  // namespace mirvo_app::mods
