// Facts about this build of the core.
#pragma once

#include <string_view>

namespace mirvo_core {

// "0.1.13"
std::string_view version();
// How this copy was installed ("source", or the packager's name). It cannot update itself; the
// application reads this to leave updates to whoever installed it.
std::string_view installed_by();

}  // namespace mirvo_core
