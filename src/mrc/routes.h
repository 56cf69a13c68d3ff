// Where everything that arrives from the core goes: replies to the calls waiting for them,
// stream frames to the queue of their channel, and frames that arrive before their channel has
// a queue into a holding area until it gets one. One table per connection, behind one mutex;
// the reader thread routes into it and callers register in it from any thread. Nothing done
// under the mutex ever waits: every queue pushed into is unbounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "src/mrc/stream.h"
#include "src/mrc/wire.h"
#include "support/channel.h"
#include "support/json.h"

namespace mirvo_app::mrc {

// The answer to one call: the `result` value, or the `error` value when `ok` is false.
struct Reply {
  bool ok = true;
  support::json::Value value;
};

class Routes {
 public:
  // Frames held for channels without a queue may take this much memory (payload bytes plus a
  // fixed charge per frame); beyond it they are dropped. A core only sends ahead of a
  // registration for the short time between its reply and the caller's registering.
  static constexpr size_t early_budget = size_t(4) << 20;
  static constexpr size_t early_item_charge = 64;

  // Puts the reply slot of call `id` in place; false when the core is already lost.
  bool add_pending(uint64_t id, support::Sender<Reply> slot);
  // Forgets call `id` (its time ran out); a reply arriving later is dropped.
  void remove_pending(uint64_t id);

  // Routes one frame from the core.
  void route(wire::Frame frame);

  // The core is gone: marks the connection lost, ends every stream with Stream::End, fails every
  // waiting call with {"message":"lost the core"}.
  void lose();

  // Gives channel `channel` its queue: frames that arrived for it first go in ahead, in order.
  // `automatic` marks the channel as taking automatic-input frames. A queue already registered
  // for the channel is released.
  void register_stream(uint32_t channel, support::Sender<Stream> queue, bool automatic = false);
  // The application no longer reads the channel: its queue is released, its held frames are
  // dropped, and frames still on their way for it are dropped instead of held, until a reply
  // names the channel again (a core that reuses the number for a new stream).
  void remove_stream(uint32_t channel);

  bool automatic(uint32_t channel) const;
  bool lost() const;

 private:
  void deliver(uint32_t channel, Stream item);
  void forget_early(uint32_t channel);

  mutable std::mutex mutex_;
  std::unordered_set<uint32_t> automatic_;
  std::unordered_map<uint64_t, support::Sender<Reply>> pending_;
  std::unordered_map<uint32_t, support::Sender<Stream>> streams_;
  std::unordered_map<uint32_t, std::vector<Stream>> early_;
  size_t early_bytes_ = 0;
  std::unordered_set<uint32_t> retired_;
  bool lost_ = false;
};

}  // namespace mirvo_app::mrc
