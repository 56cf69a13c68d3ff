// The theme as scripts read and replace it: the thread's cached theme (theme_tokens) as JSON text,
// under the cache's revision, and `set_theme`, which replaces the application's theme whole after
// every check passed, or throws the first refusal and changes nothing. The view host publishes
// the theme it draws with; the prelude caches the parsed object by revision.
#pragma once

#include <quickjs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/shell/engine/quickjs/engine_error.h"

namespace dedo_rive::theme {
struct Theme;
}

namespace rizi_vivuz::engine::quickjs::theme_api {

struct Snapshot {
  uint64_t revision = 0;
  std::string json;  // snapshot_json of the cached theme
};

// This thread's snapshot; the kit's default theme until something is published.
const Snapshot& current();
// Refreshes the thread's theme cache with `theme`; the revision moves when the theme differs.
void publish(const dedo_rive::theme::Theme& theme);
// The snapshot text of a theme: its 18 colours (at the top and under "colors"), spacing, radius,
// typography, "appearance" and "is_dark", compact; colours as "#rrggbb".
std::string snapshot_json(const dedo_rive::theme::Theme& theme);

// Reads `text` as the JSON of a script's theme (its appearance and tokens, or a theme as the
// snapshot reads, its token groups beside its appearance) and, when every check passes, writes its
// appearance and tokens into `theme`; otherwise the refusal's text, and `theme` is untouched.
std::optional<std::string> replace_theme(std::string_view text, dedo_rive::theme::Theme& theme);

// Puts `__theme_revision` and `__theme_snapshot` on the global object and `set_theme` on the
// prelude's host object `__zoda`, which the shell's modules export from.
EngineResult<void> install(JSContext* ctx);

}  // namespace rizi_vivuz::engine::quickjs::theme_api
