// What a stream channel delivers to its consumer.
#pragma once

#include <string>
#include <variant>

#include "support/json.h"

namespace mirvo_app::mrc {

struct Stream {
  // The payload of one data frame: terminal output, or a chunk of the event stream.
  struct Bytes {
    std::string data;
  };
  // The core closed the channel with this value (null when its payload was not JSON); nothing
  // follows on the channel.
  struct Json {
    support::json::Value value;
  };
  // The connection to the core was lost.
  struct End {};

  std::variant<Bytes, Json, End> item;
};

}  // namespace mirvo_app::mrc
