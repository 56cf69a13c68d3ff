/*
 * Computes what an indent or outdent would edit and where the selections land, without changing
 * the text. Ranges are collected first, in offsets of the old text, and sorted; only then are
 * selections moved, because that mapping relies on the ranges being in order. Moved selections
 * keep the order and number of the given ones, but a plan without ranges has no selections either,
 * so the caller must then keep its own.
 */
#include "kit/base/input/editor/indent.h"

#include <algorithm>
#include <string>

#include "kit/base/input/base/rope.h"

namespace dedo_rive::input {

zoda::SharedString TabSize::to_string() const {
  if (hard_tabs) return zoda::SharedString::from_static("\t");
  return zoda::SharedString(std::string(tab_size, ' '));
}

// A tab adds its full width wherever it stands and is not rounded to a tab stop: with tab_size 4,
// a space followed by a tab gives 5.
size_t TabSize::indent_count(std::string_view slice) const {
  size_t columns = 0;
  for (char c : slice) {
    if (c == ' ') columns += 1;
    else if (c == '\t') columns += tab_size;
    else break;
  }
  return columns;
}

namespace {

// Whether the line starting at `line_start` begins with the whole unit.
bool starts_with_unit(const Rope& text, size_t line_start, std::string_view unit) {
  // Near the end of the text fewer bytes than the unit may be left; such a line cannot match, and
  // the slice below stays in bounds.
  if (line_start + unit.size() > text.len()) return false;
  return text.text_in({line_start, line_start + unit.size()}) == unit;
}

// P moved over the insertions of `unit_len` bytes at the sorted `at` offsets.
size_t after_insertions(size_t p, std::span<const zoda::IndexRange> at, size_t unit_len) {
  // An insertion exactly at P counts too, so a caret there ends up behind the new unit. With a
  // unit of 2 and insertions at 0 and 10, 9 becomes 11 and 10 becomes 14.
  const auto upto = std::ranges::upper_bound(at, p, {}, &zoda::IndexRange::start);
  return p + unit_len * static_cast<size_t>(upto - at.begin());
}

}  // namespace

IndentPlan plan_indent(const Rope& text, std::span<const Selection> selections, const TabSize& tab, bool outdent,
                       bool block) {
  IndentPlan plan;
  const zoda::SharedString unit_string = tab.to_string();
  const std::string_view unit = unit_string.view();
  const size_t u = unit.size();
  if (u == 0) return plan;  // a unit of nothing edits nothing

  const bool line_wise = block || std::ranges::any_of(selections, [](const Selection& s) { return !s.is_cursor(); });
  if (line_wise) {
    std::vector<size_t> rows;
    for (const Selection& s : selections) {
      const size_t first = text.offset_to_line(s.start);
      const size_t last = text.offset_to_line(s.end);
      for (size_t r = first; r <= last; ++r) rows.push_back(r);
    }
    // Selections may share a line; without removing duplicates it would be indented twice, or the
    // same bytes deleted twice. Sorting also puts the ranges in ascending order.
    std::ranges::sort(rows);
    rows.erase(std::ranges::unique(rows).begin(), rows.end());
    for (size_t row : rows) {
      const size_t start = text.line_to_offset(row);
      if (!outdent) plan.ranges.push_back({start, start});
      else if (starts_with_unit(text, start, unit)) plan.ranges.push_back({start, start + u});
    }
    if (plan.ranges.empty()) return plan;
    const auto move = [&](size_t p) {
      if (!outdent) return after_insertions(p, plan.ranges, u);
      // Deletions ending at or before P, and the part of the next one that lies before P.
      const auto next = std::ranges::upper_bound(plan.ranges, p, {}, &zoda::IndexRange::end);
      // With a unit of 2 and deletions 0..2 and 10..12, P = 11 has one whole deletion before it
      // and 1 byte of the second, so it moves to 8, the new start of its line.
      const size_t whole = static_cast<size_t>(next - plan.ranges.begin());
      const size_t part = next != plan.ranges.end() && p > next->start ? p - next->start : 0;
      return p - (u * whole + part);
    };
    plan.selections.reserve(selections.size());
    for (const Selection& s : selections) {
      Selection moved = s;
      moved.start = move(s.start);
      moved.end = move(s.end);
      moved.preferred_column.reset();
      plan.selections.push_back(moved);
    }
    return plan;
  }

  std::vector<zoda::IndexRange> marked;
  marked.reserve(selections.size());
  for (const Selection& s : selections) {
    const size_t p = s.head();
    if (!outdent) {
      marked.push_back({p, p});
      continue;
    }
    const size_t start = text.line_to_offset(text.offset_to_line(p));
    if (starts_with_unit(text, start, unit)) marked.push_back({start, start + u});
  }
  // Carets come in selection order. Once sorted, comparing with the last kept range finds
  // overlaps: two carets on one line give the same deletion and the second is dropped, while empty
  // insertion ranges never overlap and all stay.
  std::ranges::stable_sort(marked, {}, &zoda::IndexRange::start);
  for (const zoda::IndexRange& r : marked) {
    if (!plan.ranges.empty() && r.start < plan.ranges.back().end) continue;  // one line outdented once
    plan.ranges.push_back(r);
  }
  if (plan.ranges.empty()) return plan;
  plan.selections.reserve(selections.size());
  for (const Selection& s : selections) {
    const size_t p = s.head();
    size_t q = p;
    if (!outdent) {
      q = after_insertions(p, plan.ranges, u);
    } else {
      // Subtracts the part of each deletion that lies before the caret: for 10..12 that is 0 at
      // caret 10, 1 at 11 and 2 from 12 on. The ranges are disjoint, so the sum cannot exceed P.
      for (const zoda::IndexRange& r : plan.ranges) q -= std::min(p, r.end) - std::min(p, r.start);
    }
    Selection caret = s;
    caret.start = caret.end = q;
    caret.reversed = false;
    caret.preferred_column.reset();
    plan.selections.push_back(caret);
  }
  return plan;
}

}  // namespace dedo_rive::input
