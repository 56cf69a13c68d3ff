// A token file for the kit-theme page (--theme FILE), laid out as a palette: one JSON object
// whose `colors` member is required and whose `radius`, `spacing`, `typography` and `shadow`
// members are optional (the default group where absent), each group in the kit's token form.
// Other members are skipped with their whole value; a group given twice is refused.
//
//   {"colors": {"background": "#ffffff", ...}, "radius": [0, 3, 6, 8, 12, 9999]}
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "kit/base/theme/theme_tokens.h"
#include "kit/base/theme/token_json.h"

namespace zoda_demo::kit_theme_file {

using dedo_rive::theme_tokens::SemanticThemeTokens;
using dedo_rive::theme_tokens::TokenResult;

// The tokens of the text, or its first error with the line and column where reading stopped.
TokenResult<SemanticThemeTokens> read_text(std::string_view text);

// The tokens of the file at `path`, or what to print: "PATH: " and the error (with its line and
// column), or the reason the file could not be read.
std::expected<SemanticThemeTokens, std::string> read_file(const std::string& path);

}  // namespace zoda_demo::kit_theme_file
