/*
 * Cold paths of the callback arena: exhausted counters end in zoda::fatal, while a push outside a
 * build only logs, and its caller gets INERT_CALLBACK_ID.
 */
#include "kit/shell/runtime/callback_arena.h"

#include "support/log.h"
#include "zoda/base/error.h"

namespace rizi_vivuz::runtime::detail {

void callback_ids_exhausted() { zoda::fatal("a shell runtime exhausted its callback ids"); }

void callback_generations_exhausted() { zoda::fatal("a shell runtime exhausted its callback generations"); }

void log_push_outside_build() {
  MIRVO_ERROR("rizi_vivuz::runtime", "a callback was registered outside a snapshot build");
}

}  // namespace rizi_vivuz::runtime::detail
