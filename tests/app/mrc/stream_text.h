// What a stream queue holds, as text, for comparing in tests.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "src/mrc/stream.h"
#include "support/channel.h"

namespace mirvo_app::test_support {

// Every item queued now: bytes as they are, a close as "close:<json>", the end of the connection
// as "end", and "closed" once the queue has closed.
inline std::vector<std::string> drain_stream(support::Receiver<mrc::Stream>& stream) {
  std::vector<std::string> out;
  while (auto item = stream.try_recv()) {
    if (auto* b = std::get_if<mrc::Stream::Bytes>(&item->item)) out.push_back(b->data);
    if (auto* j = std::get_if<mrc::Stream::Json>(&item->item)) out.push_back("close:" + support::json::to_string(j->value));
    if (std::holds_alternative<mrc::Stream::End>(item->item)) out.push_back("end");
  }
  if (stream.closed()) out.push_back("closed");
  return out;
}

}  // namespace mirvo_app::test_support
