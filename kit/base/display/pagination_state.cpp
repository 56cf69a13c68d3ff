#include "kit/base/display/pagination_state.h"

namespace dedo_rive::display {

PaginationState::PaginationState(size_t current_page, size_t total_pages)
    : current_page_(current_page), total_pages_(total_pages < 1 ? 1 : total_pages) {
  if (current_page_ == 0) current_page_ = 1;
  if (current_page_ > total_pages_) current_page_ = total_pages_;
}

std::vector<PaginationItem> PaginationState::items() const {
  const size_t total = total_pages_;
  const size_t current = current_page_;
  const size_t visible = visible_pages_ < kMinVisiblePages ? kMinVisiblePages : visible_pages_;
  std::vector<PaginationItem> out;
  if (total < 2) return out;
  if (total <= visible) {
    out.reserve(total);
    for (size_t page = 1; page <= total; ++page) out.push_back(PaginationItem::page(page));
    return out;
  }
  // Pages kept on each side of the current one; page 1, the last page and the two ellipses take
  // the rest of the entries.
  const size_t siblings = (visible - 3) / 2;
  // Everything below is within (0, total]: total > visible > 2 * siblings + 2.
  size_t start = 2;
  size_t end = 0;
  out.reserve(2 * siblings + 5);
  out.push_back(PaginationItem::page(1));
  if (current > siblings + 1) {
    start = current > total - siblings - 1 ? total - siblings - 1 : current - siblings;
    if (start >= 3) out.push_back(PaginationItem::ellipsis(2, start));
    end = current < total - siblings ? current + siblings : total - 1;
  } else {
    end = current < total - siblings ? siblings + 2 : total - 1;
  }
  for (size_t page = start; page <= end; ++page) out.push_back(PaginationItem::page(page));
  if (end < total - 1) out.push_back(PaginationItem::ellipsis(end + 1, total));
  out.push_back(PaginationItem::page(total));
  return out;
}

}  // namespace dedo_rive::display
