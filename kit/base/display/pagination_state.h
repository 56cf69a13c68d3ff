// `PaginationState`: which page entries a pagination control draws. Page 1 and the last page are
// always listed, a window of pages around the current one between them, and an ellipsis for each
// run of pages left out; `visible_pages` (at least 5) bounds how many entries the window and the
// ends take together. A single page gets no entries at all.
//
//   PaginationState(current, total).visible_pages(7).items()
//     // page 10 of 20: 1, …(2-7), 8, 9, 10, 11, 12, …(13-19), 20
//
// Plain values; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dedo_rive::display {

// An entry of the page list: a page number, or an ellipsis standing for the pages
// [`first`, `end`) (one page at least).
struct PaginationItem {
  enum class Kind : uint8_t { Page, Ellipsis };

  static constexpr PaginationItem page(size_t number) { return {Kind::Page, number, number + 1}; }
  static constexpr PaginationItem ellipsis(size_t first, size_t end) { return {Kind::Ellipsis, first, end}; }

  bool is_page() const { return kind == Kind::Page; }
  friend bool operator==(const PaginationItem&, const PaginationItem&) = default;

  Kind kind = Kind::Page;
  size_t first = 1;  // the page number, or the first page left out
  size_t end = 2;    // one past the last page it stands for
};

class PaginationState {
 public:
  static constexpr size_t kMinVisiblePages = 5;

  // Repairs what it is given: no pages count as one, page 0 is page 1 and a page past the last
  // is the last.
  PaginationState(size_t current_page, size_t total_pages);

  // Sets how many entries to aim for, never below 5.
  PaginationState visible_pages(size_t count) const {
    PaginationState next = *this;
    next.visible_pages_ = count < kMinVisiblePages ? kMinVisiblePages : count;
    return next;
  }

  size_t current_page() const { return current_page_; }
  size_t total_pages() const { return total_pages_; }
  size_t visible_pages() const { return visible_pages_; }

  // The entries to draw, in order.
  std::vector<PaginationItem> items() const;

  friend bool operator==(const PaginationState&, const PaginationState&) = default;

 private:
  size_t current_page_;
  size_t total_pages_;
  size_t visible_pages_ = kMinVisiblePages;
};

}  // namespace dedo_rive::display

namespace dedo_rive {
using display::PaginationItem;
using display::PaginationState;
}  // namespace dedo_rive
