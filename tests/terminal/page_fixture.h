#pragma once
// Helpers shared by the page and page-list tests: pages that own their block, writing text
// into cells, and the integrity check as a test assertion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "terminal/lib/allocator.h"
#include "terminal/page/page.h"
#include "terminal/page/page_integrity.h"
#include "terminal/page/page_list.h"

namespace terminal_test {

using terminal::PageList;
using terminal::page::Capacity;
using terminal::page::Cell;
using terminal::page::Page;
using terminal::page::Row;
using Pin = terminal::PageList::Pin;

// A page in its own block from the page allocator, every row in use.
struct OwnedPage {
  Page page;

  explicit OwnedPage(Capacity cap = terminal::page::std_capacity) {
    auto layout = terminal::page::Layout::init(cap);
    auto* mem = static_cast<std::byte*>(terminal::lib::page_allocator().alloc(layout.total_size, 14));
    page = Page::init_buf(mem, static_cast<uint32_t>(layout.total_size), layout);
    page.size.rows = cap.rows;
  }
  ~OwnedPage() { terminal::lib::page_allocator().free(page.memory, page.memory_len, 14); }
  OwnedPage(const OwnedPage&) = delete;
  OwnedPage& operator=(const OwnedPage&) = delete;
};

// Decodes UTF-8 (valid input only) into code points.
inline std::u32string utf32(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Writes text into a page row from column `x`; a space is written as an empty cell when
// `blank_spaces` is set.
inline void write_cells(const Page& page, uint32_t y, std::string_view text, uint32_t x = 0) {
  Row& row = page.get_row(y);
  for (char32_t cp : utf32(text)) page.get_cells(row)[x++] = Cell::init(cp);
}

// Writes text at a pin, continuing on the next rows (and pages) when it reaches the edge.
// Rows it runs over get the `wrap` flag.
inline void write_text(Pin at, std::string_view text) {
  for (char32_t cp : utf32(text)) {
    if (at.x >= at.page().size.cols) {
      at.row().set_wrap(true);
      at = *at.down(1);
      at.x = 0;
      at.row().set_wrap_continuation(true);
    }
    at.cell() = Cell::init(cp);
    ++at.x;
  }
}

// The text of a row, empty cells as spaces, trailing spaces dropped.
inline std::string row_text(const Pin& row) {
  std::string out;
  for (const Cell& c : row.page().row_cells(row.row())) {
    char32_t cp = c.has_text() ? c.codepoint() : U' ';
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else {
      out.push_back('?');
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace terminal_test

#define EXPECT_PAGE_OK(page_expr)                                        \
  do {                                                                   \
    auto integrity_result_ = terminal::integrity::verify_page(page_expr); \
    ASSERT_TRUE(integrity_result_.has_value()) << integrity_result_.error(); \
  } while (0)

#define EXPECT_LIST_OK(list_expr)                                             \
  do {                                                                        \
    auto integrity_result_ = terminal::integrity::verify_page_list(list_expr); \
    ASSERT_TRUE(integrity_result_.has_value()) << integrity_result_.error();  \
  } while (0)
