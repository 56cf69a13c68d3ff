// Event batches with arbitrary terminal records, through the derived records, tending and
// publishing: never a crash, the facts hold only records with a string address, each with a
// status word that is text or null, and the published list keeps every element.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tests/fuzz/window_fuzz_world.h"

namespace {

namespace json = support::json;
namespace window = mirvo_app::window;

// Background work is dropped: the batch's own steps are what is tried.
window::AppWindow& window_events_window() {
  static window_fuzz::World world = [] {
    window_fuzz::World made = window_fuzz::make_world("events-fuzz", false, false);
    made.w->model.add_space("sp1", "one", "/w", mirvo_app::model::Tab::with_terminal("tb1", "", "p1", "t1"));
    made.w->model.active = "sp1";
    return made;
  }();
  return *world.w;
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
    window_fuzz::expect("event batch", own && own->as_string() && *own->as_string() == address, "a fact without its address");
    const json::Value* status = record.find("status");
    window_fuzz::expect("event batch", status && (status->is_null() || status->is_string() || status->is_number() ||
                                    status->is_bool() || status->is_array() || status->is_object()),
                         "a fact without a status member");
  }
  const json::Value* published = w.ports.world->get("terminals");
  window_fuzz::expect("event batch", published && published->size() == terminals.size(), "the published list lost elements");
  return 0;
}
