/*
 * Reduces a line to its unmatched braces, which FoldBuilder then pairs across lines with a stack.
 */
#include "kit/shell/syntax/braces.h"

namespace rizi_vivuz::syntax {

LineBraces scan_braces(std::string_view line) {
  LineBraces b;
  bool in_string = false;
  bool escaped = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '/' && !in_string && i + 1 < line.size() && line[i + 1] == '/') break;
    if (c == '"' && !escaped) in_string = !in_string;
    else if (c == '{' && !in_string) ++b.opens;
    else if (c == '}' && !in_string) {
      // A closing brace first cancels an opening one on this line: "} else {" gives one of each,
      // "{ }" none.
      if (b.opens > 0) --b.opens;
      else ++b.closes;
    }
    // After an escaped backslash this is false again, so the quote in \\" ends the string.
    escaped = in_string && !escaped && c == '\\';
  }
  return b;
}

// Expects rows in ascending order. Closing goes before opening: with row 2 open, "} else {" on row
// 5 emits 2 to 5, then leaves 5 open. Surplus closing braces are dropped.
void FoldBuilder::line(size_t row, LineBraces braces, std::vector<dedo_rive::input::FoldRange>& out) {
  for (uint32_t i = 0; i < braces.closes && !open_.empty(); ++i) {
    const size_t from = open_.back();
    open_.pop_back();
    if (from < row) out.emplace_back(from, row);
  }
  open_.insert(open_.end(), braces.opens, row);
}

}  // namespace rizi_vivuz::syntax
