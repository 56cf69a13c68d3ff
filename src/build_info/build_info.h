// Facts about this build of the application.
#pragma once

#include <string_view>

namespace mirvo_app::build_info {

// "0.1.13"
std::string_view version();
// The platform and processor this build runs on, as reports name them: "linux", "x86_64".
std::string_view os();
std::string_view arch();

}  // namespace mirvo_app::build_info
