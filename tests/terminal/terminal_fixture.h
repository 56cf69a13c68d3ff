#pragma once
// Helpers shared by the screen and terminal tests: making terminals, feeding text, reading
// rows back, and the integrity check including the cursor's own references.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/page_integrity.h"
#include "terminal/terminal.h"
#include "tests/terminal/page_fixture.h"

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
    char32_t cp = c.has_text() ? c.codepoint() : U' ';
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
      out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
              static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

inline Pin active_pin(const Terminal& t, uint16_t x, uint32_t y) {
  return *t.screen().pages.pin(terminal::point::Point::active(x, y));
}

inline const Cell& active_cell(const Terminal& t, uint16_t x, uint32_t y) { return active_pin(t, x, y).cell(); }
inline const Row& active_row_record(const Terminal& t, uint32_t y) { return active_pin(t, 0, y).row(); }

// The page list's integrity with the cursor's references, and the cursor's invariants.
inline std::string screen_problem(const Screen& s) {
  std::vector<uint16_t> styles, links;
  if (s.cursor.style_id) styles.push_back(s.cursor.style_id);
  if (s.cursor.link_id) links.push_back(s.cursor.link_id);
  terminal::integrity::NodeRefs held{s.cursor.pin->node, {styles, links}};
  if (auto ok = terminal::integrity::verify_page_list(s.pages, {&held, 1}); !ok) return ok.error();
  auto expected = s.pages.pin(terminal::point::Point::active(s.cursor.x, s.cursor.y));
  if (!expected || !(*expected == *s.cursor.pin)) return "cursor pin is not at the cursor's position";
  if (s.cursor.row_ref != &s.cursor.pin->row()) return "cursor row reference is stale";
  if (s.cursor.cell_ref != &s.cursor.pin->cell()) return "cursor cell reference is stale";
  if (s.cursor.link_id && !s.cursor.link) return "cursor hyperlink id without its copy";
  if (s.cursor.style_id && s.cursor.style.is_default()) return "default style with an id";
  return {};
}

}  // namespace terminal_test

#define EXPECT_SCREEN_OK(screen_expr)                                        \
  do {                                                                       \
    std::string screen_problem_ = terminal_test::screen_problem(screen_expr); \
    ASSERT_TRUE(screen_problem_.empty()) << screen_problem_;                 \
  } while (0)
