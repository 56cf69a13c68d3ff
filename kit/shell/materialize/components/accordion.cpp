#include "kit/shell/materialize/components/accordion.h"

#include <string>

#include "kit/base/display/accordion.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::materialize::components::accordion {

namespace {
constexpr std::string_view ACCORDION_TARGET = "rizi_vivuz::materialize::components::accordion";
}  // namespace

zoda::AnyElement accordion(NodeParts& parts) {
  warn_unhonoured_a11y(parts.resolved.behavior, "Accordion", {});
  const std::string* id = parts.component.string_payload();
  dedo_rive::display::Accordion group(zoda::SharedString(id ? std::string_view(*id) : std::string_view()));
  return finish(std::move(group), parts.resolved.base, std::move(parts.children));
}

zoda::AnyElement orphan(std::string_view part, std::string_view belongs_in) {
  warn(ACCORDION_TARGET, "{} belongs in {}. Used as an ordinary child it draws nothing", part, belongs_in);
  return zoda::element::into_any_element(zoda::div());
}

}  // namespace rizi_vivuz::materialize::components::accordion
