/*
 * Sorts incoming frames under one mutex: replies go to the slot waiting under their call id,
 * stream frames to their channel's queue or into a bounded holding area. register_stream() moves
 * held frames into the new queue, remove_stream() retires the channel number, and a reply naming
 * that number makes it usable again. lose() ends all waiting at once, and later registrations are
 * answered according to lost_. deliver() and forget_early() do not lock and expect the mutex to be
 * held.
 */
#include "src/mrc/routes.h"

#include <utility>

#include "support/log.h"

namespace mirvo_app::mrc {

namespace {

// Adding and releasing must arrive at the same figure, so this has to be called before the item is
// moved from. A data frame of 100 bytes costs 164; a close value costs the flat 64.
size_t early_charge(const Stream& item) {
  const auto* bytes = std::get_if<Stream::Bytes>(&item.item);
  return Routes::early_item_charge + (bytes ? bytes->data.size() : 0);
}

// The stream channel a reply names in its result ({"channel": n, ...}), if any.
std::optional<uint32_t> named_channel(const support::json::Value& reply) {
  const support::json::Value* result = reply.find("result");
  const support::json::Value* channel = result ? result->find("channel") : nullptr;
  const std::optional<uint64_t> n = channel ? channel->as_u64() : std::nullopt;
  if (!n) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

}  // namespace

bool Routes::add_pending(uint64_t id, support::Sender<Reply> slot) {
  std::lock_guard lock(mutex_);
  // Tested under the lock that lose() takes, so a slot is either refused here or failed there, and
  // no caller is left waiting.
  if (lost_) return false;
  pending_.insert_or_assign(id, std::move(slot));
  return true;
}

void Routes::remove_pending(uint64_t id) {
  // Declared before the lock and so destroyed after it: the sender is released with the mutex
  // already free.
  support::Sender<Reply> slot;
  std::lock_guard lock(mutex_);
  if (auto it = pending_.find(id); it != pending_.end()) {
    slot = std::move(it->second);
    pending_.erase(it);
  }
}

void Routes::route(wire::Frame frame) {
  if (frame.channel == wire::rpc_channel) {
    // Parsed before taking the lock: the reader is the only thread routing.
    auto parsed = support::json::parse(frame.payload);
    if (!parsed) return;
    support::json::Value& reply = *parsed;
    const support::json::Value* id_value = reply.find("id");
    const std::optional<uint64_t> id = id_value ? id_value->as_u64() : std::nullopt;
    if (!id) return;
    const std::optional<uint32_t> opened = named_channel(reply);
    std::lock_guard lock(mutex_);
    // Precedes the lookup, so a reply to a call already forgotten also lifts the retirement.
    // Frames right behind the reply are then held instead of dropped.
    if (opened) retired_.erase(*opened);
    auto it = pending_.find(*id);
    if (it == pending_.end()) return;
    const support::Sender<Reply> slot = std::move(it->second);
    pending_.erase(it);
    // An error takes precedence over a result. A reply with neither succeeds with a null value.
    if (support::json::Value* error = reply.find("error")) {
      slot.send(Reply{false, std::move(*error)});
    } else {
      support::json::Value* result = reply.find("result");
      slot.send(Reply{true, result ? std::move(*result) : support::json::Value()});
    }
    return;
  }

  Stream item;
  const bool closing = frame.kind == static_cast<uint8_t>(wire::Kind::Close);
  if (frame.kind == static_cast<uint8_t>(wire::Kind::Data)) {
    item.item = Stream::Bytes{std::move(frame.payload)};
  } else if (closing) {
    auto value = support::json::parse(frame.payload);
    item.item = Stream::Json{value ? std::move(*value) : support::json::Value()};
  } else {
    return;
  }
  std::lock_guard lock(mutex_);
  deliver(frame.channel, std::move(item));
  // Only after delivery: with the queue erased first, the close would land in the holding area. If
  // there was no queue, it is held there for register_stream() to find.
  if (closing) {
    automatic_.erase(frame.channel);
    streams_.erase(frame.channel);
  }
}

void Routes::deliver(uint32_t channel, Stream item) {
  if (auto it = streams_.find(channel); it != streams_.end()) {
    it->second.send(std::move(item));
    return;
  }
  if (retired_.contains(channel)) return;
  const size_t charge = early_charge(item);
  // The newest frame is the one dropped. With 4194200 bytes held, a 40-byte payload costs 104 and
  // just fits the 4194304; one of 41 does not.
  if (early_bytes_ + charge > early_budget) {
    MIRVO_WARN("mirvo_app::mrc", "dropping a frame for unopened channel {}: {} bytes already held", channel,
               early_bytes_);
    return;
  }
  early_bytes_ += charge;
  early_[channel].push_back(std::move(item));
}

void Routes::forget_early(uint32_t channel) {
  auto it = early_.find(channel);
  if (it == early_.end()) return;
  for (const Stream& item : it->second) early_bytes_ -= early_charge(item);
  early_.erase(it);
}

void Routes::lose() {
  std::lock_guard lock(mutex_);
  // Held frames are kept, so a stream registered after the loss still receives them before its
  // End.
  lost_ = true;
  automatic_.clear();
  for (auto& [channel, queue] : streams_) queue.send(Stream{Stream::End{}});
  streams_.clear();
  for (auto& [id, slot] : pending_) {
    support::json::Value failure = support::json::Value::object();
    failure.set("message", "lost the core");
    slot.send(Reply{false, std::move(failure)});
  }
  pending_.clear();
}

void Routes::register_stream(uint32_t channel, support::Sender<Stream> queue, bool automatic) {
  std::lock_guard lock(mutex_);
  bool closed = false;  // the core closed the channel before anyone listened
  if (auto it = early_.find(channel); it != early_.end()) {
    for (Stream& item : it->second) {
      // Both the charge and the close test read the item, so they must precede the move.
      early_bytes_ -= early_charge(item);
      closed = closed || std::holds_alternative<Stream::Json>(item.item);
      queue.send(std::move(item));
    }
    early_.erase(it);
  }
  retired_.erase(channel);
  // Its close frame already came: the queue ends after what it holds, as if routed live.
  if (closed) return;
  if (lost_) {
    // Registered after the loss: nothing will ever come, so the consumer learns it at once.
    queue.send(Stream{Stream::End{}});
    return;
  }
  if (automatic) automatic_.insert(channel);
  streams_.insert_or_assign(channel, std::move(queue));
}

void Routes::remove_stream(uint32_t channel) {
  std::lock_guard lock(mutex_);
  streams_.erase(channel);
  automatic_.erase(channel);
  forget_early(channel);
  // Recorded even if the channel never had a queue, so that deliver() drops late frames instead of
  // charging them to the budget.
  retired_.insert(channel);
}

bool Routes::automatic(uint32_t channel) const {
  std::lock_guard lock(mutex_);
  return automatic_.contains(channel);
}

bool Routes::lost() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

}  // namespace mirvo_app::mrc
