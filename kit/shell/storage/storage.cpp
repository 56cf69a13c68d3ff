/*
 * Holds a script store in memory and, for a file-backed one, moves it to and from a JSON file. A
 * change loads the entries on first use, checks the limits, updates the entries and raises the
 * revision. `begin_write` then snapshots the newest revision as text, `persist` puts that text on
 * disk, and `finish_write` records the outcome and hands back the waiters it settles. One write is
 * in flight at a time, so each `begin_write` that yields a job must be followed by `finish_write`
 * or `abandon_write` before the next job can start.
 */
#include "kit/shell/storage/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/core.h>

#include "kit/shell/policy/owned_fd.h"
#include "support/log.h"

namespace rizi_vivuz::storage {

namespace {

constexpr std::string_view log_target = "rizi_vivuz::storage";

std::string os_text(int code) { return std::strerror(code); }

// The value as it stands in the file: nested lines indented one level further.
void write_member_value(std::string& out, const support::json::Value& value) {
  if (const std::string* s = value.as_string()) {
    support::json::write_string(out, *s);
    return;
  }
  std::string pretty = support::json::to_pretty_string(value);
  for (char c : pretty) {
    out += c;
    if (c == '\n') out += "  ";
  }
}

void write_member(std::string& out, std::string_view key, const support::json::Value& value) {
  out += "  ";
  support::json::write_string(out, key);
  out += ": ";
  write_member_value(out, value);
}

uint64_t compact_size_of(const support::json::Value& value) {
  if (const std::string* s = value.as_string()) {
    std::string encoded;
    support::json::write_string(encoded, *s);
    return encoded.size();
  }
  return support::json::to_string(value).size();
}

// Measures by really writing the member, so the count agrees with what `file_text` later emits.
uint64_t member_size(std::string_view key, const support::json::Value& value) {
  std::string member;
  write_member(member, key, value);
  return member.size();
}

// The file's bytes for `count` members whose lines take `members` bytes.
uint64_t file_size_for(size_t count, uint64_t members) {
  if (count == 0) return 2;                  // {}
  // One member `"a": "b"` takes 10 bytes with its indentation, so the file takes 4 + 10 + 0 = 14.
  // Two such members take 4 + 20 + 2 = 26, the last 2 being the separator between them.
  return 4 + members + 2 * (count - 1);      // {\n, \n}, and ",\n" between members
}

std::string key_limit_text() { return fmt::format("store exceeded the {}-key limit", key_limit); }
std::string value_limit_text(std::string_view key, uint64_t size) {
  return fmt::format("store value `{}` is {} bytes, over the {}-byte per-value limit", key, size, value_limit);
}
std::string store_limit_text(uint64_t size) {
  return fmt::format("store is {} bytes, over the {}-byte limit", size, store_limit);
}

// Atomic because writes of different stores may run on different threads at once; together with
// the process id it gives each temporary file its own name.
std::atomic<uint64_t> g_temporary_counter{0};

// `write` may take only part of the bytes, so the loop drops what was taken and goes on with the
// rest. A call interrupted by a signal is repeated; on another failure `errno` is left for the
// caller's message.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool sync_fully(int fd) {
  while (::fsync(fd) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

const Entry* Entries::find(std::string_view key) const {
  auto it = index_.find(std::string(key));
  return it == index_.end() ? nullptr : &entries_[it->second];
}

uint64_t Entries::file_size() const { return file_size_for(entries_.size(), members_size_); }

// Both sizes are measured before the value is moved away. On a replacement the old line size
// leaves the running total before the new one enters, so the total stays the sum over the entries.
void Entries::put(std::string key, support::json::Value value) {
  uint64_t compact = compact_size_of(value);
  uint64_t file = member_size(key, value);
  auto it = index_.find(key);
  if (it != index_.end()) {
    Entry& entry = entries_[it->second];
    members_size_ = members_size_ - entry.file_size + file;
    entry.value = std::move(value);
    entry.compact_size = compact;
    entry.file_size = file;
    return;
  }
  members_size_ += file;
  // The index copies the key first, because the next line moves it into the entry. The size before
  // the append is the new entry's position.
  index_.emplace(key, entries_.size());
  entries_.push_back({std::move(key), std::move(value), compact, file});
}

void Entries::remove(std::string_view key) {
  auto it = index_.find(std::string(key));
  if (it == index_.end()) return;
  size_t hole = it->second;
  members_size_ -= entries_[hole].file_size;
  index_.erase(it);
  // Removing `a` from [a, b, c] moves `c` to position 0 and leaves [c, b], so only one index row
  // changes. When the removed entry is itself the last, this step must be skipped: it would move
  // the entry onto itself and put its key back in the index.
  if (hole + 1 != entries_.size()) {
    entries_[hole] = std::move(entries_.back());
    index_[entries_[hole].key] = hole;
  }
  entries_.pop_back();
}

void Entries::clear() {
  entries_.clear();
  index_.clear();
  members_size_ = 0;
}

// Stops at the first broken limit, so the message names the first oversized entry in entry order.
std::expected<void, std::string> validate_values(const Entries& entries) {
  if (entries.size() > key_limit) return std::unexpected(key_limit_text());
  for (const Entry& entry : entries)
    if (entry.compact_size > value_limit) return std::unexpected(value_limit_text(entry.key, entry.compact_size));
  if (uint64_t size = entries.file_size(); size > store_limit) return std::unexpected(store_limit_text(size));
  return {};
}

std::string file_text(const Entries& entries) {
  if (entries.empty()) return "{}";
  std::string out;
  // The kept sizes give the exact length of the result, so the text is built in one allocation.
  out.reserve(entries.file_size());
  out += "{\n";
  bool first = true;
  for (const Entry& entry : entries) {
    if (!first) out += ",\n";
    first = false;
    write_member(out, entry.key, entry.value);
  }
  out += "\n}";
  return out;
}

std::expected<Entries, std::string> parse_store(std::string_view bytes, std::string_view path) {
  auto parsed = support::json::parse(bytes);
  if (!parsed) return std::unexpected(fmt::format("`{}` is not a valid store file: {}", path, parsed.error().to_string()));
  support::json::Value::Object* members = parsed->as_object();
  if (!members)
    return std::unexpected(fmt::format("`{}` is not a valid store file: expected a JSON object, found {}", path,
                                       support::json::describe(*parsed)));
  Entries entries;
  for (support::json::Member& member : *members) {
    // Should a key come twice, the later value replaces the earlier one at the earlier position,
    // and the key counts once towards the limit.
    entries.put(std::move(member.key), std::move(member.value));
    // A file far past the key limit is refused without indexing all of it.
    if (entries.size() > key_limit) return std::unexpected(key_limit_text());
  }
  if (auto valid = validate_values(entries); !valid) return std::unexpected(std::move(valid.error()));
  return entries;
}

std::expected<Entries, std::string> load(const std::string& path) {
  capability::OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return Entries{};
    return std::unexpected(fmt::format("cannot read `{}`: {}", path, os_text(errno)));
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(fmt::format("cannot read `{}`: {}", path, os_text(errno)));
  auto too_large = [&](uint64_t size) {
    return std::unexpected(fmt::format("store `{}` is {} bytes, over the {}-byte limit", path, size, file_limit));
  };
  if (static_cast<uint64_t>(st.st_size) > file_limit) return too_large(static_cast<uint64_t>(st.st_size));
  // The extra byte lets the end of the file show without growing the buffer: a 100-byte file fills
  // 100 of 101 bytes, and the next read returns 0. It also keeps an empty file from giving a
  // zero-length buffer, which doubling could not grow.
  std::string bytes(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t filled = 0;
  while (filled <= file_limit) {
    // The file may have grown since `fstat`, so the buffer doubles when full, but only to one byte
    // past the limit. That one byte is enough to tell a file at the limit from one over it.
    if (filled == bytes.size()) bytes.resize(std::min<size_t>(bytes.size() * 2, file_limit + 1));
    ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(fmt::format("cannot read `{}`: {}", path, os_text(errno)));
    }
    if (n == 0) break;
    filled += static_cast<size_t>(n);
  }
  if (filled > file_limit) return too_large(filled);
  bytes.resize(filled);
  return parse_store(bytes, path);
}

std::optional<std::string> persist(const std::string& path, std::string_view text) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return fmt::format("cannot create `{}`: {}", parent.string(), ec.message());
  }
  // The temporary file sits in the store's own folder, so the rename stays within one file system
  // and replaces the old file in one step. A reader sees the old text or the new, not a mixture.
  std::string temporary = fmt::format("{}.tmp.{}.{}", path, ::getpid(), g_temporary_counter.fetch_add(1));
  auto fail = [&](std::string message) -> std::optional<std::string> {
    ::unlink(temporary.c_str());
    return message;
  };
  {
    capability::OwnedFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // Returns without `fail`: this call created no file, and with `O_EXCL` a file already under
    // that name belongs to someone else and must not be unlinked.
    if (!fd) return fmt::format("cannot write `{}`: {}", temporary, os_text(errno));
    // `fchmod` sets the mode exactly, whatever the process umask took from the mode given to
    // `open`. The data is synced before the rename, or a crash could leave the store's name on a
    // file whose contents had not reached the disk.
    if (::fchmod(fd.get(), 0600) != 0 || !write_all(fd.get(), text) || !sync_fully(fd.get()))
      return fail(fmt::format("cannot write `{}`: {}", temporary, os_text(errno)));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0)
    return fail(fmt::format("cannot write `{}`: {}", path, os_text(errno)));
  std::string folder = parent.empty() ? std::string(".") : parent.string();
  // The rename is a change to the folder, so the folder is synced too before success is reported.
  capability::OwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir || !sync_fully(dir.get())) return fail(fmt::format("cannot sync `{}`: {}", folder, os_text(errno)));
  return std::nullopt;
}

