// The materializer's per-thread state. All materialization runs on the UI thread, so none of it
// needs a lock; each entry point and each node puts back what it changed, on every way out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zoda/async/time.h"

namespace rizi_vivuz::materialize {

// Set while `try_materialize` runs: a trial, under which nothing schedules a wake-up, registers
// with the spin layer or reports a size.
inline thread_local bool CHECKING = false;
// One frame per running `try_materialize`, `try_materialize_subtree` or
// `materialize_factory_subtree`; a registered component's failure lands in the top one, the
// first failure winning.
inline thread_local std::vector<std::optional<std::string>> FACTORY_MATERIALIZE_ERRORS;
// The product of the opacity factors of the node being materialized and its ancestors, for what
// paints outside the element tree.
inline thread_local float FADE = 1.0f;
// Raised during a view's draw by content the spin layer cannot follow.
inline thread_local bool KEEP_INLINE = false;
// Set for one view draw whose spinning icons the view's spin layer turns.
inline thread_local bool HOSTED = false;
// The view whose draw is under way, when it is known: what draws state that changes without a
// script render (a code's cells) asks it to draw again.
inline thread_local std::optional<uint64_t> DRAWING_VIEW;
// Root views that carry a spin layer, and views whose last draw must draw spins inline, by entity id.
inline thread_local std::unordered_set<uint64_t> SHOWN;
inline thread_local std::unordered_set<uint64_t> INLINE;

// Per view entity id, the deadline of its pending wake-up.
inline thread_local std::unordered_map<uint64_t, zoda::Instant> LOOP_WAKES;

// Records `message` in the top error frame unless it holds one already; nothing outside a frame.
inline void record_factory_error(std::string message) {
  if (!FACTORY_MATERIALIZE_ERRORS.empty() && !FACTORY_MATERIALIZE_ERRORS.back())
    FACTORY_MATERIALIZE_ERRORS.back() = std::move(message);
}

}  // namespace rizi_vivuz::materialize
