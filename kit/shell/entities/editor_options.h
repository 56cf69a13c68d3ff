// The options object of a script's code editor, read from its JSON text. Every key is optional;
// an unknown or repeated key, or a value of the wrong type, is the reader's error.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/json.h"

namespace rizi_vivuz::entities {

// The options of a code editor, read from JSON.
struct EditorOptions {
  std::string language;
  std::string value;
  bool line_numbers = true;
  bool folding = true;
  bool readonly = false;
  bool soft_wrap = false;
  std::vector<std::pair<std::string, std::string>> syntax;  // role to hex colour
  std::optional<std::string> font_family;
  std::optional<float> font_size;
};
// The options, or the reader's error (unknown field, duplicate field, wrong type).
std::expected<EditorOptions, support::json::ParseError> read_editor_options(std::string_view json);

}  // namespace rizi_vivuz::entities
