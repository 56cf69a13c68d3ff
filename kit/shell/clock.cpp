/*
 * Reads time through a replaceable function pointer, falling back to the platform's monotonic
 * clock.
 */
#include "kit/shell/clock.h"

namespace rizi_vivuz::clock {

namespace {
Source g_source = nullptr;
}

void set_source(Source source) { g_source = source; }

zoda::Instant now() { return g_source ? g_source() : zoda::time::monotonic_now(); }

}  // namespace rizi_vivuz::clock