Storage Storage::session() {
  Storage s({}, false);
  s.entries_.emplace();
  return s;
}

Storage Storage::load(std::string path) {
  Storage s(std::move(path), true);
  // Qualified, because inside the class a plain `load` would find this function. The outcome, good
  // or bad, is parked for `loaded` to collect.
  s.pending_load_ = storage::load(s.path_);
  return s;
}

// Uses the parked outcome once and drops it either way, so after an error the next call reads the
// file anew. The returned pointer refers into this object and is good only while the object stays
// in place.
std::expected<Entries*, std::string> Storage::loaded() {
  if (entries_) return &*entries_;
  std::expected<Entries, std::string> outcome =
      pending_load_ ? std::move(*pending_load_) : storage::load(path_);
  pending_load_.reset();
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  entries_ = std::move(*outcome);
  return &*entries_;
}

std::expected<const Entries*, std::string> Storage::entries() {
  auto e = loaded();
  if (!e) return std::unexpected(std::move(e.error()));
  return *e;
}

std::expected<void, std::string> Storage::set(std::string_view key, std::string_view value) {
  // The value is measured on its own first, so an oversized one is refused without touching the
  // file.
  support::json::Value json{std::string(value)};
  uint64_t compact = compact_size_of(json);
  if (compact > value_limit) return std::unexpected(value_limit_text(key, compact));
  auto e = loaded();
  if (!e) return std::unexpected(std::move(e.error()));
  Entries& entries = **e;
  const Entry* old = entries.find(key);
  size_t count = entries.size() + (old ? 0 : 1);
  if (count > key_limit) return std::unexpected(key_limit_text());
  uint64_t member = member_size(key, json);
  // Works out the file size as it would be after the change, taking off the old line when the key
  // exists, so a refusal comes before anything is modified.
  uint64_t total = file_size_for(count, entries.members_size() - (old ? old->file_size : 0) + member);
  if (total > store_limit) return std::unexpected(store_limit_text(total));
  entries.put(std::string(key), std::move(json));
  ++revision_;
  return {};
}

