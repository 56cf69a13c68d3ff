// Hardening of every context: the web-style timers and `require` replaced by functions that say
// what to use instead; outside development mode, dynamic code removed and the basic prototypes
// frozen; the `process` global; and the deadline watchdog that stops script running too long
// without returning to the host.
#pragma once

#include <quickjs.h>

#include <cstdint>

#include "kit/shell/engine/quickjs/engine_error.h"
#include "zoda/async/time.h"

namespace rizi_vivuz::engine::quickjs::sandbox {

// Set by the shell host in development mode; contexts prepared afterwards are not hardened.
extern bool DEVELOPMENT_MODE;

// This thread's detached-execution epoch: every entry into an engine from the host advances it,
// so script running outside any host call gets a fresh budget per entry.
uint64_t detached_execution();
// Fatal "rizi-vivuz exhausted detached execution epochs" at the largest value.
void advance_detached_execution();
void set_detached_execution_for_test(uint64_t value);

// The watchdog's record: which stretch of script it is timing and since when.
struct Watchdog {
  enum class KeyKind : uint64_t { CallGeneration = 0, DetachedEpoch = 1, Nothing = 2 };
  KeyKind key_kind = KeyKind::Nothing;
  uint64_t key = 0;
  zoda::Instant started;
  zoda::Duration render_budget = zoda::Duration::milliseconds(50);
  zoda::Duration event_budget = zoda::Duration::milliseconds(500);
  zoda::Duration detached_budget = zoda::Duration::seconds(5);
  uint64_t interrupts = 0;  // how often it stopped script, so callers can tell a stop from a throw

  // Whether to interrupt the running script now. Reads the call-scope stack and the clock only.
  bool should_interrupt(zoda::Instant now);
};

// Replaces the timer globals and `require`, then (unless DEVELOPMENT_MODE) evaluates the
// sandbox and freeze preludes.
EngineResult<void> install(JSContext* ctx);
// The `process` global: nextTick, platform and arch.
EngineResult<void> install_process(JSContext* ctx);

// The build target's processor name as scripts see it ("x86_64", "aarch64").
const char* target_arch();

}  // namespace rizi_vivuz::engine::quickjs::sandbox
