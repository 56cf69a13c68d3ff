#include "zoda_linux/x11/event_batch.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace zoda_linux::x11 {

std::deque<EventBytes> take_events(const Connection& connection, size_t limit) {
  std::deque<EventBytes> events;
  while (events.size() < limit)
    if (std::optional<EventBytes> event = connection.poll_event()) events.push_back(std::move(*event));
    else break;
  return events;
}

void drop_superseded_configures(std::deque<EventBytes>& events) {
  // Walked from the end: the first notify met of a window is its last, and it stays.
  std::vector<std::pair<uint32_t, uint32_t>> configured;  // (reported to, configured window)
  std::vector<bool> superseded(events.size(), false);
  for (size_t i = events.size(); i-- > 0;) {
    if (events[i].type() != XCB_CONFIGURE_NOTIFY) continue;
    auto e = event_as<xcb_configure_notify_event_t>(events[i]);
    std::pair<uint32_t, uint32_t> key{e.event, e.window};
    if (std::find(configured.begin(), configured.end(), key) != configured.end()) superseded[i] = true;
    else configured.push_back(key);
  }
  size_t kept = 0;
  for (size_t i = 0; i < events.size(); ++i)
    if (!superseded[i]) events[kept++] = std::move(events[i]);
  events.resize(kept);
}

}  // namespace zoda_linux::x11
