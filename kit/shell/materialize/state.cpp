/*
 * Looks up the focus handle number a script gave an element, in the runtime's entity store and on
 * behalf of the drawing's asker.
 */
#include "kit/shell/materialize/state.h"

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/report.h"

namespace rizi_vivuz::materialize {

std::optional<zoda::FocusHandle> resolve_focus(const Drawing& drawing, std::optional<uint64_t> handle,
                                               std::string_view component, std::string_view operation) {
  // No number given is an ordinary case and stays silent; only a number that fails the lookup is
  // logged.
  if (!handle) return std::nullopt;
  std::optional<zoda::FocusHandle> found = drawing.runtime->entity_store().focus(*handle, drawing.asker);
  if (!found)
    error(TARGET, "the focus handle {} given to `{}` on a {} has been released; the element keeps its own focus instead",
          *handle, operation, component);
  return found;
}

}  // namespace rizi_vivuz::materialize
