// The 59 styles that take one script value, in the fixed order the prelude numbers them, and the
// readings of script values as lengths, font weights and line heights. Failures are texts the
// recording step throws and the materializer logs.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "kit/shell/value.h"
#include "zoda/base/geometry.h"

namespace zoda::style {
struct StyleRefinement;
}

namespace rizi_vivuz::style {

inline constexpr size_t PARAM_STYLE_COUNT = 59;

enum class ArgumentForm : uint8_t { Length, Definite, Absolute, Number, Colour, Text, Weight, LineHeight };

// What a parameter style's value became before it is written.
using ParamValue = std::variant<zoda::Length, zoda::DefiniteLength, zoda::AbsoluteLength, float, zoda::Hsla, std::string>;

struct ParamStyleEntry {
  std::string_view name;
  ArgumentForm form;
  void (*write)(zoda::style::StyleRefinement&, const ParamValue&);
  std::string_view documentation;
};

std::span<const ParamStyleEntry> param_styles();
// Exact, case-sensitive; null for anything else.
const ParamStyleEntry* find_param_style(std::string_view name);

struct ParsedLength {
  enum class Kind : uint8_t { Pixels, Rems, Fraction, Auto };
  Kind kind = Kind::Auto;
  float value = 0;  // pixels already scaled; a fraction of 1 is the whole parent
  friend bool operator==(const ParsedLength&, const ParsedLength&) = default;
};

std::expected<ParsedLength, std::string> parse_length(const value::Bridged& value, std::string_view style);
std::expected<zoda::Length, std::string> length(const value::Bridged& value, std::string_view style);
std::expected<zoda::DefiniteLength, std::string> definite_length(const value::Bridged& value, std::string_view style);
std::expected<zoda::AbsoluteLength, std::string> absolute_length(const value::Bridged& value, std::string_view style);
std::expected<float, std::string> font_weight(float weight, std::string_view style);
std::expected<zoda::DefiniteLength, std::string> line_height(const value::Bridged& value, std::string_view style);

// Writes the style's first value into `refinement` and returns it, or the message.
std::expected<zoda::style::StyleRefinement, std::string> apply_param(std::string_view name,
                                                                     std::span<const value::Bridged> values,
                                                                     zoda::style::StyleRefinement refinement);
// The same in place: on a failure `refinement` is left as it was.
std::expected<void, std::string> apply_param_to(std::string_view name, std::span<const value::Bridged> values,
                                                zoda::style::StyleRefinement& refinement);

}  // namespace rizi_vivuz::style
