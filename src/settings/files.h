// Paths in the home folder and whole-file reads for the configuration files.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace mirvo_app::settings {

// `relative` inside the home folder ("settings.json", "themes/x.json").
std::string home_path(std::string_view relative);

// The whole file as UTF-8 text, or the reason it cannot be had: the operating system's
// description ("No such file or directory (os error 2)") or "stream did not contain valid UTF-8".
std::expected<std::string, std::string> read_text_file(const std::string& path);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text);

}  // namespace mirvo_app::settings
