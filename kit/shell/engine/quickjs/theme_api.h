// The theme as scripts read it: the thread's cached theme (theme_tokens) as JSON text of its
// colours, spacing and radius, under the cache's revision. The view host publishes the theme it
// draws with; the prelude caches the parsed object by revision.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <string>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace dedo_rive::theme {
struct Theme;
}

namespace rizi_vivuz::engine::quickjs::theme_api {

struct Snapshot {
  uint64_t revision = 0;
  std::string json;  // {"colors": {...}, "spacing": {...}, "radius": {...}}
};

// This thread's snapshot; the kit's default theme until something is published.
const Snapshot& current();
// Refreshes the thread's theme cache with `theme`; the revision moves when the theme differs.
void publish(const dedo_rive::theme::Theme& theme);
// The JSON text of a theme's colours, spacing and radius.
std::string snapshot_json(const dedo_rive::theme::Theme& theme);

// Puts `__theme_revision` and `__theme_snapshot` on the global object.
EngineResult<void> install(JSContext* ctx);

}  // namespace rizi_vivuz::engine::quickjs::theme_api
