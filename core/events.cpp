/*
 * Each event gets its number in publish, is turned into one JSON line, and is appended to the
 * buffer of each subscriber that has not overflowed. Nothing leaves there: flush hands the
 * buffered lines to the caller's send function, as far as the credit from grant goes. Publish and
 * flush share the missed flag, which publish sets on overflow and flush clears once it has queued
 * the resync line.
 */
#include "core/events.h"

#include <algorithm>

namespace mirvo_core {

namespace {

// Credit granted beyond what was sent is kept up to this much.
constexpr int64_t events_max_credit = int64_t(1) << 30;

}  // namespace

EventHub::Subscriber* EventHub::find(uint64_t connection, uint32_t channel) {
  for (Subscriber& s : subscribers_)
    if (s.connection == connection && s.channel == channel) return &s;
  return nullptr;
}

bool EventHub::subscribed(uint64_t connection, uint32_t channel) const {
  return std::any_of(subscribers_.begin(), subscribers_.end(),
                     [&](const Subscriber& s) { return s.connection == connection && s.channel == channel; });
}

void EventHub::subscribe(uint64_t connection, uint32_t channel) {
  // Subscribing the same pair again changes nothing: its credit and waiting lines stay.
  if (!find(connection, channel)) subscribers_.push_back(Subscriber{connection, channel});
}

void EventHub::unsubscribe(uint64_t connection, uint32_t channel) {
  std::erase_if(subscribers_, [&](const Subscriber& s) { return s.connection == connection && s.channel == channel; });
}

void EventHub::drop_connection(uint64_t connection) {
  std::erase_if(subscribers_, [&](const Subscriber& s) { return s.connection == connection; });
}

void EventHub::grant(uint64_t connection, uint32_t channel, uint32_t bytes) {
  // Credit can be negative after an oversized line, so a grant pays that off first: at -300,
  // granting 1000 leaves 700.
  if (Subscriber* s = find(connection, channel)) s->credit = std::min(s->credit + int64_t(bytes), events_max_credit);
}

void EventHub::publish(std::string_view type, const support::json::Value& terminal, support::json::Value data) {
  // Counted even when nobody listens, so seq() covers events that were never sent.
  ++seq_;
  if (subscribers_.empty()) return;
  support::json::Value params = support::json::Value::object();
  params.set("seq", static_cast<unsigned long long>(seq_));
  params.set("type", type);
  params.set("terminal", terminal);
  params.set("data", std::move(data));
  support::json::Value event = support::json::Value::object();
  event.set("jsonrpc", "2.0");
  event.set("method", "event");
  event.set("params", std::move(params));
  const std::string line = support::json::to_string(event) + "\n";
  for (Subscriber& s : subscribers_) {
    if (s.missed) continue;  // the resync will carry it
    if (s.waiting.size() + line.size() > backlog_limit) {
      s.waiting.clear();
      s.missed = true;
      continue;
    }
    s.waiting += line;
  }
}

void EventHub::flush(const Send& send, const List& list) {
  for (Subscriber& s : subscribers_) {
    if (s.credit <= 0) continue;
    // Built only once there is credit, so the list is current when it is queued, and seq_ is the
    // last event it stands for. Clearing the flag lets later events queue behind this line.
    if (s.missed && s.waiting.empty()) {
      support::json::Value params = support::json::Value::object();
      params.set("terminals", list());
      params.set("seq", static_cast<unsigned long long>(seq_));
      support::json::Value missed = support::json::Value::object();
      missed.set("jsonrpc", "2.0");
      missed.set("method", "missed");
      missed.set("params", std::move(params));
      s.waiting = support::json::to_string(missed) + "\n";
      s.missed = false;
    }
    if (s.waiting.empty()) continue;
    // Whole lines that fit the credit; a single line larger than all the credit goes alone.
    size_t take = 0;
    while (take < s.waiting.size()) {
      const size_t end = s.waiting.find('\n', take) + 1;
      // With credit 100 and lines of 60 and 50 bytes, the first goes and the second, ending at
      // 110, waits. A first line of 150 bytes goes anyway and leaves the credit at -50.
      if (static_cast<int64_t>(end) > s.credit && take > 0) break;
      take = end;
      if (static_cast<int64_t>(take) >= s.credit) break;
    }
    s.credit -= static_cast<int64_t>(take);
    std::string chunk = s.waiting.substr(0, take);
    s.waiting.erase(0, take);
    send(s.connection, s.channel, std::move(chunk));
  }
}

}  // namespace mirvo_core
