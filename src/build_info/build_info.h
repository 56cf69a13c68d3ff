// Facts about this build of the application.
#pragma once

#include <string_view>

namespace mirvo_app::build_info {

// "0.1.13"
std::string_view version();
// The platform and processor this build runs on, as reports name them: "linux", "x86_64".
std::string_view os();
std::string_view arch();

// The services this build sends usage reports and feedback to, as the build names them
// ("http://127.0.0.1:9", nothing listening, unless a build says otherwise).
std::string_view report_service();
std::string_view feedback_service();

}  // namespace mirvo_app::build_info