std::expected<void, std::string> Storage::remove(std::string_view key) {
  auto e = loaded();
  if (!e) return std::unexpected(std::move(e.error()));
  (*e)->remove(key);
  ++revision_;
  return {};
}

std::expected<void, std::string> Storage::clear() {
  auto e = loaded();
  if (!e) return std::unexpected(std::move(e.error()));
  if (!(*e)->empty()) {
    (*e)->clear();
    ++revision_;
  }
  return {};
}

std::optional<WriteJob> Storage::begin_write() {
  // Holds back when the store lives in memory, a write is in flight, nothing is new, or this very
  // revision has already failed. A failed revision is tried again only after a further change or a
  // call to `wait`.
  if (!persistent_ || writing_ || saved_revision_ >= revision_ || failed_ == revision_) return std::nullopt;
  if (!entries_) {
    saved_revision_ = revision_;
    return std::nullopt;
  }
  if (auto valid = validate_values(*entries_); !valid) {
    MIRVO_LOG(support::log::Level::Error, log_target, "{}", valid.error());
    saved_revision_ = revision_;
    // Contents over a limit produce no job, so no `finish_write` will follow; the waiters are
    // settled with the error here and left for `take_ready`.
    for (ReadyCompletion& c : settle_up_to(revision_, valid.error())) ready_.push_back(std::move(c));
    return std::nullopt;
  }
  writing_ = revision_;
  // The job owns a copy of the text, so changes made while it is being written do not reach it;
  // they raise the revision and go out with the next job.
  return WriteJob{path_, file_text(*entries_), revision_};
}

