// Paths in the home folder for the configuration files.
#pragma once

#include <string>
#include <string_view>

namespace mirvo_app::settings {

// `relative` inside the home folder ("settings.json", "themes/x.json").
std::string home_path(std::string_view relative);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text);

}  // namespace mirvo_app::settings
