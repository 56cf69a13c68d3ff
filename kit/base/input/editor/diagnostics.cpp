#include "kit/base/input/editor/diagnostics.h"

#include <utility>

namespace dedo_rive::input {

void DiagnosticSet::reset(Rope text) {
  text_ = std::move(text);
  entries_ = Entries();
}

void DiagnosticSet::insert(DiagnosticEntry entry) {
  if (entry.range.end < entry.range.start) std::swap(entry.range.start, entry.range.end);
  // After every entry that starts at or before it.
  size_t lo = 0, hi = entries_.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (entries_.at_index(mid).item()->range.start <= entry.range.start)
      lo = mid + 1;
    else
      hi = mid;
  }
  const size_t index = lo;
  std::vector<DiagnosticEntry> one;
  one.push_back(std::move(entry));
  entries_.splice(index, index, std::move(one));
}

const DiagnosticEntry* DiagnosticSet::for_offset(size_t offset) const {
  const DiagnosticEntry* entry = entries_.find_first([offset](const DiagnosticSummary& s) { return s.max_end >= offset; });
  return entry && entry->range.start <= offset ? entry : nullptr;
}

namespace {

// The greatest end so far, as a dimension to seek by: entries before the first whose running
// greatest end passes an offset all end at or before it.
struct MaxEnd {
  size_t end = 0;
  MaxEnd operator+(MaxEnd o) const { return {std::max(end, o.end)}; }
  bool operator<(MaxEnd o) const { return end < o.end; }
};

}  // namespace

std::vector<const DiagnosticEntry*> DiagnosticSet::overlapping(ByteRange range) const {
  std::vector<const DiagnosticEntry*> out;
  if (range.end <= range.start) return out;
  const auto max_end = [](const DiagnosticSummary& s) { return MaxEnd{s.max_end}; };
  for (Entries::Cursor c = entries_.seek(max_end, MaxEnd{range.start}, Bias::Right); c.item(); c.next()) {
    const DiagnosticEntry& e = *c.item();
    if (e.range.start >= range.end) break;  // ordered by start: none further can overlap
    if (std::max(e.range.start, range.start) < std::min(e.range.end, range.end)) out.push_back(&e);
  }
  return out;
}

}  // namespace dedo_rive::input
