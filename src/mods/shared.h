// Values the mods and the window share by key ("layout", "space.colors", "frame.welcomed", ...),
// kept across restarts in "shared.json" of the home folder: one compact JSON object whose
// members keep the order in which each key was first stored.
//
// Changes are written off the UI thread: a writer thread takes whole snapshots, keeps only the
// newest waiting one and replaces the file atomically; `finish` waits for it at quit, so the
// last change is on disk when the process ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.h"

namespace mirvo_app::mods {

class SharedStore {
 public:
  // A store in memory only: nothing is read or written.
  SharedStore();
  // The store of `path`. A missing file is an empty store that saves; an unreadable one is an
  // empty store that never saves (the file is left alone); one that is not a JSON object is moved
  // aside as "<name>.corrupt-<seconds>" and the store starts empty. Problems are logged.
  static std::shared_ptr<SharedStore> load(const std::string& path);
  ~SharedStore();
  SharedStore(const SharedStore&) = delete;
  SharedStore& operator=(const SharedStore&) = delete;

  std::optional<support::json::Value> get(std::string_view key) const;
  // True when the stored value changed (JSON equality: 1 and 1.0 differ). A new key goes last;
  // a known key keeps its place. A change is saved unless saving is off.
  bool set(std::string_view key, support::json::Value value);
  // Writes the newest waiting snapshot and stops the writer. A later change starts a new one.
  void finish();

  // The file's text for the current values.
  std::string snapshot() const;

 private:
  struct Writer;
  support::json::Value values_ = support::json::Value::object();
  std::string path_;
  bool persist_ = false;
  std::unique_ptr<Writer> writer_;
};

// The UI thread's store of the home folder's "shared.json", read on first use.
std::shared_ptr<SharedStore> shared_store();
// Whether this thread's store was read yet (the quit handler finishes only a store that was).
bool shared_store_loaded();
// Finishes this thread's store and forgets it, as before the first use. For tests.
void forget_shared_store();

// Sets a shared value in this thread's store; a change asks the window to render the mods again.
void set_shared(std::string_view key, support::json::Value value);

}  // namespace mirvo_app::mods
