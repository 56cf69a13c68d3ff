// The event stream: what happens to terminals and documents, as numbered JSON lines on each
// subscriber's stream channel.
//
// A subscriber receives only as many bytes as it has granted (its credit starts at zero). What
// it cannot take yet waits, up to a bound; past it, the waiting lines are dropped and the
// subscriber later receives one "missed" line with the complete list instead, so a stalled
// subscriber costs a bounded amount of memory and never holds anyone else up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"

namespace mirvo_core {

class EventHub {
 public:
  // Lines waiting for one subscriber beyond this many bytes are replaced by a resync.
  static constexpr size_t backlog_limit = size_t(256) << 10;

  // Sends bytes on a subscriber's channel.
  using Send = std::function<void(uint64_t connection, uint32_t channel, std::string bytes)>;
  // The complete terminal list, for a resync.
  using List = std::function<support::json::Value()>;

  // The sequence number of the last event.
  uint64_t seq() const { return seq_; }

  // One event: {"jsonrpc":"2.0","method":"event","params":{"seq","type","terminal","data"}}.
  void publish(std::string_view type, const support::json::Value& terminal, support::json::Value data);

  void subscribe(uint64_t connection, uint32_t channel);
  void unsubscribe(uint64_t connection, uint32_t channel);
  void drop_connection(uint64_t connection);
  bool subscribed(uint64_t connection, uint32_t channel) const;

  // The subscriber consumed `bytes`: that much more may be sent.
  void grant(uint64_t connection, uint32_t channel, uint32_t bytes);

  // Sends what every subscriber's credit allows.
  void flush(const Send& send, const List& list);

 private:
  struct Subscriber {
    uint64_t connection;
    uint32_t channel;
    int64_t credit = 0;
    std::string waiting;  // whole lines
    bool missed = false;
  };

  Subscriber* find(uint64_t connection, uint32_t channel);

  uint64_t seq_ = 0;
  std::vector<Subscriber> subscribers_;
};

}  // namespace mirvo_core
