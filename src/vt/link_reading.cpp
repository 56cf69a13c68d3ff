// Reading the screen for links: rows of cells with their hyperlinks, the logical line around the
// pointer across soft wraps, the continuation of a path across hard breaks, and the cells a
// found link covers.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <set>

#include "src/vt/vt.h"
#include "support/text.h"

namespace mirvo_app::vt {

namespace {

// How far link finding reads: rows of one logical line each way, rows of a continuation each
// way, code points of one cell.
constexpr int reading_line_rows = 32;
constexpr int reading_extra_rows = 4;
constexpr size_t reading_cell_codepoints = 16;
// Starting size of the buffer for a hyperlink's URI; link_row enlarges it when a longer one turns
// up.
constexpr size_t reading_uri_start = 512;

// Empty text counts as white space, which lets link_at accept a word that touches the very start
// or end of the line. Malformed UTF-8 does not count.
bool reading_is_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t i = 0, n = int32_t(text.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

// The text of spot `i` of `spots` within `text`.
std::string_view reading_spot_text(std::string_view text, const std::vector<Spot>& spots, size_t i) {
  size_t end = i + 1 < spots.size() ? spots[i + 1].offset : text.size();
  return text.substr(spots[i].offset, end - spots[i].offset);
}

// Gives nullopt both when the lookup fails and when it succeeds without a node, so a returned
// reference can be read without another check.
std::optional<dededoz_grid_ref> reading_ref(dededoz_terminal terminal, uint32_t tag, uint16_t x, uint32_t y) {
  dededoz_point point{};
  point.tag = tag;
  point.x = x;
  point.y = y;
  dededoz_grid_ref ref{};
  ref.size = sizeof ref;
  if (dededoz_terminal_grid_ref(terminal, &point, &ref) != DEDEDOZ_OK || !ref.node) return std::nullopt;
  return ref;
}

// nullopt means the row does not exist, false that it ends in a hard break or its flag cannot be
// read. The walks in link_at stop on either.
std::optional<bool> reading_row_wrapped(dededoz_terminal terminal, uint32_t row) {
  auto ref = reading_ref(terminal, DEDEDOZ_POINT_TAG_SCREEN, 0, row);
  if (!ref) return std::nullopt;
  uint64_t raw = 0;
  bool wrapped = false;
  if (dededoz_grid_ref_row(&*ref, &raw) != DEDEDOZ_OK || dededoz_row_get(raw, DEDEDOZ_ROW_DATA_WRAP, &wrapped) != DEDEDOZ_OK)
    return false;
  return wrapped;
}

void reading_append_codepoint(std::string& out, uint32_t c) {
  uint8_t buffer[4];
  int32_t length = 0;
  UBool error = false;
  U8_APPEND(buffer, length, 4, UChar32(c), error);
  // Values that are not valid code points, such as the surrogate 0xD800, become U+FFFD, so the row
  // text stays valid UTF-8.
  if (error) {
    out.append("\xEF\xBF\xBD");
    return;
  }
  out.append(reinterpret_cast<const char*>(buffer), size_t(length));
}

// Spots of `spots` whose offsets lie in [start, end), as runs per viewport row.
std::vector<LinkSpanCells> reading_spans(const std::vector<Spot>& spots, size_t start, size_t end, uint32_t top,
                                         uint16_t rows) {
  std::vector<LinkSpanCells> spans;
  for (const Spot& spot : spots) {
    if (spot.offset < start || spot.offset >= end) continue;
    // The sum is made in 64 bits so it cannot wrap. Parts of a link scrolled out of view are left
    // out, and the link keeps only its visible cells.
    if (spot.row < top || spot.row >= uint64_t(top) + rows) continue;
    uint16_t row = uint16_t(spot.row - top);
    // Columns are inclusive: a wide character at column 10 ends at 11.
    uint16_t last = uint16_t(std::min<uint32_t>(uint32_t(spot.col) + spot.width - 1, 65535));
    // Extending the last run relies on the spots being in row and column order, as link_row and
    // link_text produce them.
    if (!spans.empty() && spans.back().row == row)
      spans.back().last = last;
    else
      spans.push_back({row, spot.col, last});
  }
  return spans;
}

// Either half of a wide character finds its spot: column 10 with width 2 answers for 10 and 11.
// There is no result for a cell that link_text trimmed away.
std::optional<size_t> reading_spot_under(const JoinedText& joined, uint32_t row, uint16_t col) {
  for (size_t i = 0; i < joined.spots.size(); ++i) {
    const Spot& s = joined.spots[i];
    if (s.row == row && col >= s.col && uint32_t(col) < uint32_t(s.col) + s.width) return i;
  }
  return std::nullopt;
}

}  // namespace

bool LinkRow::full(uint16_t cols) const {
  if (wrapped) return true;
  for (size_t i = spots.size(); i-- > 0;) {
    if (reading_spot_text(text, spots, i) == " ") continue;
    // In 80 columns, a last character at column 75 gives 75 + 1 + 4 = 80 and counts as full; at
    // column 74 the sum is 79 and it does not. A row of blanks only is never full unless it is
    // wrapped.
    return uint32_t(spots[i].col) + spots[i].width + 4 >= cols;
  }
  return false;
}

JoinedText link_text(const std::vector<LinkRow>& rows) {
  JoinedText joined;
  for (size_t r = 0; r < rows.size(); ++r) {
    const LinkRow& row = rows[r];
    size_t first = 0, end = row.spots.size();
    // Blanks at the end of a soft-wrapped row are kept, since they separate words of the same
    // line, and so are those of the very last row.
    if (!row.wrapped && r + 1 != rows.size())
      while (end > first && reading_spot_text(row.text, row.spots, end - 1) == " ") --end;
    if (r > 0 && !rows[r - 1].wrapped)
      while (first < end && reading_spot_text(row.text, row.spots, first) == " ") ++first;
    if (first >= end) continue;
    size_t from = row.spots[first].offset;
    size_t to = end < row.spots.size() ? row.spots[end].offset : row.text.size();
    size_t shift = joined.text.size();
    joined.text.append(row.text, from, to - from);
    for (size_t i = first; i < end; ++i) {
      Spot spot = row.spots[i];
      // Moves the offset from the row's text to the joined one. Joining "src/ma" and "  in.cpp"
      // across a hard break skips two blanks, so "i" goes from offset 2 to 2 - 2 + 6 = 6 in
      // "src/main.cpp".
      spot.offset = spot.offset - from + shift;
      joined.spots.push_back(std::move(spot));
    }
  }
  return joined;
}

// In "see a/b.c now", offset 6 gives {4, 9}, the bytes of "a/b.c". An offset at or past the end
// gives an empty range at the end.
std::pair<size_t, size_t> word_range(std::string_view text, size_t offset) {
  if (offset >= text.size()) return {text.size(), text.size()};
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = int32_t(text.size());
  int32_t at = int32_t(offset);
  // An offset inside a multi-byte character is first moved back to its start, so the range does
  // not cut a character.
  U8_SET_CP_START(s, 0, at);
  int32_t next = at;
  UChar32 c;
  U8_NEXT(s, next, n, c);
  if (c >= 0 && u_isUWhiteSpace(c)) return {offset, offset};
  int32_t begin = at;
  while (begin > 0) {
    int32_t before = begin;
    U8_PREV(s, 0, before, c);
    // The step is kept only if the character passed was not white space. Malformed bytes read as
    // negative and count as part of the word.
    if (c >= 0 && u_isUWhiteSpace(c)) break;
    begin = before;
  }
  int32_t end = next;
  while (end < n) {
    int32_t after = end;
    U8_NEXT(s, after, n, c);
    if (c >= 0 && u_isUWhiteSpace(c)) break;
    end = after;
  }
  return {size_t(begin), size_t(end)};
}

// Reads one screen row into text plus one spot per non-spacer cell; nullopt means the row does not
// exist. A cell that cannot be read ends the row early, and what was read so far is returned.
std::optional<LinkRow> Vt::link_row(uint32_t row) const {
  auto start = reading_ref(terminal, DEDEDOZ_POINT_TAG_SCREEN, 0, row);
  if (!start) return std::nullopt;
  LinkRow out;
  uint64_t raw_row = 0;
  if (dededoz_grid_ref_row(&*start, &raw_row) == DEDEDOZ_OK) {
    bool wrapped = false;
    if (dededoz_row_get(raw_row, DEDEDOZ_ROW_DATA_WRAP, &wrapped) == DEDEDOZ_OK) out.wrapped = wrapped;
  }
  std::vector<uint32_t> codepoints(reading_cell_codepoints);
  std::vector<uint8_t> uri(reading_uri_start);
  for (uint16_t col = 0; col < cols; ++col) {
    // Cells of one row share the page and row of the row's first cell.
    dededoz_grid_ref ref = *start;
    ref.x = col;
    uint64_t raw_cell = 0;
    if (dededoz_grid_ref_cell(&ref, &raw_cell) != DEDEDOZ_OK) break;
    uint32_t wide = 0;
    (void)dededoz_cell_get(raw_cell, DEDEDOZ_CELL_DATA_WIDE, &wide);
    // Spacers get no spot, so a spot's index is not its column; the width recorded for the wide
    // character covers the gap.
    if (wide == 2 || wide == 3) continue;  // spacers
    Spot spot;
    spot.offset = out.text.size();
    spot.row = row;
    spot.col = col;
    spot.width = wide == 1 ? 2 : 1;
    size_t count = 0;
    dededoz_result read = dededoz_grid_ref_graphemes(&ref, codepoints.data(), codepoints.size(), &count);
    if (read == DEDEDOZ_OUT_OF_SPACE && count > codepoints.size()) {
      // The first read had too little room, so the cell is read again at full length and cut: of
      // 20 code points, the first 16 are kept. The copy is in bounds because this branch is
      // entered only when count exceeds 16.
      std::vector<uint32_t> all(count);
      if (dededoz_grid_ref_graphemes(&ref, all.data(), all.size(), &count) == DEDEDOZ_OK) {
        std::copy_n(all.begin(), reading_cell_codepoints, codepoints.begin());
        count = reading_cell_codepoints;
        read = DEDEDOZ_OK;
      }
    }
    if (read == DEDEDOZ_OK)
      for (size_t i = 0; i < std::min(count, reading_cell_codepoints); ++i)
        if (codepoints[i] != 0) reading_append_codepoint(out.text, codepoints[i]);
    // A blank or unreadable cell still adds one byte, so each spot owns some text and offsets
    // strictly increase. The trimming in link_text and LinkRow::full look for exactly this space.
    if (out.text.size() == spot.offset) out.text.push_back(' ');
    bool has_link = false;
    if (dededoz_cell_get(raw_cell, DEDEDOZ_CELL_DATA_HAS_HYPERLINK, &has_link) == DEDEDOZ_OK && has_link) {
      size_t length = 0;
      dededoz_result got = dededoz_grid_ref_hyperlink_uri(&ref, uri.data(), uri.size(), &length);
      if (got == DEDEDOZ_OUT_OF_SPACE && length > uri.size()) {
        // The larger buffer is kept for the rest of the row, so neighbouring cells with the same
        // long URI are read in one go.
        uri.resize(length);
        got = dededoz_grid_ref_hyperlink_uri(&ref, uri.data(), uri.size(), &length);
      }
      if (got == DEDEDOZ_OK && length > 0 && length <= uri.size())
        spot.uri = support::text::from_utf8_lossy(std::string_view(reinterpret_cast<const char*>(uri.data()), length));
    }
    out.spots.push_back(std::move(spot));
  }
  return out;
}

// Tries three sources in order: the cell's own hyperlink, a link recognised in the text, then a
// terminal address. `target` is written only for the last two, right before their hit is returned;
// a hyperlink hit carries its URI in `text` instead.
std::optional<LinkHit> Vt::link_in(const JoinedText& joined, size_t index, uint32_t top, const LinkPane& pane,
                                   std::optional<links::LinkTarget>& target, bool files_only) const {
  if (index >= joined.spots.size()) return std::nullopt;
  const Spot& spot = joined.spots[index];
  if (spot.uri) {
    // The hit spreads to neighbouring spots with an equal URI, across row ends too, so the whole
    // hyperlink is covered whatever its visible text.
    size_t first = index, last = index;
    while (first > 0 && joined.spots[first - 1].uri == spot.uri) --first;
    while (last + 1 < joined.spots.size() && joined.spots[last + 1].uri == spot.uri) ++last;
    size_t end = last + 1 < joined.spots.size() ? joined.spots[last + 1].offset : joined.text.size();
    return LinkHit{*spot.uri, reading_spans(joined.spots, joined.spots[first].offset, end, top, rows)};
  }
  // A lasting empty value, so that the reference below binds to an existing object whether or not
  // the pane has a folder.
  static const std::optional<std::string> no_folder;
  const std::optional<std::string>& folder = pane.folder ? *pane.folder : no_folder;
  if (auto match = links::find(joined.text, spot.offset)) {
    std::string_view text = std::string_view(joined.text).substr(match->first, match->second - match->first);
    // A match that does not resolve is not final: unless only files are wanted, the word is still
    // tried as a terminal address.
    if (auto resolved = links::resolve(text, folder)) {
      // When rows are joined across hard breaks, a URL is refused, so text from the next line is
      // not glued onto a web address.
      if (files_only && std::holds_alternative<links::Url>(*resolved)) return std::nullopt;
      target = std::move(*resolved);
      return LinkHit{std::string(text), reading_spans(joined.spots, match->first, match->second, top, rows)};
    }
  }
  if (files_only) return std::nullopt;
  auto range = links::word(joined.text, spot.offset);
  if (!range) return std::nullopt;
  std::string_view word = std::string_view(joined.text).substr(range->first, range->second - range->first);
  auto address = links::terminal_address(word, pane.address, pane.terminals);
  if (!address) return std::nullopt;
  target = links::Terminal{std::move(*address)};
  return LinkHit{std::string(word), reading_spans(joined.spots, range->first, range->second, top, rows)};
}

// Finds the link under a viewport cell in two stages. It first reads the pointer's logical line
// across soft wraps and asks link_in, then tries adding rows across hard breaks to see whether a
// longer file path appears.
std::optional<LinkHit> Vt::link_at(uint16_t col, uint16_t row, const LinkPane& pane,
                                   std::optional<links::LinkTarget>& target) {
  if (col >= cols || row >= rows) return std::nullopt;
  auto view_top = reading_ref(terminal, DEDEDOZ_POINT_TAG_VIEWPORT, 0, 0);
  if (!view_top) return std::nullopt;
  dededoz_point_coordinate top_point{};
  if (dededoz_terminal_point_from_grid_ref(terminal, &*view_top, DEDEDOZ_POINT_TAG_SCREEN, &top_point) != DEDEDOZ_OK)
    return std::nullopt;
  const uint32_t top = top_point.y;
  // Rows are counted from the top of the scrollback from here on: with the viewport starting at
  // row 1000, viewport row 5 is 1005. link_in takes `top` to convert back.
  const uint32_t pointer_row = top + row;

  uint32_t first = pointer_row;
  // A row belongs to the line if the one above it is wrapped. With at most 32 steps each way, the
  // line has no more than 65 rows, which bounds the work on endless output.
  for (int examined = 0; examined < reading_line_rows && first > 0; ++examined) {
    auto above = reading_row_wrapped(terminal, first - 1);
    if (!above || !*above) break;
    --first;
  }
  uint32_t last = pointer_row;
  for (int step = 0; step < reading_line_rows; ++step) {
    auto here = reading_row_wrapped(terminal, last);
    if (!here || !*here || !reading_ref(terminal, DEDEDOZ_POINT_TAG_SCREEN, 0, last + 1)) break;
    ++last;
  }
  std::vector<LinkRow> line;
  for (uint32_t r = first; r <= last; ++r) {
    auto read = link_row(r);
    if (!read) break;
    line.push_back(std::move(*read));
  }
  JoinedText joined = link_text(line);
  auto index = reading_spot_under(joined, pointer_row, col);
  if (!index) return std::nullopt;
  std::optional<LinkHit> best = link_in(joined, *index, top, pane, target, false);
  // An explicit hyperlink already says where it leads, so no joining is tried.
  if (joined.spots[*index].uri) return best;

  // A path a program continued on the next line without a soft wrap: try joining the rows
  // around the logical line, and keep the longest file found.
  auto [word_start, word_end] = word_range(joined.text, joined.spots[*index].offset);
  std::vector<LinkRow> before, after;
  // Rows above matter only if nothing but white space precedes the word, and each must be full, as
  // a path cut by the right edge would leave it. They are stored nearest first.
  if (reading_is_space(std::string_view(joined.text).substr(0, word_start))) {
    for (uint32_t r = first; r > 0 && before.size() < size_t(reading_extra_rows); --r) {
      auto read = link_row(r - 1);
      if (!read || !read->full(cols)) break;
      before.push_back(std::move(*read));
    }
  }
  if (!line.empty() && reading_is_space(std::string_view(joined.text).substr(word_end)) && line.back().full(cols)) {
    for (uint32_t r = last + 1; after.size() < size_t(reading_extra_rows); ++r) {
      auto read = link_row(r);
      if (!read) break;
      bool full = read->full(cols);
      // A row that is not full is still taken, since the path may end there, but it is the last
      // one.
      after.push_back(std::move(*read));
      if (!full) break;
    }
  }
  // Starts with the word already examined above, so a join that does not lengthen it is not looked
  // up again.
  std::set<std::string, std::less<>> tried{joined.text.substr(word_start, word_end - word_start)};
  const size_t b = before.size(), a = after.size();
  for (size_t t = 1; t <= b + a; ++t) {
    // t is the number of added rows and i how many of them come from above; the lower bound keeps
    // t - i within `after`. With one row above and two below, the pairs (above, below) are (0,1),
    // (1,0), (0,2), (1,1), (1,2).
    for (size_t i = t > a ? t - a : 0; i <= std::min(b, t); ++i) {
      std::vector<LinkRow> rows_joined;
      rows_joined.reserve(i + line.size() + (t - i));
      // Walks `before` backwards to put the rows into screen order.
      for (size_t k = i; k-- > 0;) rows_joined.push_back(before[k]);
      rows_joined.insert(rows_joined.end(), line.begin(), line.end());
      rows_joined.insert(rows_joined.end(), after.begin(), after.begin() + long(t - i));
      JoinedText candidate = link_text(rows_joined);
      auto at = reading_spot_under(candidate, pointer_row, col);
      if (!at) continue;
      auto [ws, we] = word_range(candidate.text, candidate.spots[*at].offset);
      std::string word = candidate.text.substr(ws, we - ws);
      if (!tried.insert(std::move(word)).second) continue;
      // Kept apart from `target`, so a candidate that loses does not overwrite the target of the
      // best hit.
      std::optional<links::LinkTarget> found;
      auto hit = link_in(candidate, *at, top, pane, found, true);
      // Only a strictly longer text wins, so among equally long ones the join with fewer added
      // rows stays. The hit and its target are replaced together.
      if (hit && hit->text.size() > (best ? best->text.size() : 0)) {
        best = std::move(hit);
        target = std::move(found);
      }
    }
  }
  return best;
}

}  // namespace mirvo_app::vt
