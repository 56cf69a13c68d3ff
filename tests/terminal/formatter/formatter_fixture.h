#pragma once
// Helpers shared by the formatter tests: sinks that collect or refuse bytes, point and pin maps
// on the C heap, and cells written straight into pages with styles, links and graphemes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "terminal/formatter/formatter.h"
#include "terminal/lib/allocator.h"
#include "tests/terminal/page_fixture.h"

namespace terminal_test {

namespace tf = terminal::formatter;
using terminal::point::Coordinate;

// Collects every byte; refuses writes once `limit` bytes would be exceeded.
struct StringSink {
  std::string out;
  size_t limit = SIZE_MAX;
  tf::Writer writer{this, [](void* ctx, const uint8_t* bytes, size_t len) {
                      auto* self = static_cast<StringSink*>(ctx);
                      if (len > self->limit - self->out.size()) return false;
                      self->out.append(reinterpret_cast<const char*>(bytes), len);
                      return true;
                    }};

  StringSink() = default;
  explicit StringSink(size_t max) : limit(max) {}
  StringSink(const StringSink&) = delete;
  StringSink& operator=(const StringSink&) = delete;
};

// A pin map whose lists live on the C heap.
struct OwnedPinMap {
  terminal::lib::Allocator alloc = terminal::lib::c_allocator();
  tf::PinMap::Map map;

  OwnedPinMap() = default;
  OwnedPinMap(const OwnedPinMap&) = delete;
  OwnedPinMap& operator=(const OwnedPinMap&) = delete;
  ~OwnedPinMap() { map.deinit(alloc); }

  tf::PinMap pin_map() { return {alloc, &map}; }
  std::vector<Coordinate> coordinates() const { return {map.coordinates.items, map.coordinates.items + map.coordinates.len}; }
};

// A coordinate list for one page's point map.
struct OwnedPointMap {
  terminal::lib::Allocator alloc = terminal::lib::c_allocator();
  tf::CoordinateList list;

  OwnedPointMap() = default;
  OwnedPointMap(const OwnedPointMap&) = delete;
  OwnedPointMap& operator=(const OwnedPointMap&) = delete;
  ~OwnedPointMap() { list.deinit(alloc); }

  tf::PointMap point_map() { return {alloc, &list, list.len}; }
  std::vector<Coordinate> coordinates() const { return {list.items, list.items + list.len}; }
};

// Interns `style` for one more cell of the page; the cell's id.
inline uint16_t add_style(Page& page, Row& row, const terminal::style::Style& style) {
  auto id = page.styles.add(page.memory, style, page.style_context());
  EXPECT_TRUE(id.has_value());
  row.set_styled(true);
  return id.value_or(0);
}

// Writes text into a row from column `x` in one style (0 cells stay default).
inline void write_styled(Page& page, uint32_t y, std::string_view text, const terminal::style::Style& style,
                         uint32_t x = 0) {
  Row& row = page.get_row(y);
  for (char32_t cp : utf32(text)) {
    Cell& c = page.get_cells(row)[x++];
    c = Cell::init(cp);
    if (!style.is_default()) c.set_style_id(add_style(page, row, style));
  }
}

// Links cells [x, end) of a row to one hyperlink.
inline void link_cells(Page& page, uint32_t y, uint32_t x, uint32_t end, std::string_view uri,
                       std::string_view id = {}) {
  terminal::hyperlink::Hyperlink link;
  link.uri = std::string(uri);
  if (id.empty()) {
    link.id_kind = terminal::hyperlink::IdKind::implicit;
    link.implicit_id = 1;
  } else {
    link.explicit_id = std::string(id);
  }
  auto hid = page.insert_hyperlink(link);
  ASSERT_TRUE(hid.has_value()) << terminal::error_name(hid.error());
  Row& row = page.get_row(y);
  for (uint32_t col = x; col < end; ++col) ASSERT_TRUE(page.set_hyperlink(row, page.get_cells(row)[col], *hid).has_value());
  page.hyperlink_set.release(page.memory, *hid);
}

// Writes a wide character at column x and its spacer tail at x + 1.
inline void write_wide(Page& page, uint32_t y, uint32_t x, char32_t cp) {
  Row& row = page.get_row(y);
  page.get_cells(row)[x] = Cell::init(cp);
  page.get_cells(row)[x].set_wide(terminal::page::Wide::wide);
  page.get_cells(row)[x + 1] = Cell{};
  page.get_cells(row)[x + 1].set_wide(terminal::page::Wide::spacer_tail);
}

inline void add_grapheme(Page& page, uint32_t y, uint32_t x, uint32_t cp) {
  Row& row = page.get_row(y);
  ASSERT_TRUE(page.append_grapheme(row, page.get_cells(row)[x], cp).has_value());
  row.set_grapheme(true);
}

// A page of `cols` × `rows`, every row in use.
inline Capacity small_capacity(uint16_t cols, uint16_t rows) {
  Capacity cap = terminal::page::std_capacity;
  cap.cols = cols;
  cap.rows = rows;
  cap.hyperlink_bytes = 48 * 32;  // room for the tests' links
  return cap;
}

// Formats a page range into a string, optionally with a point map.
struct PageResult {
  std::string out;
  std::vector<Coordinate> map;
  tf::PageFormatter::State state;
  bool ok = false;
};

inline PageResult format_page(tf::PageFormatter f, bool with_map = true) {
  StringSink sink;
  OwnedPointMap pm;
  if (with_map) f.point_map = pm.point_map();
  auto st = f.formatWithState(sink.writer);
  PageResult r;
  r.ok = st.has_value();
  if (st) r.state = *st;
  r.out = sink.out;
  r.map = pm.coordinates();
  return r;
}

inline tf::PageFormatter page_formatter(const Page& page, tf::Format format) {
  tf::PageFormatter f;
  f.page = &page;
  f.options.format = format;
  return f;
}

}  // namespace terminal_test
