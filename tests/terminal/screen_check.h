#pragma once
// Checks of a screen that need no test framework, so the fuzz targets share them: the page
// list's integrity with the cursor's own references, the cursor's invariants, and the text of
// a whole list as logical lines.
#include <string>
#include <vector>

#include "terminal/page/page_integrity.h"
#include "terminal/screen/screen.h"

namespace terminal_test {

// The page list's integrity with the cursor's references, and the cursor's invariants; empty
// when all is well.
inline std::string screen_problem(const terminal::Screen& s) {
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

inline void append_utf8(std::string& out, uint32_t cp) {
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

// Every row of the list joined across soft wraps into logical lines: text cells as UTF-8
// (with their grapheme's code points), empty cells as spaces, spacer cells skipped, trailing
// spaces of each line and trailing empty lines dropped. Rewrapping must not change it.
inline std::vector<std::string> logical_lines(const terminal::PageList& list) {
  using terminal::page::Wide;
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
    line.clear();
  };
  for (const terminal::PageList::Node* n = list.first; n; n = n->next) {
    const terminal::page::Page& p = n->page;
    for (uint16_t y = 0; y < p.size.rows; ++y) {
      const terminal::page::Row& row = p.get_row(y);
      for (const terminal::page::Cell& c : p.row_cells(row)) {
        if (c.wide() == Wide::spacer_head || c.wide() == Wide::spacer_tail) continue;
        if (!c.has_text()) {
          line.push_back(' ');
          continue;
        }
        append_utf8(line, c.codepoint());
        for (uint32_t cp : p.lookup_grapheme(c)) append_utf8(line, cp);
      }
      if (!row.wrap()) end_line();
    }
  }
  if (!line.empty()) end_line();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace terminal_test
