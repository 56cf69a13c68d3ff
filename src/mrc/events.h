// The terminal list kept up to date from the core's event stream.
//
// The stream (Core::subscribe) carries lines of JSON, each ended by a line feed, cut into chunks
// anywhere. A line is either {"method":"missed","params":{"terminals":[...],"seq":n}}, the whole
// list again after the core lost track, or {"method":"event","params":{"seq":n,"type":...,
// "terminal":address,"data":{...}}}, one change. Events carry increasing sequence numbers; one
// not newer than the last applied is skipped. Terminal records are kept whole, as the core
// sends them, in the core's order with new ones at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "support/json.h"

namespace mirvo_app::mrc {

class EventLines {
 public:
  // A line longer than this is dropped like one that is not JSON, wherever the chunks cut it,
  // so a stream that never ends its line cannot make the unfinished line grow without bound.
  static constexpr size_t max_line = size_t(16) << 20;

  // What applying a chunk changed.
  struct Changes {
    bool document = false;  // a shared document changed in the core: read it again
    bool list = false;      // the terminal list changed: publish live() again
    friend bool operator==(const Changes&, const Changes&) = default;
  };

  // Seeded from an `events.subscribe` reply: its `terminals` (an array, else none) and its
  // `seq` (a non-negative integer, else 0).
  explicit EventLines(const support::json::Value& reply);

  // Applies every line the chunk completes, oldest first; the rest waits for the next chunk.
  Changes push(std::string_view bytes);

  // {"terminals": [the records whose `state` is "live", in list order]}.
  support::json::Value live() const;

  const std::vector<support::json::Value>& terminals() const { return terminals_; }
  // The largest `mirvo.seen` label value read for each terminal from its events. Never shrinks.
  const std::unordered_map<std::string, uint64_t>& seen() const { return seen_; }
  // The sequence number of the last applied event.
  uint64_t seq() const { return seq_; }
  // Whether the list was replaced whole (seeded, or a "missed" line) since the last call.
  bool take_reloaded() { return std::exchange(reloaded_, false); }

 private:
  void apply_line(std::string_view line, Changes& changes);
  void apply_event(const support::json::Value& params, Changes& changes);

  std::string partial_;
  // The unfinished line grew past max_line: the rest of it is dropped up to its line feed.
  bool skipping_ = false;
  std::vector<support::json::Value> terminals_;
  std::unordered_map<std::string, uint64_t> seen_;
  uint64_t seq_ = 0;
  bool reloaded_ = true;
};

}  // namespace mirvo_app::mrc
