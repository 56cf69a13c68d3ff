// Flex layout: the flex layout algorithm of CSS Flexible Box Layout, for every direction and
// wrap mode, with baselines, auto margins and content-based minimum sizes.
#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "zoda_layout/engine_internal.h"

namespace zoda_layout {

using namespace detail;

namespace {

// Filled field by field as each item is met: left uninitialised so that setting up a line of
// items costs no blanket clearing.
struct Item {
  uint32_t node;
  Box box;
  float margin[4];  // top, right, bottom, left
  bool margin_auto[4];
  AlignItems align;
  float grow, shrink;
  float basis;  // flex base size, border box
  // True only when the base size came from a max-content measurement. clamp_main then uses the
  // basis as an upper bound for the content minimum and can skip measuring it.
  bool basis_is_content;
  bool auto_min;    // min size auto in the main axis and not a scroll container
  bool cross_auto;  // cross size auto: stretching applies
  // Holds kNone until the content_min lambda fills it, so the min-content measurement runs at most
  // once per item however often the flex loop clamps it.
  float content_min;
  // hypo is the basis after clamping. target starts out equal to it and ends as the final main
  // size.
  float hypo, target;
  float hypo_cross, cross;
  float baseline;  // from the border-box top
  // Both positions run in flow direction from the main-start and cross-start edges of the content
  // box. They become x and y only in physical().
  float pos_main, pos_cross;
  float violation;
  bool frozen;
};

// A half-open range [begin, end) of indices into the item array. pos is measured from the
// cross-start edge, and ascent is the largest distance from the line's top to a baseline among its
// baseline-aligned items.
struct Line {
  size_t begin = 0, end = 0;
  float cross = 0, pos = 0, ascent = 0;
};

// Margin indices (top, right, bottom, left) of the flow-start and flow-end sides of an axis.
int start_side(int axis, bool reverse) { return axis == 0 ? (reverse ? 1 : 3) : (reverse ? 2 : 0); }
// The mirror of start_side: a reversed row starts at the right margin (1) and ends at the left one
// (3).
int end_side(int axis, bool reverse) { return axis == 0 ? (reverse ? 3 : 1) : (reverse ? 0 : 2); }

}  // namespace

// Works in stages, each using the sizes the one before settled: item bases, lines, main size,
// flexed lengths, cross sizes, alignment, then placement. A caller that only wants sizes leaves at
// the earliest stage where both are known. Only a call with in.perform writes child layouts and
// handles absolute children.
Output Engine::Impl::flex(uint32_t n, const Input& in) {
  const Style& s = styles[n];
  const bool row = s.flex_direction == FlexDirection::Row || s.flex_direction == FlexDirection::RowReverse;
  const bool reverse = s.flex_direction == FlexDirection::RowReverse || s.flex_direction == FlexDirection::ColumnReverse;
  const bool wrap = s.flex_wrap != FlexWrap::NoWrap;
  const bool wrap_reverse = s.flex_wrap == FlexWrap::WrapReverse;
  // Index 0 is width and 1 is height in all the two-element arrays. Everything below is written in
  // terms of M (main) and C (cross), so rows and columns share one path.
  const int M = row ? 0 : 1, C = 1 - M;
  // These index the margin arrays by flow side, so a reversed direction needs no special case
  // until physical() mirrors the result.
  const int ms = start_side(M, reverse), me = end_side(M, reverse);
  const int cs = start_side(C, wrap_reverse), ce = end_side(C, wrap_reverse);

  Box b = box(n, in.parent, in.content_sizing);
  float outer[2], inner[2], avail[2];
  fixed_outer(b, in, outer);
  if (!in.perform && !in.need_baseline && has(outer[0]) && has(outer[1])) return sized(outer);
  for (int a = 0; a < 2; a++) {
    // The content box, or kNone while the outer size is open. Where it is open, the available
    // space is clamped by this box's own limits before padding and border come off: 500 available
    // with a maximum of 300 and 20 of padding leaves 280.
    inner[a] = has(outer[a]) ? max0(outer[a] - b.pb[a]) : kNone;
    if (has(inner[a])) avail[a] = inner[a];
    else if (definite(in.avail[a])) avail[a] = max0(clamp_opt(in.avail[a], b.min[a], b.max[a]) - b.pb[a]);
    else avail[a] = in.avail[a];
  }
  // Percentage bases for the items: a height the parent only derived from content is not one.
  float pct[2] = {inner[0], (in.indefinite & 2) ? kNone : inner[1]};
  const bool definite_height = has(pct[1]);
  // Gaps are resolved once, with the bases known now. Deriving the container's width further down
  // does not change them.
  const float gap[2] = {max0(resolve0(s.gap.width, pct[0])), max0(resolve0(s.gap.height, pct[1]))};
  const AlignItems align_items = s.align_items.value_or(AlignItems::Stretch);

  // Items.
  ScratchArray<Item> items(scratch, nodes[n].child_count);
  for (uint32_t c : kids(n)) {
    if (!in_flow(c, in.perform)) continue;
    const Style& k = styles[c];
    Item& it = items.add();
    it.node = c;
    it.basis_is_content = false;
    it.content_min = kNone;
    it.baseline = kNone;
    it.hypo_cross = it.cross = it.pos_main = it.pos_cross = it.violation = 0;
    it.frozen = false;
    it.box = box(c, pct, false);
    for (int i = 0; i < 4; i++) {
      it.margin_auto[i] = it.box.margin_auto[i];
      it.margin[i] = it.box.margin[i];
    }
    it.align = k.align_self.value_or(align_items);
    // From here on Baseline occurs only in rows, so the baseline code can treat margins 0 and 2
    // (top and bottom) as the cross margins.
    if (it.align == AlignItems::Baseline && !row) it.align = AlignItems::FlexStart;
    it.grow = k.flex_grow;
    it.shrink = k.flex_shrink;
    // An auto length is not enough: if box() still produced a size for this axis, the item keeps
    // that size instead of being stretched.
    it.cross_auto = (C == 0 ? k.size.width : k.size.height).is_auto() && !has(it.box.size[C]);
    Overflow main_overflow = M == 0 ? k.overflow_x : k.overflow_y;
    const Length& min_len = M == 0 ? k.min_size.width : k.min_size.height;
    it.auto_min = min_len.is_auto() && (main_overflow == Overflow::Visible || main_overflow == Overflow::Clip);
  }

  auto cross_margins = [&](const Item& it) { return it.margin[cs] + it.margin[ce]; };
  auto main_margins = [&](const Item& it) { return it.margin[ms] + it.margin[me]; };
  auto stretch_cross = [&](const Item& it) {  // the definite cross size a stretched item gets
    if (has(it.box.size[C]))
      return std::max(clamp_opt(it.box.size[C], it.box.min[C], it.box.max[C]), it.box.pb[C]);
    // Only a single-line container with a known inner cross size can answer this early. With
    // wrapping, the line's cross size is not known yet. For an inner size of 100 and margins of 10
    // on both sides the item gets 80, within its own limits.
    if (!wrap && it.align == AlignItems::Stretch && it.cross_auto && has(inner[C]) && !it.margin_auto[cs] && !it.margin_auto[ce])
      return std::max(clamp_opt(inner[C] - cross_margins(it), it.box.min[C], it.box.max[C]), it.box.pb[C]);
    return kNone;
  };
  // The cross size to measure an item's content with. A width is needed for a height; a height
  // only changes a width through an aspect ratio or columns that wrap, and leaving it out
  // otherwise lets the item's cache answer however its container was asked.
  auto content_cross = [&](const Item& it) {
    if (M == 1 || has(it.box.ratio)) return stretch_cross(it);
    const Style& k = styles[it.node];
    bool columns = k.display == Display::Flex && k.flex_wrap != FlexWrap::NoWrap &&
                   (k.flex_direction == FlexDirection::Column || k.flex_direction == FlexDirection::ColumnReverse);
    return columns ? stretch_cross(it) : kNone;
  };
  // A known cross size wins. Definite space loses the item's margins, while a min-content or
  // max-content constraint passes through untouched.
  auto cross_avail = [&](const Item& it, float known_cross) {
    if (has(known_cross)) return known_cross;
    return definite(avail[C]) ? max0(avail[C] - cross_margins(it)) : avail[C];
  };
  // The cross space to measure an item's content width in: heights do not change widths, so a
  // row asks the same question however it was asked itself.
  auto content_avail = [&](const Item& it, float known_cross) {
    return M == 0 && !has(known_cross) ? kMaxContent : cross_avail(it, known_cross);
  };
  // The content-based minimum main size (automatic minimum size), computed only when needed.
  auto content_min = [&](Item& it) {
    if (has(it.content_min)) return it.content_min;
    float known[2] = {kNone, kNone}, av[2];
    known[C] = content_cross(it);
    av[M] = kMinContent;
    av[C] = content_avail(it, known[C]);
    float v = measure_axis(it.node, M, known, pct, av, true);
    // A specified main size caps the content minimum, so an item with min-content 120 and a size
    // of 80 may go down to 80. The maximum size caps it too, and padding plus border is the floor.
    if (has(it.box.size[M])) v = std::min(v, it.box.size[M]);
    v = clamp_opt(v, kNone, it.box.max[M]);
    it.content_min = std::max(v, it.box.pb[M]);
    return it.content_min;
  };
  auto clamp_main = [&](Item& it, float v) {
    v = clamp_opt(v, kNone, it.box.max[M]);
    // The maximum is applied before the minimum, so the minimum wins when the two conflict.
    if (has(it.box.min[M])) {
      v = std::max(v, it.box.min[M]);
    } else if (it.auto_min) {
      // The content minimum cannot exceed a specified size, nor a basis that was itself a
      // max-content size. At or above that bound there is no need to measure. With a size of 200,
      // a value of 200 returns at once, while 150 against a min-content of 170 gives 170.
      float bound = has(it.box.size[M]) ? it.box.size[M] : it.basis_is_content ? it.basis : kMaxContent;
      if (v < bound) v = std::max(v, content_min(it));
    }
    return std::max(v, it.box.pb[M]);
  };

  // Flex base sizes and hypothetical main sizes.
  for (Item& it : items) {
    const Style& k = styles[it.node];
    // A flex-basis of auto falls back to the item's main size. If neither yields a number, the
    // content is measured below.
    float basis = k.flex_basis.is_auto() ? it.box.size[M] : resolve(k.flex_basis, inner[M]);
    if (!has(basis)) {
      float known[2] = {kNone, kNone}, av[2];
      known[C] = content_cross(it);
      // When the container is being asked for its min-content size the items are measured that way
      // too. Such a basis is not flagged as content, because only a max-content result bounds the
      // content minimum from above.
      av[M] = avail[M] == kMinContent ? kMinContent : kMaxContent;
      av[C] = content_avail(it, known[C]);
      basis = measure_axis(it.node, M, known, pct, av, true);  // its own min and max come later
      it.basis_is_content = av[M] == kMaxContent;
    }
    it.basis = std::max(basis, it.box.pb[M]);
    it.hypo = clamp_main(it, it.basis);
  }

  // Lines.
  float break_at = has(inner[M]) ? inner[M]
                   : M == 0     ? avail[0]
                   : has(b.max[1]) ? max0(b.max[1] - b.pb[1])
                                   : kMaxContent;
  ScratchArray<Line> lines(scratch, items.size());
  {
    Line line;
    float used = 0;
    for (size_t i = 0; i < items.size(); i++) {
      float size = items[i].hypo + main_margins(items[i]);
      // The test on line.begin lets an item wider than the container have a line to itself instead
      // of breaking forever. With a limit of 100 and a gap of 10, sizes 60 and 30 fill a line
      // exactly (60 + 10 + 30), and a following 20 starts the next one.
      if (wrap && i > line.begin && used + gap[M] + size > break_at) {
        line.end = i;
        lines.add() = line;
        line = Line{};
        line.begin = i;
        used = 0;
      }
      used += (i > line.begin ? gap[M] : 0) + size;
    }
    // Closes the last line. This also runs without items, so there is at least one line, possibly
    // empty, and lines.front() is valid later.
    line.end = items.size();
    lines.add() = line;
  }

  // The container's main size when its own is not fixed.
  if (!has(inner[M])) {
    float v = 0;
    // A column is as tall as its longest line, counting margins and gaps.
    if (M == 1) {
      for (const Line& l : lines) {
        float sum = 0;
        for (size_t i = l.begin; i < l.end; i++) sum += items[i].hypo + main_margins(items[i]) + (i > l.begin ? gap[M] : 0);
        v = std::max(v, sum);
      }
    } else {
      float total = 0, min_content = 0;
      for (size_t i = 0; i < items.size(); i++) total += items[i].hypo + main_margins(items[i]) + (i ? gap[M] : 0);
      v = total;
      // Shrink-to-fit for rows: total is the width with nothing squeezed, and min_content is the
      // least the items accept. With a total of 500 and 300 available, a minimum of 200 gives 300
      // and a minimum of 350 gives 350. A total of 250 would be kept without measuring again.
      if (avail[M] != kMaxContent && (avail[M] == kMinContent || total > avail[M])) {
        for (size_t i = 0; i < items.size(); i++) {
          Item& it = items[i];
          float known[2] = {kNone, kNone}, av[2];
          known[C] = content_cross(it);
          av[M] = kMinContent;
          av[C] = content_avail(it, known[C]);
          float m = clamp_main(it, measure_axis(it.node, M, known, pct, av)) + main_margins(it);
          // When wrapping, every item could stand on its own line, so the widest decides. Without
          // wrapping they share one line and their minimums and gaps add up.
          if (wrap) min_content = std::max(min_content, m);
          else min_content += m + (i ? gap[M] : 0);
        }
        v = avail[M] == kMinContent ? min_content : std::min(total, std::max(avail[M], min_content));
      }
    }
    // The limits apply to the border box, so padding and border are added for the clamp and
    // removed again.
    inner[M] = max0(std::max(clamp_opt(v + b.pb[M], b.min[M], b.max[M]), b.pb[M]) - b.pb[M]);
    // A derived width becomes the percentage base for the children. A derived height does not, so
    // pct[1] is left alone.
    if (M == 0) pct[0] = inner[0];
  }

  // Only sizes were asked and the cross size is given: the main size is all there is to know.
  if (!in.perform && !in.need_baseline && has(outer[C])) {
    outer[M] = has(outer[M]) ? outer[M] : inner[M] + b.pb[M];
    return sized(outer);
  }

  // Resolving flexible lengths, line by line.
  for (const Line& l : lines) {
    float used = 0;
    for (size_t i = l.begin; i < l.end; i++) used += items[i].hypo + main_margins(items[i]) + (i > l.begin ? gap[M] : 0);
    // The hypothetical sizes decide once per line whether it grows or shrinks, and the later
    // rounds keep that choice.
    const bool growing = used < inner[M];
    float gaps = gap[M] * float(l.end - l.begin - 1);
    for (size_t i = l.begin; i < l.end; i++) {
      Item& it = items[i];
      float factor = growing ? it.grow : it.shrink;
      // Items that cannot flex are fixed at their hypothetical size from the start: those with a
      // zero factor, and those whose limits already pushed them against the direction of flexing.
      // In a growing line, a basis of 200 with a maximum of 150 stays at 150.
      it.frozen = factor == 0 || (growing && it.basis > it.hypo) || (!growing && it.basis < it.hypo);
      it.target = it.hypo;
    }
    auto free_space = [&] {
      float f = inner[M] - gaps;
      for (size_t i = l.begin; i < l.end; i++)
        f -= (items[i].frozen ? items[i].target : items[i].basis) + main_margins(items[i]);
      return f;
    };
    const float initial_free = free_space();
    // Each round either ends the loop or freezes at least one item, so one round more than the
    // number of items is enough.
    for (size_t round = 0; round <= l.end - l.begin; round++) {
      float sum_flex = 0, sum_scaled = 0;
      bool any = false;
      for (size_t i = l.begin; i < l.end; i++) {
        const Item& it = items[i];
        if (it.frozen) continue;
        any = true;
        sum_flex += growing ? it.grow : it.shrink;
        // Shrinking is weighted by the basis without padding and border, so large items give up
        // more and padding is not counted as shrinkable.
        sum_scaled += it.shrink * max0(it.basis - it.box.pb[M]);
      }
      if (!any) break;
      float remaining = free_space();
      // Factors adding up to less than 1 take only that fraction of the initial free space: a
      // single item with a grow of 0.25 and 200 free gets 50.
      if (sum_flex < 1) {
        float scaled = initial_free * sum_flex;
        if (std::fabs(scaled) < std::fabs(remaining)) remaining = scaled;
      }
      float total_violation = 0;
      for (size_t i = l.begin; i < l.end; i++) {
        Item& it = items[i];
        if (it.frozen) continue;
        float t = it.basis;
        // Shrinking example without padding: bases of 300 and 100 in a container of 300, both with
        // shrink 1, must lose 100. The weights 300 and 100 split that into 75 and 25, giving 225
        // and 75.
        if (remaining != 0 && growing && sum_flex > 0) t = it.basis + remaining * (it.grow / sum_flex);
        else if (remaining != 0 && !growing && sum_scaled > 0)
          t = it.basis + remaining * (it.shrink * max0(it.basis - it.box.pb[M]) / sum_scaled);
        float c = clamp_main(it, t);
        it.violation = c - t;
        it.target = c;
        total_violation += it.violation;
      }
      for (size_t i = l.begin; i < l.end; i++) {
        Item& it = items[i];
        if (it.frozen) continue;
        // A positive total means minimums added more than maximums removed, so the items raised to
        // a minimum are frozen; a negative total freezes those cut to a maximum. Take two items
        // with basis 0 and grow 1 in 300, the first with a minimum of 200, the second empty. Both
        // aim for 150, the first freezes at 200, and the next round gives the second 100.
        if (total_violation == 0 || (total_violation > 0 && it.violation > 0) || (total_violation < 0 && it.violation < 0))
          it.frozen = true;
      }
      if (total_violation == 0) break;
    }
  }

  // Whether an item's height, once set, is definite for its own children's percentages.
  const bool fixed_cross_at_start = has(inner[C]);
  auto indefinite_bits = [&](const Item& it) -> uint8_t {
    // Bit value 2 marks the height as indefinite, the same bit this function reads from
    // in.indefinite. An item's own height or a definite column height clears it, and so does
    // stretching in a single-line row of fixed height.
    if (has(it.box.size[1]) || (M == 1 && definite_height)) return 0;
    if (C == 1 && !wrap && fixed_cross_at_start && it.align == AlignItems::Stretch && it.cross_auto) return 0;
    return 2;
  };

  // Hypothetical cross sizes and baselines.
  for (Item& it : items) {
    float known[2] = {kNone, kNone};
    known[M] = it.target;
    known[C] = has(it.box.size[C]) ? std::max(clamp_opt(it.box.size[C], it.box.min[C], it.box.max[C]), it.box.pb[C]) : kNone;
    const bool want_baseline = it.align == AlignItems::Baseline;
    if (!has(known[C]) && !want_baseline) known[C] = stretch_cross(it);  // its line is the container
    // With the cross size known and no baseline wanted, the child need not be computed here at
    // all. Baseline items go on even with a known height, because their baseline comes from their
    // content.
    if (has(known[C]) && !want_baseline) {
      it.hypo_cross = known[C];
      continue;
    }
    Input ci;
    ci.known[M] = known[M];
    ci.known[C] = known[C];
    ci.parent[0] = pct[0];
    ci.parent[1] = pct[1];
    ci.indefinite = indefinite_bits(it);
    ci.avail[M] = it.target;
    ci.avail[C] = cross_avail(it, known[C]);
    ci.need_baseline = want_baseline;
    Output o = compute(it.node, ci);
    it.hypo_cross = o.size[C];
    // A child that reports no baseline is aligned by its bottom edge.
    it.baseline = has(o.baseline) ? o.baseline : o.size[1];
  }

  // Line cross sizes.
  const bool fixed_cross = has(inner[C]);
  for (Line& l : lines) {
    if (!wrap && fixed_cross) {
      l.cross = inner[C];
    } else {
      float largest = 0, descent = 0;
      l.ascent = 0;
      for (size_t i = l.begin; i < l.end; i++) {
        const Item& it = items[i];
        float o = it.hypo_cross + cross_margins(it);
        if (it.align == AlignItems::Baseline && !it.margin_auto[0] && !it.margin_auto[2]) {
          // Baseline items can make a line taller than any one of them. Outer heights of 30 and 40
          // with baselines at 20 and 12 give an ascent of 20 and a descent of 28, so the line is
          // 48 high.
          float asc = it.baseline + it.margin[0];
          l.ascent = std::max(l.ascent, asc);
          descent = std::max(descent, o - asc);
        } else {
          largest = std::max(largest, o);
        }
      }
      l.cross = std::max(largest, l.ascent + descent);
      // A single line takes on the container's limits here, so stretched items fill a minimum
      // height: 30 of content under a minimum of 100 gives a line of 100.
      if (!wrap) l.cross = max0(clamp_opt(l.cross + b.pb[C], b.min[C], b.max[C]) - b.pb[C]);
    }
    if (fixed_cross || wrap) {  // baselines still align inside a fixed line
      // The branch for a fixed single line sets no ascent, so it is computed here. For wrapped
      // lines this repeats the same value.
      l.ascent = 0;
      for (size_t i = l.begin; i < l.end; i++)
        if (items[i].align == AlignItems::Baseline && !items[i].margin_auto[0] && !items[i].margin_auto[2])
          l.ascent = std::max(l.ascent, items[i].baseline + items[i].margin[0]);
    }
  }
  if (!fixed_cross) {
    float sum = 0;
    for (size_t i = 0; i < lines.size(); i++) sum += lines[i].cross + (i ? gap[C] : 0);
    inner[C] = max0(std::max(clamp_opt(sum + b.pb[C], b.min[C], b.max[C]), b.pb[C]) - b.pb[C]);
    if (C == 0) pct[0] = inner[0];
  }
  if (!in.perform && !in.need_baseline) {  // sizes are settled; placing the items is not asked
    Output out;
    out.size[M] = has(outer[M]) ? outer[M] : inner[M] + b.pb[M];
    out.size[C] = has(outer[C]) ? outer[C] : inner[C] + b.pb[C];
    return out;
  }
  const AlignContent align_content = s.align_content.value_or(AlignContent::Stretch);
  {
    float sum = 0;
    for (size_t i = 0; i < lines.size(); i++) sum += lines[i].cross + (i ? gap[C] : 0);
    float free = inner[C] - sum;
    if (wrap && align_content == AlignContent::Stretch && free > 0) {
      // Lines of 40 and 60 in a cross size of 160 share the free 60 and become 70 and 90.
      for (Line& l : lines) l.cross += free / float(lines.size());
      free = 0;
    }
    float first, between;
    // A container that does not wrap has one line, which stays at the cross start whatever
    // align-content says.
    distribute(wrap ? align_content : AlignContent::FlexStart, free, lines.size(), wrap_reverse, first, between);
    float pos = first;
    for (Line& l : lines) {
      l.pos = pos;
      pos += l.cross + gap[C] + between;
    }
  }

  // Cross sizes of stretched items and alignment on both axes.
  JustifyContent justify = s.justify_content.value_or(JustifyContent::FlexStart);
  if (justify == JustifyContent::Stretch) justify = JustifyContent::FlexStart;
  for (const Line& l : lines) {
    float used = 0;
    int auto_margins = 0;
    for (size_t i = l.begin; i < l.end; i++) {
      Item& it = items[i];
      used += it.target + main_margins(it) + (i > l.begin ? gap[M] : 0);
      auto_margins += int(it.margin_auto[ms]) + int(it.margin_auto[me]);
      bool stretch = it.align == AlignItems::Stretch && it.cross_auto && !it.margin_auto[cs] && !it.margin_auto[ce];
      it.cross = stretch ? std::max(clamp_opt(l.cross - cross_margins(it), it.box.min[C], it.box.max[C]), it.box.pb[C])
                         : it.hypo_cross;
    }
    float free = inner[M] - used;
    // Auto margins absorb positive free space before justify-content gets any, and their mere
    // presence turns justify-content off for the line. With 90 free and three auto margins, each
    // takes 30. When the items overflow they count as zero.
    float per_auto = free > 0 && auto_margins ? free / float(auto_margins) : 0;
    float first = 0, between = 0;
    if (!auto_margins) distribute(justify, free, l.end - l.begin, reverse, first, between);
    float pos = first;
    for (size_t i = l.begin; i < l.end; i++) {
      Item& it = items[i];
      pos += it.margin[ms] + (it.margin_auto[ms] ? per_auto : 0);
      it.pos_main = pos;
      pos += it.target + it.margin[me] + (it.margin_auto[me] ? per_auto : 0) + gap[M] + between;

      // This may be negative for an item larger than its line. Alignment then lets it overflow,
      // centred items on both sides, while auto margins ignore negative room.
      float room = l.cross - it.cross - cross_margins(it);
      float off = 0;
      if (it.margin_auto[cs] || it.margin_auto[ce]) {
        if (room > 0) off = it.margin_auto[cs] && it.margin_auto[ce] ? room / 2 : it.margin_auto[cs] ? room : 0;
      } else {
        switch (it.align) {
          case AlignItems::FlexEnd: off = room; break;
          case AlignItems::Center: off = room / 2; break;
          // Offsets count from the cross-start side, which wrap-reverse flips. Start and End do
          // not follow that flip, so they are swapped here to end up on their physical side.
          case AlignItems::Start: off = wrap_reverse ? room : 0; break;
          case AlignItems::End: off = wrap_reverse ? 0 : room; break;
          // Lowers the item until its baseline meets the line's: with an ascent of 20, a baseline
          // at 12 and a top margin of 3, it moves by 5.
          case AlignItems::Baseline: off = wrap_reverse ? room : l.ascent - (it.baseline + it.margin[0]); break;
          default: break;
        }
      }
      it.pos_cross = l.pos + off + it.margin[cs];
    }
  }

  Output out;
  out.size[M] = inner[M] + b.pb[M];
  out.size[C] = inner[C] + b.pb[C];
  // A fixed size is copied back as given. If it is smaller than padding and border, inner was cut
  // to 0 and adding the padding again would report too much.
  if (has(outer[0])) out.size[0] = outer[0];
  if (has(outer[1])) out.size[1] = outer[1];

  // Physical position of an item's border box inside this box.
  auto physical = [&](const Item& it, float& x, float& y) {
    // Reversed axes are mirrored here, at the far end of the calculation: in an inner width of
    // 300, an item of 100 at flow position 0 lands at 200.
    float pm = reverse ? inner[M] - it.pos_main - it.target : it.pos_main;
    float pc = wrap_reverse ? inner[C] - it.pos_cross - it.cross : it.pos_cross;
    float p[2];
    p[M] = pm + b.start(M);
    p[C] = pc + b.start(C);
    x = p[0];
    y = p[1];
  };

  // An item at its final size, to be placed or asked for its baseline.
  auto final_input = [&](const Item& it) {
    Input ci;
    ci.known[M] = ci.avail[M] = it.target;
    ci.known[C] = ci.avail[C] = it.cross;
    ci.parent[0] = pct[0];
    ci.parent[1] = pct[1];
    ci.indefinite = indefinite_bits(it);
    return ci;
  };
  // The first baseline: of the first line's first baseline-aligned item, else its first item.
  if (in.need_baseline && !items.empty()) {
    const Line& l = lines.front();
    size_t pick = l.begin;
    // Only a row looks for a baseline-aligned item. A column takes the first item of its first
    // line.
    for (size_t i = l.begin; row && i < l.end; i++)
      if (items[i].align == AlignItems::Baseline) {
        pick = i;
        break;
      }
    Item& it = items[pick];
    // Items aligned by baseline got theirs while being measured. Any other is asked now, at its
    // final size and without being placed.
    if (!has(it.baseline)) {
      Input ci = final_input(it);
      ci.need_baseline = true;
      Output o = compute(it.node, ci);
      it.baseline = has(o.baseline) ? o.baseline : o.size[1];
    }
    float x, y;
    physical(it, x, y);
    out.baseline = y + it.baseline;
  }
  if (!in.perform) return out;

  float content[2] = {0, 0};
  for (Item& it : items) {
    Input ci = final_input(it);
    ci.perform = true;
    Output o = compute(it.node, ci);
    float x, y;
    physical(it, x, y);
    // The relative offset is added after all items have their positions, so it moves this box
    // without shifting its siblings. set_layout must come before grow_content, which reads the
    // stored layout.
    relative_offset(styles[it.node], pct, x, y);
    set_layout(it.node, x, y, o);
    grow_content(content, layouts[it.node]);
  }
  // An absolutely positioned child without insets stands where it would as the only item.
  const float static_pos[2] = {b.padding[3], b.padding[0]};
  const float static_room[2] = {inner[0], inner[1]};
  for (uint32_t c : kids(n)) {
    const Style& k = styles[c];
    if (k.position != Position::Absolute || k.display == Display::None) continue;
    float align[2];
    float first, between;
    // With one unit of free space and a single item, first is the fraction of the space that lies
    // before it, such as 0.5 for centring. A reversed axis turns that into a fraction from the
    // physical start.
    distribute(justify, 1, 1, reverse, first, between);
    align[M] = reverse ? 1 - first : first;
    float f = 0;
    switch (k.align_self.value_or(align_items)) {
      case AlignItems::FlexEnd: f = 1; break;
      case AlignItems::Center: f = 0.5f; break;
      case AlignItems::End: f = wrap_reverse ? 0 : 1; break;
      case AlignItems::Start: f = wrap_reverse ? 1 : 0; break;
      default: break;
    }
    // Converts the flow fraction into one from the physical top or left. Under wrap-reverse,
    // FlexEnd goes from 1 to 0, while End was set to 0 above and becomes 1.
    align[C] = wrap_reverse ? 1 - f : f;
    absolute(c, b, out.size, static_pos, static_room, align, content);
  }
  // The accumulated extents already include the leading padding and border through the item
  // positions, so only the trailing sides are added.
  out.content[0] = content[0] + b.padding[1] + b.border[1];
  out.content[1] = content[1] + b.padding[2] + b.border[2];
  return out;
}

}  // namespace zoda_layout