std::vector<ReadyCompletion> Storage::finish_write(uint64_t revision, const std::optional<std::string>& error) {
  if (writing_ == revision) writing_.reset();
  if (!error) {
    // If revision 5 was written while changes brought the store to 7, 5 is recorded as saved and
    // the next `begin_write` takes 7.
    saved_revision_ = std::max(saved_revision_, revision);
    if (failed_ && *failed_ <= revision) failed_.reset();
  } else {
    MIRVO_LOG(support::log::Level::Error, log_target, "the store could not be written: {}", *error);
    failed_ = revision;
  }
  return settle_up_to(revision, error);
}

// Splits the waiters at `revision`, keeping their order on both sides. The completions are
// returned unrun, so the caller can call them once this object's state is settled.
std::vector<ReadyCompletion> Storage::settle_up_to(uint64_t revision, const std::optional<std::string>& error) {
  std::vector<ReadyCompletion> out;
  std::vector<Waiter> kept;
  for (Waiter& w : waiters_) {
    if (w.revision <= revision)
      out.push_back([c = std::move(w.completion), error]() mutable { c(error); });
    else
      kept.push_back(std::move(w));
  }
  waiters_ = std::move(kept);
  return out;
}

// Applies the same tests as `wait`, so a caller can learn of a refusal before it makes a
// completion.
bool Storage::waiters_full() const {
  if (!persistent_) return false;
  bool unsaved = saved_revision_ < revision_ || writing_;
  return unsaved && waiters_.size() >= waiter_limit;
}

std::expected<std::optional<Completion>, std::string> Storage::wait(Completion completion) {
  if (persistent_) {
    if (saved_revision_ >= revision_ && !writing_) return std::optional<Completion>(std::move(completion));
    if (waiters_.size() >= waiter_limit)
      return std::unexpected(fmt::format("localStorage.flush() exceeded the {} pending-waiter limit", waiter_limit));
    // A fresh flush clears the mark of a failed write, which lets `begin_write` try the same
    // revision again.
    if (!writing_ && failed_ == revision_) failed_.reset();
  } else if (!writing_) {
    return std::optional<Completion>(std::move(completion));
  }
  waiters_.push_back({revision_, std::move(completion)});
  return std::optional<Completion>();
}

void Storage::abandon_write(uint64_t revision) {
  if (writing_ == revision) writing_.reset();
}

}  // namespace rizi_vivuz::storage
