// Screen rows read for link finding: each cell's text with where it sits, rows joined into one
// text across soft wraps, and what a found link covers on the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/links/links.h"

namespace mirvo_app::vt {

// One cell of a read row. Spacer cells (right halves of wide characters) have none.
struct Spot {
  std::optional<std::string> uri;  // the cell's hyperlink; none when it has none or it is empty
  size_t offset = 0;               // of the cell's text in the row's (or joined) text
  uint32_t row = 0;                // screen row, counted from the oldest scrollback row
  uint16_t col = 0;
  uint8_t width = 1;  // 2 for a wide character
};

// One screen row: every non-spacer cell contributes its grapheme, or a space when it has none.
struct LinkRow {
  std::string text;
  std::vector<Spot> spots;
  bool wrapped = false;  // soft-wrapped: continues on the next row

  // Soft-wrapped, or its last non-blank cell ends within 4 columns of the right edge.
  bool full(uint16_t cols) const;
};

// Consecutive rows joined: spot offsets refer to `text`.
struct JoinedText {
  std::string text;
  std::vector<Spot> spots;
};

// One run of link cells on one viewport row, columns inclusive.
struct LinkSpanCells {
  uint16_t row = 0;
  uint16_t first = 0;
  uint16_t last = 0;
  friend constexpr bool operator==(const LinkSpanCells&, const LinkSpanCells&) = default;
};

struct LinkHit {
  std::string text;  // the matched text, the word, or the hyperlink's URI
  std::vector<LinkSpanCells> spans;  // top to bottom
};

// What link finding needs of the pane.
struct LinkPane {
  std::string_view address;
  const std::optional<std::string>* folder = nullptr;
  const support::json::Value* terminals = nullptr;
};

// Joins rows: blank cells at a hard line end and at the start of a row that follows one are
// left out.
JoinedText link_text(const std::vector<LinkRow>& rows);

// The white-space-delimited word around a byte offset; empty at the offset when the character
// there is white space.
std::pair<size_t, size_t> word_range(std::string_view text, size_t offset);

}  // namespace mirvo_app::vt
