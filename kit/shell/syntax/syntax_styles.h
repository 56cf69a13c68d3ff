// The code editor's colours for highlight names: a built-in palette by a name's first segment
// ("string.escape" takes the colour of "string"), which a script's overrides replace. With any
// override given, a name takes the override under its whole name, else under its first segment,
// else the built-in colour. "variable", "punctuation" and unknown names have no built-in colour.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/base/input/editor/highlighter.h"
#include "zoda/base/color.h"

namespace rizi_vivuz::syntax {

class SyntaxStyles final : public dedo_rive::input::HighlightStyleResolver {
 public:
  SyntaxStyles() = default;
  // Highlight name and colour; a name given twice keeps the last colour.
  explicit SyntaxStyles(std::vector<std::pair<std::string, zoda::Hsla>> overrides);

  // A style with only its colour set, or none.
  std::optional<zoda::style::HighlightStyle> style(std::string_view name) const override;

  // The built-in colour of the name's first segment, or none.
  static std::optional<zoda::Hsla> built_in(std::string_view name);

 private:
  std::optional<zoda::Hsla> override_for(std::string_view name) const;
  std::vector<std::pair<std::string, zoda::Hsla>> overrides_;
};

}  // namespace rizi_vivuz::syntax
