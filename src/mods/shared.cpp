#include "src/mods/shared.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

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

// What the writer last found: the reason the newest snapshot is not on disk, if it is not.
struct SharedStore::Status {
  std::mutex mutex;
  std::optional<std::string> problem;  // guarded by mutex
  void set(std::optional<std::string> now) {
    std::lock_guard lock(mutex);
    problem = std::move(now);
  }
};

namespace {

// Writes the newest of the snapshots waiting, until the channel closes and is empty. A snapshot
// that could not be written (a full disk, say) is kept and tried again every `retry_ms` and once
// more when the channel closes, unless a newer one replaced it meanwhile.
void shared_writer(support::Receiver<std::string> snapshots, const std::string& path,
                   std::shared_ptr<SharedStore::Status> status) {
  std::optional<std::string> unsaved;
  for (;;) {
    std::optional<std::string> text = unsaved ? snapshots.recv_timeout(shared_retry_ms) : snapshots.recv();
    const bool closing = !text && snapshots.closed();
    if (!text && !unsaved) break;
    if (!text) text = std::move(unsaved);
    while (std::optional<std::string> newer = snapshots.try_recv()) text = std::move(newer);
    unsaved.reset();
    std::string problem;
    if (text->size() > shared_limits.max_size)
      problem = "the values would take more than " + persist::size_text(shared_limits.max_size);
    else if (auto written = persist::write_atomic(path, *text); !written)
      problem = written.error().message;
    if (problem.empty()) {
      status->set(std::nullopt);
    } else {
      MIRVO_WARN(kSharedLog, "cannot write {}: {}", path, problem);
      status->set("cannot write " + path + ": " + problem);
      // A snapshot too big for the file is never retried; the next change may shrink it.
      if (text->size() <= shared_limits.max_size) unsaved = std::move(text);
    }
    if (closing) break;
  }
}

struct SharedSlot {
  std::shared_ptr<SharedStore> store;
};
thread_local SharedSlot t_shared_slot;

}  // namespace

struct SharedStore::Writer {
  support::Sender<std::string> snapshots;
  std::thread thread;
};

SharedStore::SharedStore() : status_(std::make_shared<Status>()) {}

SharedStore::~SharedStore() { finish(); }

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
  const std::string aside = persist::aside(path, "corrupt");
  if (std::rename(path.c_str(), aside.c_str()) == 0) {
    MIRVO_WARN(kSharedLog, "{} is invalid ({}); kept in {}", path, problem, aside);
    store->persist_ = true;
  } else {
    MIRVO_WARN(kSharedLog, "{} is invalid ({}); cannot keep it aside: {}; shared persistence disabled", path, problem,
               std::strerror(errno));
  }
  return store;
}

std::optional<json::Value> SharedStore::get(std::string_view key) const {
  const json::Value* value = values_.find(key);
  if (!value) return std::nullopt;
  return *value;
}

bool SharedStore::set(std::string_view key, json::Value value) {
  if (const json::Value* now = values_.find(key); now && *now == value) return false;
  values_.set(key, std::move(value));
  if (!persist_) return true;
  if (!writer_) {
    auto [sender, receiver] = support::channel<std::string>();
    writer_ = std::make_unique<Writer>();
    writer_->snapshots = std::move(sender);
    writer_->thread = std::thread(shared_writer, std::move(receiver), path_, status_);
  }
  if (!writer_->snapshots.send(snapshot())) MIRVO_WARN(kSharedLog, "shared writer stopped: the writer is gone");
  return true;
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

void set_shared(std::string_view key, json::Value value) {
  if (shared_store()->set(key, std::move(value))) request(Request{Request::Refresh{}});
}

}  // namespace mirvo_app::mods
