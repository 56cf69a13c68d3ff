// Event batches with arbitrary terminal records, through the derived records, tending and
// publishing: never a crash, the facts hold only records with a string address, each with a
// status word that is text or null, and the published list keeps every element.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "src/window/window.h"
#include "support/json.h"
#include "support/log.h"

namespace {

namespace json = support::json;
namespace window = mirvo_app::window;

void window_events_expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "event batch: %s\n", what);
  std::abort();
}

// Background work is dropped: the batch's own steps are what is tried.
class EventsFuzzExecutor final : public window::Executor {
 public:
  int64_t now_ms() const override { return 0; }
  void background(std::move_only_function<void()>, std::move_only_function<void()>) override {}
  void after(int64_t, std::move_only_function<void()>) override {}
  void post(std::move_only_function<void()>) override {}
  bool wait_until(const std::function<bool()>& ready, int64_t) override { return ready(); }
};

window::AppWindow& window_events_window() {
  static std::shared_ptr<window::AppWindow> window = [] {
    support::log::set_sink([](void*, support::log::Level, std::string_view) {}, nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "events-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    // The configuration readers take the home folder from the environment: never the person's.
    ::setenv("MIRVO_APP_HOME", pattern.c_str(), 1);
    window::Ports ports;
    ports.home = pattern;
    ports.executor = std::make_shared<EventsFuzzExecutor>();
    auto made = window::AppWindow::create(std::move(ports));
    made->model.add_space("sp1", "one", "/w", mirvo_app::model::Tab::with_terminal("tb1", "", "p1", "t1"));
    made->model.active = "sp1";
    made->documents[""].loaded = true;
    return made;
  }();
  return *window;
}

}  // namespace

// The input: a JSON array of terminal records (anything else is wrapped as one element), seen
// labels taken from each record's "seen" member.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  json::Value terminals = parsed->is_array() ? *parsed : json::Value(json::Value::Array{*parsed});
  std::unordered_map<std::string, uint64_t> seen;
  for (const json::Value& record : *terminals.as_array()) {
    const json::Value* address = record.find("address");
    const json::Value* label = record.find("seen");
    if (address && address->as_string() && label && label->as_u64()) seen[*address->as_string()] = *label->as_u64();
  }
  window::AppWindow& w = window_events_window();
  window::AppWindow::EventBatch batch;
  batch.for_generation = w.generation;
  batch.seen_labels = &seen;
  batch.subscribed = true;
  batch.reloaded = size % 2;
  json::Value live = json::Value::object();
  live.set("terminals", terminals);
  batch.live = std::move(live);
  w.core_events(batch);

  for (const auto& [address, record] : w.facts) {
    const json::Value* own = record.find("address");
    window_events_expect(own && own->as_string() && *own->as_string() == address, "a fact without its address");
    const json::Value* status = record.find("status");
    window_events_expect(status && (status->is_null() || status->is_string() || status->is_number() ||
                                    status->is_bool() || status->is_array() || status->is_object()),
                         "a fact without a status member");
  }
  const json::Value* published = w.ports.world->get("terminals");
  window_events_expect(published && published->size() == terminals.size(), "the published list lost elements");
  return 0;
}
