#include "src/mods/shared.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/mods/app_dir.h"
#include "src/mods/request.h"
#include "src/persist/persist.h"
#include "src/persist/state_file.h"
#include "support/channel.h"
#include "support/log.h"

namespace mirvo_app::mods {

namespace {

namespace json = support::json;

constexpr const char* kSharedLog = "mirvo_app::mods";

}  // namespace

// What the writer last found: the reason the newest snapshot is not on disk, if it is not, and
// how far the numbered snapshots got, for those waiting to hear.
struct SharedStore::Status {
  struct Waiter {
    uint64_t number = 0;
    WrittenDone done;
  };
  using Settled = std::vector<std::pair<WrittenDone, std::optional<std::string>>>;

  std::mutex mutex;
  std::optional<std::string> problem;  // guarded by mutex, like everything below
  uint64_t landed = 0;                 // the newest snapshot on disk
  uint64_t failed = 0;                 // the newest snapshot whose attempt failed
  std::string failed_reason;
  std::vector<Waiter> waiters;

  void set(std::optional<std::string> now) {
    std::lock_guard lock(mutex);
    problem = std::move(now);
  }
  // The outcome of snapshot `number`, once there is one: nothing inside for "on disk".
  std::optional<std::optional<std::string>> outcome(uint64_t number) const {
    if (landed >= number) return std::optional<std::string>();
    if (failed >= number) return std::optional<std::string>(failed_reason);
    return std::nullopt;
  }
  // Records the attempt at snapshot `number` (`reason` set when it failed) and hands back the
  // waiters it decided, to be called outside the lock.
  Settled attempted(uint64_t number, std::optional<std::string> reason) {
    std::lock_guard lock(mutex);
    if (!reason) {
      landed = std::max(landed, number);
    } else if (number >= failed) {
      failed = number;
      failed_reason = *reason;
    }
    Settled settled;
    std::erase_if(waiters, [&](Waiter& waiter) {
      std::optional<std::optional<std::string>> known = outcome(waiter.number);
      if (!known) return false;
      settled.emplace_back(std::move(waiter.done), std::move(*known));
      return true;
    });
    return settled;
  }
};

namespace {

// How many containers deep the value nests (a plain value: 0).
uint32_t shared_depth(const json::Value& value) {
  uint32_t deepest = 0;
  if (const json::Value::Array* items = value.as_array())
    for (const json::Value& item : *items) deepest = std::max(deepest, shared_depth(item));
  else if (const json::Value::Object* members = value.as_object())
    for (const json::Member& member : *members) deepest = std::max(deepest, shared_depth(member.value));
  else return 0;
  return deepest + 1;
}

struct SharedSnapshot {
  uint64_t number = 0;
  std::string text;
};

// Writes the newest of the snapshots waiting, until the channel closes and is empty. A snapshot
// that could not be written (a full disk, say) is kept and tried again every `retry_ms` and once
// more when the channel closes, unless a newer one replaced it meanwhile.
void shared_writer(support::Receiver<SharedSnapshot> snapshots, const std::string& path,
                   std::shared_ptr<SharedStore::Status> status) {
  std::optional<SharedSnapshot> unsaved;
  for (;;) {
    std::optional<SharedSnapshot> next = unsaved ? snapshots.recv_timeout(shared_retry_ms) : snapshots.recv();
    const bool closing = !next && snapshots.closed();
    if (!next && !unsaved) break;
    if (!next) next = std::move(unsaved);
    while (std::optional<SharedSnapshot> newer = snapshots.try_recv()) next = std::move(newer);
    unsaved.reset();
    std::string problem;
    if (next->text.size() > shared_limits.max_size)
      problem = "the values would take more than " + persist::size_text(shared_limits.max_size);
    else if (auto written = persist::write_atomic(path, next->text); !written)
      problem = written.error().message;
    if (problem.empty()) {
      status->set(std::nullopt);
    } else {
      MIRVO_WARN(kSharedLog, "cannot write {}: {}", path, problem);
      status->set("cannot write " + path + ": " + problem);
    }
    const uint64_t number = next->number;
    // A snapshot too big for the file is never retried; the next change may shrink it.
    if (!problem.empty() && next->text.size() <= shared_limits.max_size) unsaved = std::move(next);
    for (auto& [done, reason] : status->attempted(number, problem.empty() ? std::nullopt : std::optional(problem)))
      done(std::move(reason));
    if (closing) break;
  }
}

struct SharedSlot {
  std::shared_ptr<SharedStore> store;
};
thread_local SharedSlot t_shared_slot;

}  // namespace

struct SharedStore::Writer {
  support::Sender<SharedSnapshot> snapshots;
  std::thread thread;
};

SharedStore::SharedStore() : status_(std::make_shared<Status>()) {}

SharedStore::~SharedStore() {
  finish();
  // Every snapshot sent was tried by now; nobody is left waiting without an answer.
  std::vector<Status::Waiter> left;
  {
    std::lock_guard lock(status_->mutex);
    left = std::move(status_->waiters);
  }
  for (Status::Waiter& waiter : left) waiter.done("the writer stopped before writing it");
}

std::shared_ptr<SharedStore> SharedStore::load(const std::string& path) {
  auto store = std::make_shared<SharedStore>();
  store->path_ = path;
  std::expected<json::Value, persist::StateError> parsed = persist::read_state(path, shared_limits, kSharedLog);
  std::string problem;
  if (!parsed) {
    switch (parsed.error().fault) {
      case persist::StateFault::Missing:
      case persist::StateFault::SetAside: store->persist_ = true; return store;
      case persist::StateFault::Kept:
        MIRVO_WARN(kSharedLog, "cannot read {}: {}; shared persistence disabled", path, parsed.error().message);
        return store;
      case persist::StateFault::Invalid: problem = parsed.error().message; break;
    }
  } else if (!parsed->is_object()) {
    problem = "not a JSON object";
  }
  if (problem.empty()) {
    // Of a key given twice the last value counts, and it keeps the place of the first. The index
    // by name keeps this linear in the number of members.
    json::Value::Object& members = *parsed->as_object();
    json::Value::Object kept;
    kept.reserve(members.size());
    std::unordered_map<std::string_view, size_t> at;
    at.reserve(members.size());
    for (json::Member& member : members) {
      if (auto known = at.find(member.key); known != at.end()) {
        kept[known->second].value = std::move(member.value);
        continue;
      }
      kept.push_back(std::move(member));
      at.emplace(kept.back().key, kept.size() - 1);  // no reallocation: the views stay valid
    }
    store->values_ = json::Value(std::move(kept));
    store->persist_ = true;
    return store;
  }
  if (persist::set_aside(path, "invalid: " + problem, kSharedLog, persist::aside(path, "corrupt")).fault ==
      persist::StateFault::SetAside)
    store->persist_ = true;
  else
    MIRVO_WARN(kSharedLog, "shared persistence disabled: {} stays as it is", path);
  return store;
}

std::optional<json::Value> SharedStore::get(std::string_view key) const {
  const json::Value* value = values_.find(key);
  if (!value) return std::nullopt;
  return *value;
}

std::expected<bool, std::string> SharedStore::try_set(std::string_view key, json::Value value) {
  json::Value* now = values_.find(key);
  if (now && *now == value) return false;
  // The file nests the value inside its object; it is read back with the same limit.
  if (const uint32_t depth = shared_depth(value); depth + 1 > shared_limits.max_depth)
    return std::unexpected("setting `" + std::string(key) + "` refused: the shared values would nest deeper than " +
                           std::to_string(shared_limits.max_depth) + " levels");
  // Tried in place and taken back when too big: the text is made for the writer anyway.
  std::optional<json::Value> before;
  if (now) before = std::exchange(*now, std::move(value));
  else values_.set(key, std::move(value));
  std::string text = snapshot();
  if (text.size() > shared_limits.max_size) {
    if (before) *values_.find(key) = std::move(*before);
    else values_.erase(key);
    return std::unexpected("setting `" + std::string(key) + "` refused: the shared values would take more than " +
                           persist::size_text(shared_limits.max_size));
  }
  if (!persist_) return true;
  if (!writer_) {
    auto [sender, receiver] = support::channel<SharedSnapshot>();
    writer_ = std::make_unique<Writer>();
    writer_->snapshots = std::move(sender);
    writer_->thread = std::thread(shared_writer, std::move(receiver), path_, status_);
  }
  if (writer_->snapshots.send(SharedSnapshot{sent_ + 1, std::move(text)})) ++sent_;
  else MIRVO_WARN(kSharedLog, "shared writer stopped: the writer is gone");
  return true;
}

bool SharedStore::set(std::string_view key, json::Value value) {
  std::expected<bool, std::string> changed = try_set(key, std::move(value));
  if (changed) return *changed;
  MIRVO_WARN(kSharedLog, "{}", changed.error());
  return false;
}

void SharedStore::when_written(uint64_t number, WrittenDone done) {
  std::optional<std::optional<std::string>> known;
  {
    std::lock_guard lock(status_->mutex);
    known = status_->outcome(number);
    if (!known) status_->waiters.push_back({number, std::move(done)});
  }
  if (known) done(std::move(*known));
}

void SharedStore::finish() {
  std::unique_ptr<Writer> writer = std::move(writer_);
  if (!writer) return;
  // Closing the channel lets the writer save what is waiting and end.
  writer->snapshots.reset();
  if (writer->thread.joinable()) writer->thread.join();
}

std::optional<std::string> SharedStore::write_problem() const {
  std::lock_guard lock(status_->mutex);
  return status_->problem;
}

std::string SharedStore::snapshot() const { return json::to_string(values_); }

std::shared_ptr<SharedStore> shared_store() {
  if (!t_shared_slot.store) t_shared_slot.store = SharedStore::load(app_dir() + "/shared.json");
  return t_shared_slot.store;
}

bool shared_store_loaded() { return t_shared_slot.store != nullptr; }

void forget_shared_store() {
  if (t_shared_slot.store) t_shared_slot.store->finish();
  t_shared_slot.store.reset();
}

std::optional<std::string> set_shared(std::string_view key, json::Value value) {
  std::expected<bool, std::string> changed = shared_store()->try_set(key, std::move(value));
  if (!changed) return std::move(changed.error());
  if (*changed) request(Request{Request::Refresh{}});
  return std::nullopt;
}

}  // namespace mirvo_app::mods
