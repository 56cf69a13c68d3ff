// Small text helpers shared by the configuration readers and their messages.
#pragma once

#include <string>
#include <string_view>

namespace mirvo_app::settings {

// A number in its shortest decimal form, without a fractional part when it is whole: 3, 0.5, 1.2.
std::string short_number(float value);

// The text without Unicode white space at either end.
std::string_view trim_blanks(std::string_view text);
// Whether any character of the text is Unicode white space.
bool has_white_space(std::string_view text);

// Full Unicode lower-casing of UTF-8 text ("ÜBERSCHRIFT" gives "überschrift", a final sigma
// its final form); program and font names are compared in this form. Bytes that are not UTF-8
// keep everything but their ASCII letters' case.
std::string lower(std::string_view text);

// The text without every leading '#'.
std::string_view strip_hashes(std::string_view text);

}  // namespace mirvo_app::settings
