// The page list: the worked cases around the current page for 5 and 7 visible entries, the
// lists without ellipses, the repairs of the constructor and of `visible_pages`, and, for every
// small total, that the list covers each page exactly once in order and shows the current one.
#include "kit/base/display/pagination_state.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kit_display_test {
namespace {

using dedo_rive::PaginationItem;
using dedo_rive::PaginationState;

// "1 2 3 …4-9 10": pages as numbers, an ellipsis as its inclusive range.
std::string render(const std::vector<PaginationItem>& items) {
  std::string out;
  for (const PaginationItem& item : items) {
    if (!out.empty()) out += ' ';
    out += item.is_page() ? std::to_string(item.first)
                          : "…" + std::to_string(item.first) + "-" + std::to_string(item.end - 1);
  }
  return out;
}

struct ItemsCase {
  size_t visible;
  size_t total;
  size_t current;
  const char* expected;
};

TEST(PaginationState, ItemsKeepAWindowAroundTheCurrentPage) {
  const ItemsCase cases[] = {
      // Five entries: one sibling on each side.
      {5, 10, 1, "1 2 3 …4-9 10"},
      {5, 10, 2, "1 2 3 …4-9 10"},
      {5, 10, 3, "1 2 3 4 …5-9 10"},
      {5, 10, 4, "1 …2-2 3 4 5 …6-9 10"},
      {5, 10, 5, "1 …2-3 4 5 6 …7-9 10"},
      {5, 10, 6, "1 …2-4 5 6 7 …8-9 10"},
      {5, 10, 7, "1 …2-5 6 7 8 …9-9 10"},
      {5, 10, 8, "1 …2-6 7 8 9 10"},
      {5, 10, 9, "1 …2-7 8 9 10"},
      {5, 10, 10, "1 …2-7 8 9 10"},
      // Seven entries: two siblings.
      {7, 20, 1, "1 2 3 4 …5-19 20"},
      {7, 20, 2, "1 2 3 4 …5-19 20"},
      {7, 20, 3, "1 2 3 4 …5-19 20"},
      {7, 20, 4, "1 2 3 4 5 6 …7-19 20"},
      {7, 20, 10, "1 …2-7 8 9 10 11 12 …13-19 20"},
      {7, 20, 18, "1 …2-16 17 18 19 20"},
      {7, 20, 19, "1 …2-16 17 18 19 20"},
      {7, 20, 20, "1 …2-16 17 18 19 20"},
      // Six and eight entries keep the siblings of five and seven.
      {6, 10, 5, "1 …2-3 4 5 6 …7-9 10"},
      {8, 20, 10, "1 …2-7 8 9 10 11 12 …13-19 20"},
      // Everything fits: no ellipsis.
      {5, 5, 3, "1 2 3 4 5"},
      {7, 6, 6, "1 2 3 4 5 6"},
      {5, 2, 1, "1 2"},
      // One page gets no control.
      {5, 1, 1, ""},
  };
  for (const ItemsCase& c : cases) {
    EXPECT_EQ(render(PaginationState(c.current, c.total).visible_pages(c.visible).items()), c.expected)
        << "visible " << c.visible << ", page " << c.current << " of " << c.total;
  }
}

TEST(PaginationState, RepairsWhatItIsGiven) {
  struct Case {
    size_t current, total, want_current, want_total;
  };
  const Case cases[] = {
      {0, 0, 1, 1},    // no pages at all
      {9, 4, 4, 4},    // past the last page
      {0, 7, 1, 7},    // page 0
      {3, 7, 3, 7},    // already sound
      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    PaginationState state(c.current, c.total);
    EXPECT_EQ(state.current_page(), c.want_current) << c.current << " of " << c.total;
    EXPECT_EQ(state.total_pages(), c.want_total) << c.current << " of " << c.total;
    EXPECT_EQ(state.visible_pages(), 5u);
  }
  EXPECT_EQ(PaginationState(0, 0).items(), std::vector<PaginationItem>{});

  EXPECT_EQ(PaginationState(1, 10).visible_pages(3).visible_pages(), 5u);
  EXPECT_EQ(PaginationState(1, 10).visible_pages(0).visible_pages(), 5u);
  EXPECT_EQ(PaginationState(1, 10).visible_pages(9).visible_pages(), 9u);
  // Below five behaves as five.
  EXPECT_EQ(PaginationState(5, 10).visible_pages(3).items(), PaginationState(5, 10).items());
}

TEST(PaginationState, EveryPageIsCoveredOnceAndTheCurrentOneIsShown) {
  for (size_t visible = 5; visible <= 9; ++visible) {
    for (size_t total = 2; total <= 30; ++total) {
      for (size_t current = 1; current <= total; ++current) {
        const std::vector<PaginationItem> items = PaginationState(current, total).visible_pages(visible).items();
        const std::string shown = render(items);
        SCOPED_TRACE("visible " + std::to_string(visible) + ", page " + std::to_string(current) + " of " +
                     std::to_string(total) + ": " + shown);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front(), PaginationItem::page(1));
        EXPECT_EQ(items.back(), PaginationItem::page(total));
        size_t next = 1;
        bool current_shown = false;
        bool after_ellipsis = false;
        for (const PaginationItem& item : items) {
          ASSERT_EQ(item.first, next);
          ASSERT_LT(item.first, item.end);
          // Two ellipses never follow each other.
          if (!item.is_page()) EXPECT_FALSE(after_ellipsis);
          after_ellipsis = !item.is_page();
          current_shown |= item.is_page() && item.first == current;
          next = item.end;
        }
        EXPECT_EQ(next, total + 1);
        EXPECT_TRUE(current_shown);
        // With everything fitting every page is listed; otherwise the list keeps to the window.
        if (total <= visible) EXPECT_EQ(items.size(), total);
        else EXPECT_LE(items.size(), (visible - 3) / 2 * 2 + 5);
      }
    }
  }
}

}  // namespace
}  // namespace kit_display_test
