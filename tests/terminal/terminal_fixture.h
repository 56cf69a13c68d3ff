#pragma once
// Helpers shared by the screen and terminal tests: making terminals, feeding text, reading
// rows back, and the integrity check including the cursor's own references (screen_check.h).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/page/page_integrity.h"
#include "terminal/screen/terminal.h"
#include "tests/terminal/page_fixture.h"
#include "tests/terminal/screen_check.h"

namespace terminal_test {

using terminal::Screen;
using terminal::Terminal;
using terminal::modes::Mode;

inline std::unique_ptr<Terminal> make_terminal(uint16_t cols, uint16_t rows, Terminal::Options options = {}) {
  options.cols = cols;
  options.rows = rows;
  auto t = Terminal::init(options);
  EXPECT_TRUE(t.has_value());
  return t ? std::move(*t) : nullptr;
}

// Prints UTF-8 text one code point at a time (or as one slice); CR and LF move the cursor.
inline void put(Terminal& t, std::string_view text, bool slice = false) {
  std::u32string cps = utf32(text);
  if (slice) {
    std::vector<uint32_t> v(cps.begin(), cps.end());
    ASSERT_TRUE(t.print_slice(v).has_value());
    return;
  }
  for (char32_t cp : cps) {
    if (cp == U'\r') {
      t.carriage_return();
    } else if (cp == U'\n') {
      ASSERT_TRUE(t.index().has_value());
    } else {
      ASSERT_TRUE(t.print(cp).has_value());
    }
  }
}

// Text of an active row: empty cells as spaces, spacer cells skipped, trailing spaces
// dropped; code points above ASCII as UTF-8.
inline std::string active_row(const Terminal& t, uint32_t y) {
  auto pin = t.screen().pages.pin(terminal::point::Point::active(0, y));
  std::string out;
  for (const Cell& c : pin->page().row_cells(pin->row())) {
    using terminal::page::Wide;
    if (c.wide() == Wide::spacer_tail || c.wide() == Wide::spacer_head) continue;
    append_utf8(out, c.has_text() ? c.codepoint() : U' ');
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The columns that hold a tab stop.
inline std::vector<uint16_t> tab_stop_columns(const Terminal& t) {
  std::vector<uint16_t> out;
  for (uint16_t x = 0; x < t.cols; ++x) {
    if (t.tab_stops.get(x)) out.push_back(x);
  }
  return out;
}

inline Pin active_pin(const Terminal& t, uint16_t x, uint32_t y) {
  return *t.screen().pages.pin(terminal::point::Point::active(x, y));
}

inline const Cell& active_cell(const Terminal& t, uint16_t x, uint32_t y) { return active_pin(t, x, y).cell(); }
inline const Row& active_row_record(const Terminal& t, uint32_t y) { return active_pin(t, 0, y).row(); }

}  // namespace terminal_test

#define EXPECT_SCREEN_OK(screen_expr)                                        \
  do {                                                                       \
    std::string screen_problem_ = terminal_test::screen_problem(screen_expr); \
    ASSERT_TRUE(screen_problem_.empty()) << screen_problem_;                 \
  } while (0)
