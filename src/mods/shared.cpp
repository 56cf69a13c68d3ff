#include "src/mods/shared.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "src/mods/app_dir.h"
#include "src/mods/request.h"
#include "src/persist/persist.h"
#include "support/channel.h"
#include "support/log.h"

namespace mirvo_app::mods {

namespace {

namespace json = support::json;

constexpr const char* kSharedLog = "mirvo_app::mods";

// Writes the newest of the snapshots waiting, until the channel closes and is empty.
void shared_writer(support::Receiver<std::string> snapshots, const std::string& path) {
  while (std::optional<std::string> text = snapshots.recv()) {
    while (std::optional<std::string> newer = snapshots.try_recv()) text = std::move(newer);
    if (auto written = persist::write_atomic(path, *text); !written)
      MIRVO_WARN(kSharedLog, "cannot write {}: {}", path, written.error().message);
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

SharedStore::SharedStore() = default;

SharedStore::~SharedStore() { finish(); }

std::shared_ptr<SharedStore> SharedStore::load(const std::string& path) {
  auto store = std::make_shared<SharedStore>();
  store->path_ = path;
  std::error_code missing;
  if (!std::filesystem::exists(path, missing) && !missing) {
    store->persist_ = true;
    return store;
  }
  std::expected<std::string, persist::FileError> bytes = persist::read_file(path);
  if (!bytes) {
    MIRVO_WARN(kSharedLog, "cannot read {}: {}; shared persistence disabled", path, bytes.error().message);
    return store;
  }
  std::expected<json::Value, json::ParseError> parsed = json::parse(*bytes);
  std::string problem;
  if (!parsed) problem = parsed.error().to_string();
  else if (!parsed->is_object()) problem = "not a JSON object";
  if (problem.empty()) {
    // Of a key given twice the last value counts, and it keeps the place of the first.
    for (const json::Member& member : *parsed->as_object()) store->values_.set(member.key, member.value);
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
    writer_->thread = std::thread(shared_writer, std::move(receiver), path_);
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
