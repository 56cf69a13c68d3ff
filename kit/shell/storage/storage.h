// A script store: `localStorage` backed by a file, or `sessionStorage` in memory. Text keys,
// JSON values (the scripts only ever store strings; a file edited by hand may hold any JSON),
// in entry order. Changes are counted as revisions; a file-backed store writes its newest
// contents one write at a time, and `flush` waiters wait for a revision to be on disk.
//
// Sizes are kept per entry as they change, so a change costs the size of the entry it touches,
// not a fresh encoding of the whole store.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/json.h"
#include "zoda/base/callback.h"

namespace rizi_vivuz::storage {

inline constexpr size_t key_limit = 4096;
inline constexpr uint64_t value_limit = 1'048'576;  // one value as compact JSON
inline constexpr uint64_t store_limit = 8'388'608;  // the whole store as the file's pretty JSON
inline constexpr uint64_t file_limit = 8'388'608;   // the file read at load
inline constexpr size_t waiter_limit = 1024;

// Settles one `flush` promise: no text for success, else the failure.
using Completion = zoda::Callback<void(std::optional<std::string> error)>;
// A completion already bound to its outcome.
using ReadyCompletion = zoda::Callback<void()>;

struct Entry {
  std::string key;
  support::json::Value value;
  uint64_t compact_size = 0;  // the value as compact JSON
  uint64_t file_size = 0;     // the member's line in the file, without its separator
};

// The contents of a store, in entry order.
class Entries {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& at(size_t index) const { return entries_[index]; }
  const Entry* find(std::string_view key) const;
  // The bytes of the whole file, and of its member lines alone.
  uint64_t file_size() const;
  uint64_t members_size() const { return members_size_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  // Replaces the value of an existing key in place, or appends; nothing is checked.
  void put(std::string key, support::json::Value value);
  // Removes the key, moving the last entry into its place.
  void remove(std::string_view key);
  void clear();

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
  uint64_t members_size_ = 0;  // the file sizes of the entries
};

// One durable write: the store file's text for a revision.
struct WriteJob {
  std::string path;
  std::string text;
  uint64_t revision = 0;
};

class Storage {
 public:
  // The in-memory session store, empty.
  static Storage session();
  // The file-backed store of `path`, with the file read now; its outcome waits for the first use.
  static Storage load(std::string path);

  const std::string& path() const { return path_; }
  bool persistent() const { return persistent_; }
  uint64_t revision() const { return revision_; }
  uint64_t saved_revision() const { return saved_revision_; }
  bool writing() const { return writing_.has_value(); }
  size_t waiting() const { return waiters_.size(); }

  // The entries, installed from the pending load (or a fresh read) on first use. A load error is
  // returned, and the next use reads the file again.
  std::expected<const Entries*, std::string> entries();

  // Changes: each counts one revision (clear only when there was something to clear). `set`
  // keeps every limit and leaves the store unchanged when it refuses.
  std::expected<void, std::string> set(std::string_view key, std::string_view value);
  std::expected<void, std::string> remove(std::string_view key);
  std::expected<void, std::string> clear();

  // Ordered writes.
  std::optional<WriteJob> begin_write();
  std::vector<ReadyCompletion> finish_write(uint64_t revision, const std::optional<std::string>& error);
  std::vector<ReadyCompletion> settle_up_to(uint64_t revision, const std::optional<std::string>& error);
  // Waits for the current revision: the completion handed back when nothing is unsaved, an
  // error when too many wait (the completion is dropped), else nothing.
  std::expected<std::optional<Completion>, std::string> wait(Completion completion);
  // Whether a flush now would be refused for too many waiters.
  bool waiters_full() const;
  std::vector<ReadyCompletion> take_ready() { return std::exchange(ready_, {}); }
  // Clears the in-flight mark when it names `revision` (a write that could not start).
  void abandon_write(uint64_t revision);

 private:
  Storage(std::string path, bool persistent) : path_(std::move(path)), persistent_(persistent) {}
  std::expected<Entries*, std::string> loaded();

  std::string path_;
  bool persistent_ = false;
  std::optional<Entries> entries_;
  std::optional<std::expected<Entries, std::string>> pending_load_;
  uint64_t revision_ = 0;
  uint64_t saved_revision_ = 0;
  std::optional<uint64_t> writing_;
  std::optional<uint64_t> failed_;
  struct Waiter {
    uint64_t revision;
    Completion completion;
  };
  std::vector<Waiter> waiters_;
  std::vector<ReadyCompletion> ready_;
};

// The limits of a whole map, in order: the key count, each value, the whole file.
std::expected<void, std::string> validate_values(const Entries& entries);
// The file text: pretty JSON with two-space indentation, no final line break, `{}` when empty.
std::string file_text(const Entries& entries);
// `store.json` read and checked: a missing file is an empty store.
std::expected<Entries, std::string> load(const std::string& path);
// The contents of a store file's bytes; `path` names it in the messages.
std::expected<Entries, std::string> parse_store(std::string_view bytes, std::string_view path);
// The durable write: a temporary file beside the store, written, synced, renamed over it, and
// the folder synced. Blocks; runs off the UI thread.
std::optional<std::string> persist(const std::string& path, std::string_view text);

}  // namespace rizi_vivuz::storage
