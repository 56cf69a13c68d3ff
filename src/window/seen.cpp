// Marking attention as seen once the person could see the terminal, in the model and in the
// core's "mirvo.seen" label that every client reads.
#include "src/window/window.h"
#include "support/log.h"

namespace mirvo_app::window {

namespace json = support::json;

// Records which agent turns the person has had in view. While the window is active, each visible
// agent terminal gets its current turn in seen_marks; if the model does not already hold that turn
// as seen, the model and seen_writes take it and a background call stores the label. A failed call
// comes back through seen_failed. The result says whether the model changed, not whether the label
// was stored.
bool AppWindow::share_seen() {
  std::set<std::string, std::less<>> shown;
  if (active)
    for (std::string& address : visible_addresses()) shown.insert(std::move(address));
  // With the window inactive, shown is empty and this drops every mark.
  std::erase_if(seen_marks, [&](const auto& entry) { return !shown.contains(entry.first); });

  bool changed = false;
  for (const std::string& address : shown) {
    auto agent = model.agents.find(address);
    if (agent == model.agents.end() || !agent->second.word) continue;
    if (!facts.contains(address)) continue;
    const uint64_t turn = agent->second.turn;
    if (auto mark = seen_marks.find(address); mark != seen_marks.end() && mark->second == turn) continue;
    seen_marks[address] = turn;
    // The mark is kept even when nothing is written: a seen_turn of 7 already covers turn 7.
    if (agent->second.seen_turn && *agent->second.seen_turn >= turn) continue;
    changed |= model.set_turn(address, turn, turn);
    seen_writes[address] = turn;
    if (!ports.executor || !ports.core) continue;

    auto result = std::make_shared<std::optional<support::Error>>();
    json::Value labels = json::Value::object();
    labels.set("mirvo.seen", std::to_string(turn));
    json::Value params = json::Value::object();
    params.set("terminal", address);
    params.set("labels", std::move(labels));
    ports.executor->background(
        [core = ports.core, params = std::move(params), result]() mutable {
          auto answer = core->call_timeout("terminal.label", std::move(params), 10'000);
          if (!answer) *result = std::move(answer.error());
        },
        [weak = weak(), address, turn, result] {
          if (!*result) return;
          MIRVO_WARN("mirvo_app::window::seen", "seen label for {}: {}", address, (*result)->detailed());
          if (auto self = weak.lock()) self->seen_failed(address, turn);
        });
  }
  return changed;
}

void AppWindow::seen_failed(const std::string& address, uint64_t turn) {
  auto writing = seen_writes.find(address);
  // A failure for turn 5 that arrives after turn 6 was recorded finds 6 here and leaves both
  // entries alone.
  if (writing == seen_writes.end() || writing->second != turn) return;
  seen_writes.erase(writing);
  seen_marks.erase(address);
}

}  // namespace mirvo_app::window
