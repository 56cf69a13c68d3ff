// The prelude every context of a shell runtime evaluates once: the script-facing element
// interface over the natives. Its text is compiled into the library from kit/shell/prelude/.
#pragma once

#include <string_view>

namespace rizi_vivuz::engine::quickjs {

// The whole prelude, one strict global script.
std::string_view prelude_source();

}  // namespace rizi_vivuz::engine::quickjs
