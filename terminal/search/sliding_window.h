#pragma once
// The matcher behind every terminal search: it holds the plain text of a run of consecutive
// pages, finds the needle in it one match at a time (literal bytes, ASCII letters compared
// without case), turns each match back into page rows and columns, and forgets text as soon
// as no later match can need it, so a long history streams through a window about a page
// or two in size.
//
// Forwards, pages are appended top to bottom and matches come out in reading order.
// Backwards, pages are appended bottom to top, text and needle are kept reversed, and
// matches come out from the bottom up. Text that runs from one page into the next through a
// soft wrap is matched like any other text; a row that ends without a wrap ends in "\n".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "terminal/error.h"
#include "terminal/lib/allocator.h"
#include "terminal/page/page_list.h"
#include "terminal/page/point.h"
#include "terminal/screen/highlight.h"
#include "terminal/search/circ_buf.h"

namespace terminal::search {

// Lowest position of `needle` in `haystack` with ASCII letters folded, or none. `needle_folded`
// is the needle with 'A'-'Z' already folded to 'a'-'z'.
std::optional<size_t> find_folded(std::span<const uint8_t> haystack, std::span<const uint8_t> needle_folded);

class SlidingWindow {
 public:
  // One page held: where its text came from and the cell of each of its bytes.
  struct Meta {
    PageList::Node* node = nullptr;
    uint64_t serial = 0;  // the node's serial when the page was appended
    point::Coordinate* coords = nullptr;  // one per byte the page contributed
    size_t coords_len = 0;
    size_t coords_cap = 0;
    uint16_t rows = 0;  // the page's row count when appended
  };

  struct Appended {
    size_t bytes = 0;  // including the "\n" that ends an unwrapped page
    bool wrapped = false;
  };

  SlidingWindow() = default;
  SlidingWindow(const SlidingWindow&) = delete;
  SlidingWindow& operator=(const SlidingWindow&) = delete;
  SlidingWindow(SlidingWindow&& o) noexcept { *this = std::move(o); }
  SlidingWindow& operator=(SlidingWindow&& o) noexcept;
  ~SlidingWindow() { deinit(); }

  // A window for `needle` (copied). An empty needle allocates nothing and never matches.
  static Result<SlidingWindow> init(lib::Allocator alloc, bool backwards, std::span<const uint8_t> needle);

  // Appends the text of `node`'s page; `wrapped` is the soft-wrap flag of its last row. On
  // `OutOfMemory` the window is as it was.
  Result<Appended> append_page(PageList::Node* node, const page::Page& page, bool wrapped);
  // Appends the page only when its last row is soft-wrapped.
  Result<std::optional<Appended>> append_if_wrapped(PageList::Node* node);

  // The next match, or null. The match lives in the window and is valid until the next call.
  const highlight::Flattened* next();
  // Drops every page and all text; capacities stay.
  void clear_and_retain_capacity();

  // The needle as given (not reversed, letters as given).
  std::span<const uint8_t> needle() const { return {original_, needle_len_}; }
  bool backwards() const { return backwards_; }
  lib::Allocator allocator() const { return alloc_; }
  size_t text_len() const { return text_.size(); }
  size_t page_count() const { return pages_.size(); }
  const Meta& page(size_t i) const { return pages_.at(i); }
  size_t scan_start() const { return scan_start_; }

  // The soft-wrap flag of a page's last row.
  static bool last_row_wrapped(const page::Page& page);

 private:
  void deinit();
  // Converts bytes [start, start + len) counted from `scan_start_` into the match and drops
  // the pages before the one holding its first byte.
  const highlight::Flattened& highlight(size_t start, size_t len);
  // Drops the `n` oldest pages and their text.
  void drop_oldest_pages(size_t n);
  void free_meta(Meta& meta);

  lib::Allocator alloc_{};
  CircBuf<uint8_t> text_;
  CircBuf<Meta> pages_;
  highlight::Flattened match_;  // its chunk list is the scratch every match is built in
  size_t scan_start_ = 0;
  // One block: the needle as stored (reversed when backwards), its folded form, and the
  // needle as given.
  uint8_t* needle_block_ = nullptr;
  uint8_t* needle_ = nullptr;
  uint8_t* folded_ = nullptr;
  uint8_t* original_ = nullptr;
  size_t needle_len_ = 0;
  uint8_t* seam_buf_ = nullptr;  // 2 × the needle's length
  bool backwards_ = false;
};

}  // namespace terminal::search
