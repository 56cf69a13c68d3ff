// Accessibility roles by the names scripts give them: the framework's role names in snake_case
// (`TextRun` is text_run). The generic container is not nameable: the framework leaves it out of
// the accessibility tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zoda/accessibility/node.h"

namespace rizi_vivuz::a11y {

// Every nameable role's script name, in the framework's enumeration order.
std::vector<std::string> role_names();
// The role whose script name this is; none for anything else, capitals included.
std::optional<zoda::accessibility::Role> role_from_name(std::string_view name);
// "_" before every ASCII capital but a leading one, and the capital lower-cased.
std::string snake_case(std::string_view camel_case);

}  // namespace rizi_vivuz::a11y
