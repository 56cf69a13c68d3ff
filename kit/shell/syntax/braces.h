// The code editor's fold ranges from braces, line by line: "{" and "}" outside double-quoted
// strings (a backslash escapes the next character inside one) and before a "//" comment. String
// state does not carry over to the next line; single quotes and block comments are not read.
// A pair on one line folds nothing; each pair across lines folds from the line of its "{" to the
// line of its "}".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kit/base/input/editor/fold_range.h"

namespace rizi_vivuz::syntax {

// What one line leaves to the lines around it: the braces it closes that earlier lines opened
// (all of them come first on the line), then those it leaves open.
struct LineBraces {
  uint32_t closes = 0;
  uint32_t opens = 0;
  friend bool operator==(const LineBraces&, const LineBraces&) = default;
};

// The line without its line break.
LineBraces scan_braces(std::string_view line);

// Fold ranges from the lines' braces, in the order their closing braces come.
class FoldBuilder {
 public:
  void line(size_t row, LineBraces braces, std::vector<dedo_rive::input::FoldRange>& out);

 private:
  std::vector<size_t> open_;  // the line of each brace still open, innermost last
};

}  // namespace rizi_vivuz::syntax
