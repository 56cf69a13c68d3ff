/*
 * Builds text changes, moves them along the text by a signed distance and tells whether one has
 * any effect.
 */
#include "kit/base/input/base/change.h"

namespace dedo_rive::input {

namespace {

size_t change_shift_bound(size_t bound, int64_t delta) {
  if (delta < 0) {
    // For a delta of -3 this gives -(-2) + 1 = 3, so a bound of 10 becomes 7 and a bound of 2
    // stops at 0.
    uint64_t down = static_cast<uint64_t>(-(delta + 1)) + 1;  // no overflow at INT64_MIN
    return bound > down ? bound - static_cast<size_t>(down) : 0;
  }
  return bound + static_cast<size_t>(delta);
}

}  // namespace

Change::Change(zoda::IndexRange old_range, std::string_view old_text, zoda::IndexRange new_range,
               std::string_view new_text)
    : old_range(old_range), old_text(old_text), new_range(new_range), new_text(new_text) {}

// Each bound stops at 0 on its own, so a range can shrink: 2..6 moved by -4 becomes 0..2, while
// its text stays whole.
Change Change::shifted(int64_t delta) const {
  Change out = *this;
  out.old_range = {change_shift_bound(old_range.start, delta), change_shift_bound(old_range.end, delta)};
  out.new_range = {change_shift_bound(new_range.start, delta), change_shift_bound(new_range.end, delta)};
  return out;
}

bool Change::changes_nothing() const { return !token_delta && old_range == new_range && old_text == new_text; }

}  // namespace dedo_rive::input
