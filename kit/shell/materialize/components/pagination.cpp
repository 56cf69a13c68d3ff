/*
 * Builds a labelled landmark around the page buttons a script supplies, after warning about the
 * settings it cannot apply. The base style and the children are handed over in the final `finish`
 * call.
 */
#include "kit/shell/materialize/components/pagination.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "kit/base/display/pagination.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"

namespace rizi_vivuz::materialize::components::pagination {

namespace {
constexpr std::string_view PAGINATION_TARGET = "rizi_vivuz::materialize::components::pagination";
// Names what `pagination` applies itself, so that the accessibility check does not report it as
// ignored.
constexpr std::array<std::string_view, 1> HONOURED = {"accessibility_label"};
}  // namespace

zoda::AnyElement pagination(NodeParts& parts) {
  const Resolved& r = parts.resolved;
  warn_unhonoured_a11y(r.behavior, "Pagination", HONOURED);
  if (r.states.any())
    warn(PAGINATION_TARGET, "state styles on a Pagination are ignored; put them on the page buttons inside it, which "
                            "are the interactive elements");
  // A payload that is not a string gives a null pointer here and an empty id below.
  const std::string* id = parts.component.string_payload();
  // The landmark carries no page numbers of the script's: those are its buttons'.
  dedo_rive::Pagination landmark(zoda::SharedString(id ? std::string_view(*id) : std::string_view()),
                                 dedo_rive::display::PaginationState(1, 1));
  // The setter changes `landmark` in place; its result is dropped and `landmark` itself is moved
  // on below.
  if (r.behavior.accessibility_label) (void)std::move(landmark).accessibility_label(*r.behavior.accessibility_label);
  return finish(std::move(landmark), r.base, std::move(parts.children));
}

}  // namespace rizi_vivuz::materialize::components::pagination
