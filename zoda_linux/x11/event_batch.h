// The X events the platform handles in one turn of the main loop. A turn takes what the
// connection holds when it starts; what arrives meanwhile waits for the next turn, so the work
// queued on the main loop (a control request, a timer) runs between turns however fast events
// come. Within a turn a window's configure notifications before its last one are dropped: of a
// drag or a storm of resizes only the latest size is laid out and drawn.
#pragma once

#include <cstddef>
#include <deque>

#include "zoda_linux/x11/connection.h"

namespace zoda_linux::x11 {

// The events put aside or already readable, at most `limit`; the rest stay for the next turn.
std::deque<EventBytes> take_events(const Connection& connection, size_t limit);

// Removes every ConfigureNotify that a later one of the same window, reported to the same
// window, replaces. The other events keep their order.
void drop_superseded_configures(std::deque<EventBytes>& events);

}  // namespace zoda_linux::x11
