// Grid layout, for the subset the framework emits: `repeat(n, track)` templates, line, span and
// automatic placement in row order with auto-sized implicit tracks, gaps, and the track sizing
// algorithm of CSS Grid Layout (intrinsic contributions, spanning items, maximising, flexible
// tracks, stretching auto tracks), then content and self alignment.
#include <algorithm>
#include <vector>

#include "zoda_layout/engine_internal.h"

namespace zoda_layout {

using namespace detail;

namespace {

using TK = TrackSize::Kind;

// Tracks per axis, as browsers bound them: lines and spans beyond are clamped into the grid.
constexpr int kMaxTracks = 1000;

// Two-element arrays hold the column axis at 0 and the row axis at 1, while margins run top,
// right, bottom, left.
struct GridItem {
  uint32_t node = 0;
  Box box;
  float margin[4] = {0, 0, 0, 0};
  bool margin_auto[4] = {false, false, false, false};
  int start[2] = {0, 0};  // first track, 0-based over the whole grid
  int span[2] = {1, 1};
  // True once the start track on that axis is fixed, by the style or by automatic placement. The
  // placement passes use it to choose which items are theirs.
  bool placed[2] = {false, false};
  float size[2] = {0, 0};
  float pos[2] = {0, 0};
  bool auto_min = false;  // automatic minimum size applies (not a scroll container)
};

// base is the size the track has reached and limit is how far it may still grow without flexing. A
// limit that is not finite means that no bound is known yet. The Auto defaults are what implicit
// tracks keep.
struct Track {
  TK min_kind = TK::Auto, max_kind = TK::Auto;
  float min_fixed = 0, max_fixed = 0, fr = 0;
  float base = 0, limit = 0;
  float pos = 0;
  bool flexible() const { return max_kind == TK::Fr; }
};

// One axis's placement before automatic placement: a definite start, or only a span.
struct AxisPlacement {
  bool definite = false;
  int start = 0;  // line index from 0 relative to the explicit grid (may be negative)
  int span = 1;
};

// Two lines give a start and a span, one line gives an edge to count the span from, and without
// any line only the span is known and the start is left to automatic placement. The lines are
// passed by value, so limiting the spans does not touch the style.
AxisPlacement resolve_placement(GridLine s, GridLine e, int explicit_count) {
  auto line = [&](GridLine g) {
    return std::clamp(g.line > 0 ? g.line - 1 : explicit_count + 1 + g.line, -kMaxTracks, kMaxTracks);
  };
  using K = GridLine::Kind;
  s.span = uint16_t(std::min<int>(s.span, kMaxTracks));
  e.span = uint16_t(std::min<int>(e.span, kMaxTracks));
  AxisPlacement p;
  if (s.kind == K::Line && e.kind == K::Line) {
    int a = line(s), b = line(e);
    if (b < a) std::swap(a, b);
    if (a == b) b = a + 1;
    return {true, a, b - a};
  }
  if (s.kind == K::Line) return {true, line(s), e.kind == K::Span ? int(e.span) : 1};
  if (e.kind == K::Line) {
    int span = s.kind == K::Span ? int(s.span) : 1;
    return {true, line(e) - span, span};
  }
  p.span = s.kind == K::Span ? int(s.span) : e.kind == K::Span ? int(e.span) : 1;
  return p;
}

// Which cells are taken: a grid of rows over columns that both grow on demand. Cells outside
// the grid so far are free.
struct Occupancy {
  int cols = 0;
  std::vector<uint8_t> cells;
  // The row count follows from the vector's length, so cols must be set before cells are added,
  // and cols and cells have to change together.
  int rows() const { return cols ? int(cells.size() / size_t(cols)) : 0; }
  bool free(int c, int r, int cs, int rs) const {
    // Cells before the grid cannot be used, unlike those past its right or bottom edge, which
    // count as free because take() can add them.
    if (c < 0 || r < 0) return false;
    for (int y = r; y < r + rs && y < rows(); y++)
      for (int x = c; x < c + cs && x < cols; x++)
        if (cells[size_t(y) * size_t(cols) + size_t(x)]) return false;
    return true;
  }
  void take(int c, int r, int cs, int rs) {
    // The cells are stored row by row, so a wider grid moves every row to a new offset and needs a
    // copy. This must come before rows are added, as that step computes with the new cols.
    if (c + cs > cols) {  // widen once to what this item needs
      int wider = c + cs, old_rows = rows();
      std::vector<uint8_t> grown(size_t(old_rows) * size_t(wider), 0);
      for (int y = 0; y < old_rows; y++)
        std::copy_n(cells.begin() + long(y) * cols, cols, grown.begin() + long(y) * wider);
      cells = std::move(grown);
      cols = wider;
    }
    if (r + rs > rows()) cells.resize(size_t(r + rs) * size_t(cols), 0);
    for (int y = r; y < r + rs; y++)
      for (int x = c; x < c + cs; x++) cells[size_t(y) * size_t(cols) + size_t(x)] = 1;
  }
};

float span_sum(const std::vector<Track>& t, int start, int span, float gap, bool use_limit = false) {
  // Counts only the gaps inside the span: tracks of 100 and 50 with a gap of 10 give 160.
  float sum = gap * float(span - 1);
  for (int i = start; i < start + span; i++) sum += use_limit ? t[size_t(i)].limit : t[size_t(i)].base;
  return sum;
}

// Shares `extra` equally among the tracks that `affected` picks, each first up to its growth
// limit (when `cap`), the rest equally beyond.
// Gives `amount` equally to tracks, none beyond its room: returns what each gets (the rest, when
// every room is full, is left over in `amount`). Sorting the rooms keeps it O(n log n).
void fill_equally(const std::vector<float>& room, std::vector<float>& got, float& amount) {
  // Visiting the smallest room first means that once an equal share fits one track, it fits all
  // those after it. For rooms of 10, 50 and unlimited with an amount of 90, the share of 30
  // exceeds the first room, which takes 10. The other two then get 40 each.
  std::vector<size_t> order(room.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return room[a] < room[b]; });
  got.assign(room.size(), 0);
  for (size_t k = 0; k < order.size() && amount > 0; k++) {
    float each = amount / float(order.size() - k);
    if (room[order[k]] >= each) {
      for (size_t j = k; j < order.size(); j++) got[order[j]] = each;
      amount = 0;
      break;
    }
    got[order[k]] = max0(room[order[k]]);
    amount -= got[order[k]];
  }
}

// Results go into `planned` and not into the tracks, and only the largest value per track is kept.
// Two items that need 30 and 50 more from the same track therefore grow it by 50, not 80, and
// their order does not matter.
template <class Pred>
void share(std::vector<Track>& t, int start, int span, float extra, bool cap, bool to_limit, Pred affected,
           std::vector<float>& planned) {
  std::vector<int> picked;
  for (int i = start; i < start + span; i++)
    if (affected(t[size_t(i)])) picked.push_back(i);
  if (picked.empty() || extra <= 0) return;
  auto current = [&](int i) {
    const Track& k = t[size_t(i)];
    // An infinite growth limit cannot be added to, so growth of limits starts from the base in
    // that case.
    return to_limit ? (std::isfinite(k.limit) ? k.limit : k.base) : k.base;
  };
  std::vector<float> inc(picked.size(), 0);
  if (cap && !to_limit) {  // equally, up to the growth limits
    std::vector<float> room(picked.size());
    for (size_t j = 0; j < picked.size(); j++) {
      const Track& k = t[size_t(picked[j])];
      room[j] = std::isfinite(k.limit) ? max0(k.limit - k.base) : kMaxContent;
    }
    fill_equally(room, inc, extra);
  }
  // What remains after every picked track reached its limit is spread over all of them, past their
  // limits. The small threshold ignores rounding residue.
  if (extra > 1e-6f)
    for (size_t j = 0; j < picked.size(); j++) inc[j] += extra / float(picked.size());
  for (size_t j = 0; j < picked.size(); j++) {
    size_t i = size_t(picked[j]);
    planned[i] = std::max(planned[i], current(picked[j]) + inc[j]);
  }
}

}  // namespace

// Places the items in tracks, sizes the columns, gives each item its width, and only then sizes
// the rows, because heights depend on widths. Positions and item heights follow. Only a call with
// in.perform stores child layouts and handles absolute children.
Output Engine::Impl::grid(uint32_t n, const Input& in) {
  const Style& s = styles[n];
  Box b = box(n, in.parent, in.content_sizing);
  float outer[2];
  fixed_outer(b, in, outer);
  if (!in.perform && !in.need_baseline && has(outer[0]) && has(outer[1])) return sized(outer);
  float inner[2] = {has(outer[0]) ? max0(outer[0] - b.pb[0]) : kNone, has(outer[1]) ? max0(outer[1] - b.pb[1]) : kNone};
  const GridTemplate* templ[2] = {&s.grid_template_columns, &s.grid_template_rows};
  const int explicit_count[2] = {std::min<int>(templ[0]->count, kMaxTracks), std::min<int>(templ[1]->count, kMaxTracks)};

  // Items and their placement.
  std::vector<GridItem> items;
  items.reserve(nodes[n].child_count);
  // The most negative start on each axis, or 0 when no item begins before the explicit grid.
  int lowest[2] = {0, 0};
  AxisPlacement pending[2];
  for (uint32_t c : kids(n)) {
    if (!in_flow(c, in.perform)) continue;
    const Style& k = styles[c];
    GridItem it;
    it.node = c;
    pending[0] = resolve_placement(k.grid_column_start, k.grid_column_end, explicit_count[0]);
    pending[1] = resolve_placement(k.grid_row_start, k.grid_row_end, explicit_count[1]);
    for (int a = 0; a < 2; a++) {
      it.placed[a] = pending[a].definite;
      it.start[a] = pending[a].start;
      it.span[a] = pending[a].span;
      if (it.placed[a]) lowest[a] = std::min(lowest[a], it.start[a]);
    }
    Overflow ox = k.overflow_x, oy = k.overflow_y;
    // Scrolling on either axis switches off the automatic minimum on both, so such an item can
    // make its tracks smaller than its content.
    it.auto_min = (ox == Overflow::Visible || ox == Overflow::Clip) && (oy == Overflow::Visible || oy == Overflow::Clip);
    items.push_back(it);
  }
  // Shift so that implicit tracks before the explicit grid get indices from 0.
  const int offset[2] = {std::min(-lowest[0], kMaxTracks - 1 - explicit_count[0] / 2),
                         std::min(-lowest[1], kMaxTracks - 1 - explicit_count[1] / 2)};
  // Explicit tracks begin at the offset: if the lowest start is -2 and there are 3 explicit
  // columns, they take indices 2 to 4 and the grid starts out with 5 columns.
  int columns = std::min(offset[0] + explicit_count[0], kMaxTracks);
  for (GridItem& it : items) {
    for (int a = 0; a < 2; a++) {
      it.span[a] = std::min(it.span[a], kMaxTracks);
      if (!it.placed[a]) continue;
      // Moves a start into the shifted numbering and keeps the whole span inside the track bound,
      // so the later loops can index tracks by start and span without checks.
      it.start[a] = std::clamp(it.start[a] + offset[a], 0, kMaxTracks - 1);
      it.span[a] = std::min(it.span[a], kMaxTracks - it.start[a]);
    }
    // The column count has to be settled before automatic placement, which wraps to the next row
    // at this width. An item without a column needs at least its own span.
    if (it.placed[0]) columns = std::max(columns, it.start[0] + it.span[0]);
    else columns = std::max(columns, it.span[0]);
  }
  Occupancy occ;
  occ.cols = columns;
  // Items with both positions given go first and may overlap each other. The later passes search
  // around the cells they take.
  for (GridItem& it : items)
    if (it.placed[0] && it.placed[1]) occ.take(it.start[0], it.start[1], it.span[0], it.span[1]);
  {  // items locked to a row
    // One cursor per row, so items locked to the same row follow each other in order and do not go
    // back to fill earlier holes. The search may run past the last column, in which case take()
    // widens the grid.
    std::vector<std::pair<int, int>> row_cursor;  // (row, next column)
    for (GridItem& it : items) {
      if (!it.placed[1] || it.placed[0]) continue;
      int col = 0;
      for (auto& rc : row_cursor)
        if (rc.first == it.start[1]) col = rc.second;
      while (!occ.free(col, it.start[1], it.span[0], it.span[1]) && col + it.span[0] < kMaxTracks) col++;
      col = std::min(col, kMaxTracks - it.span[0]);  // the grid is full: overlap
      it.start[0] = col;
      it.placed[0] = true;
      occ.take(col, it.start[1], it.span[0], it.span[1]);
      bool found = false;
      for (auto& rc : row_cursor)
        if (rc.first == it.start[1]) rc.second = col + it.span[0], found = true;
      if (!found) row_cursor.push_back({it.start[1], col + it.span[0]});
    }
  }
  {  // everything else, with the auto-placement cursor
    int cur_row = 0, cur_col = 0;
    for (GridItem& it : items) {
      // Items with a row were handled by the two passes above, so what is left has either a column
      // only or no position at all.
      if (it.placed[1]) continue;
      if (it.placed[0]) {
        // The cursor only moves forward, so a column to its left means the next row. From column
        // 2, an item fixed to column 1 starts looking one row down.
        if (it.start[0] < cur_col) cur_row++;
        cur_col = it.start[0];
        while (cur_row + it.span[1] < kMaxTracks && !occ.free(cur_col, cur_row, it.span[0], it.span[1])) cur_row++;
      } else {
        // Scans to the right for a free area and wraps when the span no longer fits. With 3
        // columns and the cursor at column 2, a span of 2 goes to column 0 of the next row. In the
        // last permitted row the loop gives up and the item may overlap others.
        for (;;) {
          while (cur_col + it.span[0] <= occ.cols && !occ.free(cur_col, cur_row, it.span[0], it.span[1])) cur_col++;
          if (cur_col + it.span[0] <= occ.cols || cur_row + it.span[1] >= kMaxTracks) break;
          cur_row++;
          cur_col = 0;
        }
        cur_col = std::min(cur_col, std::max(0, occ.cols - it.span[0]));
        it.start[0] = cur_col;
      }
      cur_row = std::min(cur_row, kMaxTracks - it.span[1]);
      it.start[1] = cur_row;
      it.placed[0] = it.placed[1] = true;
      // The cursor stays at this item's own start. The next search finds those cells taken and
      // steps past them.
      occ.take(it.start[0], it.start[1], it.span[0], it.span[1]);
    }
  }
  int count[2] = {occ.cols, std::max(offset[1] + explicit_count[1], occ.rows())};
  for (const GridItem& it : items) count[1] = std::max(count[1], it.start[1] + it.span[1]);

  std::vector<Track> tracks[2];
  for (int a = 0; a < 2; a++) {
    tracks[a].resize(size_t(count[a]));
    for (int i = 0; i < count[a]; i++) {
      Track& t = tracks[a][size_t(i)];
      // Only indices inside the explicit range take the template's track. Those before and after
      // it are implicit and remain auto.
      if (i >= offset[a] && i < offset[a] + explicit_count[a]) {
        const TrackSize& ts = templ[a]->track;
        t.min_kind = ts.min_kind;
        t.max_kind = ts.max_kind;
        t.fr = ts.max_fr;
        t.min_fixed = resolve(ts.min_length, inner[a]);
        t.max_fixed = resolve(ts.max_length, inner[a]);
        if (t.min_kind == TK::Fixed && !has(t.min_fixed)) t.min_kind = TK::Auto;  // percentage of an unknown size
        if (t.max_kind == TK::Fixed && !has(t.max_fixed)) t.max_kind = TK::Auto;
      }
    }
  }
  const float gap[2] = {max0(resolve0(s.gap.width, inner[0])), max0(resolve0(s.gap.height, inner[1]))};

  for (GridItem& it : items) {
    const Style& k = styles[it.node];
    const Length* m[4] = {&k.margin.top, &k.margin.right, &k.margin.bottom, &k.margin.left};
    for (int i = 0; i < 4; i++) {  // percentages wait for the grid area's width
      it.margin_auto[i] = m[i]->is_auto();
      it.margin[i] = resolve0(*m[i], kNone);
    }
  }
  auto margins = [](const GridItem& it, int a) { return a == 0 ? it.margin[1] + it.margin[3] : it.margin[0] + it.margin[2]; };
  // Adds up the current base sizes, so the answer is meaningful only after size_tracks has run for
  // that axis, and changes when it runs again.
  auto area = [&](const GridItem& it, int a) { return span_sum(tracks[a], it.start[a], it.span[a], gap[a]); };

  const AlignItems align_items = s.align_items.value_or(AlignItems::Stretch);
  auto self_align = [&](const GridItem& it, int a) {
    if (a == 0) return AlignItems::Stretch;  // justify-self: normal
    AlignItems v = styles[it.node].align_self.value_or(align_items);
    // There is no baseline alignment between grid items here; such items sit at the start of their
    // area and are not stretched.
    return v == AlignItems::Baseline ? AlignItems::Start : v;
  };
  auto stretched = [&](const GridItem& it, int a) {
    const int sides[2][2] = {{3, 1}, {0, 2}};
    return self_align(it, a) == AlignItems::Stretch && !it.margin_auto[sides[a][0]] && !it.margin_auto[sides[a][1]];
  };

  // Contribution of an item along an axis (its margin box); for rows, the item's width is set.
  auto contribution = [&](GridItem& it, int a, float constraint) {
    float parent[2] = {kNone, kNone};
    float known[2] = {kNone, kNone};
    float av[2] = {kMaxContent, kMaxContent};
    if (a == 1) {
      known[0] = it.size[0];
      parent[0] = area(it, 0);
      av[0] = it.size[0];
    }
    av[a] = constraint;
    return measure_axis(it.node, a, known, parent, av) + margins(it, a);
  };
  auto minimum_contribution = [&](GridItem& it, int a, float constraint) {
    const Style& k = styles[it.node];
    const Length& mn = a == 0 ? k.min_size.width : k.min_size.height;
    // An explicit minimum size replaces the content measurement.
    if (!mn.is_auto()) return max0(resolve0(mn, kNone)) + margins(it, a);
    if (!it.auto_min) return margins(it, a);
    // The automatic minimum applies only where the item spans an auto-minimum track.
    bool spans_auto = false;
    for (int i = it.start[a]; i < it.start[a] + it.span[a]; i++) spans_auto |= tracks[a][size_t(i)].min_kind == TK::Auto;
    if (!spans_auto) return margins(it, a);
    (void)constraint;
    return contribution(it, a, kMinContent);
  };

  // The track sizing algorithm along one axis, for a definite inner size or a constraint.
  auto size_tracks = [&](int a, float space) {
    std::vector<Track>& t = tracks[a];
    for (Track& k : t) {
      k.base = k.min_kind == TK::Fixed ? k.min_fixed : 0;
      k.limit = k.max_kind == TK::Fixed ? k.max_fixed : kMaxContent;
      // A minimum larger than the maximum wins, and limit >= base holds from here on.
      if (k.limit < k.base) k.limit = k.base;
    }
    auto min_for = [&](GridItem& it, const Track& k) {
      switch (k.min_kind) {
        case TK::MinContent: return contribution(it, a, kMinContent);
        case TK::MaxContent: return contribution(it, a, kMaxContent);
        // An auto minimum depends on why the axis is being sized: under a min-content or
        // max-content constraint it is the full contribution, otherwise only the item's minimum.
        case TK::Auto:
          if (space == kMinContent) return contribution(it, a, kMinContent);
          if (space == kMaxContent) return contribution(it, a, kMaxContent);
          return minimum_contribution(it, a, space);
        default: return 0.0f;
      }
    };
    auto crosses_flexible = [&](const GridItem& it) {
      for (int i = it.start[a]; i < it.start[a] + it.span[a]; i++)
        if (t[size_t(i)].flexible()) return true;
      return false;
    };
    // Items in one track only.
    for (GridItem& it : items) {
      if (it.span[a] != 1) continue;
      Track& k = t[size_t(it.start[a])];
      // A flexible track only gets a floor from its items here. Its final size comes from the fr
      // step below.
      if (k.flexible()) {
        if (k.min_kind != TK::Fixed) k.base = std::max(k.base, min_for(it, k));
        continue;
      }
      if (k.min_kind != TK::Fixed) k.base = std::max(k.base, min_for(it, k));
      if (k.max_kind == TK::MinContent) {
        float v = contribution(it, a, kMinContent);
        // The first item replaces an infinite limit and later ones can only raise it.
        k.limit = std::isfinite(k.limit) ? std::max(k.limit, v) : v;
      } else if (k.max_kind == TK::MaxContent || k.max_kind == TK::Auto) {
        float v = contribution(it, a, kMaxContent);
        k.limit = std::isfinite(k.limit) ? std::max(k.limit, v) : v;
      }
      if (std::isfinite(k.limit) && k.limit < k.base) k.limit = k.base;
    }
    // Items spanning several tracks, by growing span, then items crossing flexible tracks.
    std::vector<float> planned(t.size());
    // Runs the five growth steps for one group of items. Each step sees the bases and limits that
    // the earlier ones stored, so minimums are settled before growth limits are raised.
    auto pass = [&](auto&& select) {
      bool selected = false;
      for (const GridItem& it : items) selected |= select(it);
      if (!selected) return;
      auto step = [&](auto&& affected, auto&& needed, bool to_limit) {
        // Starts from the tracks as they are. All items of the group are compared with these same
        // sizes, and the result is stored only after the last one.
        for (size_t i = 0; i < t.size(); i++)
          planned[i] = to_limit ? (std::isfinite(t[i].limit) ? t[i].limit : t[i].base) : t[i].base;
        bool any = false;
        for (GridItem& it : items) {
          if (!select(it)) continue;
          float need = needed(it);
          float have = gap[a] * float(it.span[a] - 1);
          for (int i = it.start[a]; i < it.start[a] + it.span[a]; i++) {
            const Track& k = t[size_t(i)];
            have += to_limit ? (std::isfinite(k.limit) ? k.limit : k.base) : k.base;
          }
          share(t, it.start[a], it.span[a], need - have, true, to_limit, affected, planned);
          any = true;
        }
        if (!any) return;
        for (size_t i = 0; i < t.size(); i++) {
          if (to_limit) {
            // A limit that did not grow is left as it was, so an infinite one stays infinite
            // instead of turning into the base.
            if (planned[i] != (std::isfinite(t[i].limit) ? t[i].limit : t[i].base)) t[i].limit = planned[i];
          } else {
            t[i].base = planned[i];
            if (std::isfinite(t[i].limit) && t[i].limit < t[i].base) t[i].limit = t[i].base;
          }
        }
      };
      // Bases first: all intrinsic minimums, then those sized by content, then those sized by
      // max-content. The last two steps raise limits in the same way.
      step([](const Track& k) { return k.min_kind == TK::Auto || k.min_kind == TK::MinContent || k.min_kind == TK::MaxContent; },
           [&](GridItem& it) {
             return space == kMinContent || space == kMaxContent ? contribution(it, a, space) : minimum_contribution(it, a, space);
           },
           false);
      step([](const Track& k) { return k.min_kind == TK::MinContent || k.min_kind == TK::MaxContent; },
           [&](GridItem& it) { return contribution(it, a, kMinContent); }, false);
      step([](const Track& k) { return k.min_kind == TK::MaxContent; },
           [&](GridItem& it) { return contribution(it, a, kMaxContent); }, false);
      step([](const Track& k) { return k.max_kind == TK::MinContent || k.max_kind == TK::MaxContent || k.max_kind == TK::Auto; },
           [&](GridItem& it) { return contribution(it, a, kMinContent); }, true);
      step([](const Track& k) { return k.max_kind == TK::MaxContent || k.max_kind == TK::Auto; },
           [&](GridItem& it) { return contribution(it, a, kMaxContent); }, true);
    };
    std::vector<int> spans;
    for (const GridItem& it : items)
      if (it.span[a] > 1) spans.push_back(it.span[a]);
    std::sort(spans.begin(), spans.end());
    // Each distinct span is handled once, narrow ones first, so a wide item only asks for what the
    // narrower ones have not already provided.
    spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
    for (int span : spans) pass([&](const GridItem& it) { return it.span[a] == span && !crosses_flexible(it); });
    {
      // Only flexible tracks take space from items crossing them.
      std::vector<Track> saved = t;
      // Turning the other tracks into fixed ones makes the predicates in pass() skip them. Their
      // sizes still count towards what an item already has, and their kinds come back from the
      // saved copy below.
      for (Track& k : t)
        if (!k.flexible()) k.min_kind = TK::Fixed, k.max_kind = TK::Fixed;
      pass([&](const GridItem& it) { return it.span[a] > 1 && crosses_flexible(it); });
      for (size_t i = 0; i < t.size(); i++) {
        float base = t[i].base, limit = t[i].limit;
        t[i] = saved[i];
        t[i].base = base;
        t[i].limit = limit;
      }
    }
    // A track whose limit is still infinite, such as an auto track without items, has no reason to
    // grow and gets its base as limit.
    for (Track& k : t)
      if (!std::isfinite(k.limit)) k.limit = k.base;

    float gaps = t.empty() ? 0 : gap[a] * float(t.size() - 1);
    auto sum_base = [&] {
      float sum = gaps;
      for (const Track& k : t) sum += k.base;
      return sum;
    };
    // Maximise: grow tracks towards their growth limits.
    if (space == kMaxContent) {
      for (Track& k : t)
        if (!k.flexible()) k.base = k.limit;
    } else if (definite(space)) {
      float free = space - sum_base();
      std::vector<float> room(t.size()), got;
      // Flexible tracks get no room here. For bases of 50 and 50, limits of 80 and 200 and a space
      // of 200, the free 100 gives the first track 30 and the second 70, so they end at 80 and
      // 120.
      for (size_t i = 0; i < t.size(); i++) room[i] = t[i].flexible() ? 0 : max0(t[i].limit - t[i].base);
      if (free > 0) {
        fill_equally(room, got, free);
        for (size_t i = 0; i < t.size(); i++) t[i].base += got[i];
      }
    }
    // Flexible tracks.
    bool any_flex = false;
    for (const Track& k : t) any_flex |= k.flexible();
    // Under a min-content constraint flexible tracks stay at the floor set by their items.
    if (any_flex && space != kMinContent) {
      // The size of 1fr filling `fill` over tracks [from, from + span): flexible tracks whose base
      // is more than their share count as fixed, largest first.
      auto find_fr = [&](int from, int span, float fill) {
        float leftover = fill - gap[a] * float(span - 1), flex = 0;
        std::vector<int> flexible;
        for (int i = from; i < from + span; i++) {
          const Track& k = t[size_t(i)];
          if (k.flexible() && k.fr > 0) {
            flexible.push_back(i);
            flex += k.fr;
          } else {
            leftover -= k.base;
          }
        }
        // Sorted by the fr size each base would require, largest first, so the loop can stop at
        // the first track that fits within its share.
        std::sort(flexible.begin(), flexible.end(), [&](int x, int y) {
          return t[size_t(x)].base / t[size_t(x)].fr > t[size_t(y)].base / t[size_t(y)].fr;
        });
        float fr = 0;
        for (size_t j = 0; j <= flexible.size(); j++) {
          // Fractions below 1 are divided by 1, so a lone 0.5fr track in 200 yields an fr of 200
          // and ends at 100, leaving the rest empty.
          fr = flex > 0 ? max0(leftover) / std::max(flex, 1.0f) : 0;
          if (j == flexible.size()) break;
          const Track& k = t[size_t(flexible[j])];
          // For a space of 300 and two 1fr tracks with bases of 200 and 0, the first share is 150.
          // The first track needs more and is set aside at 200, and the fr drops to 100 for the
          // other.
          if (k.base <= fr * k.fr) break;
          leftover -= k.base;  // more than its share: fixed at its base
          flex -= k.fr;
        }
        return fr;
      };
      float fr;
      if (definite(space)) {
        fr = find_fr(0, int(t.size()), space);
      } else {
        // With no definite space, the fr is the largest that any flexible base or any item
        // crossing a flexible track asks for. An item with a max-content of 120 alone in a 2fr
        // track asks for 60, which makes the track 120.
        fr = 0;
        for (const Track& k : t)
          if (k.flexible()) fr = std::max(fr, k.fr > 1 ? k.base / k.fr : k.base);
        for (GridItem& it : items) {
          bool crosses = false;
          for (int i = it.start[a]; i < it.start[a] + it.span[a]; i++) crosses |= t[size_t(i)].flexible();
          if (crosses) fr = std::max(fr, find_fr(it.start[a], it.span[a], contribution(it, a, kMaxContent)));
        }
      }
      // The base is a floor, so a track whose items need more than its share does not shrink below
      // them.
      for (Track& k : t)
        if (k.flexible()) k.base = std::max(k.base, fr * k.fr);
    }
    // Stretch auto tracks into what is left.
    const std::optional<AlignContent>& distribution = a == 0 ? s.justify_content : s.align_content;
    // An unset alignment counts as stretch for the tracks: the remaining space goes in equal parts
    // to those with an auto maximum.
    if (definite(space) && (!distribution || *distribution == AlignContent::Stretch)) {
      float free = space - sum_base();
      size_t autos = 0;
      for (const Track& k : t) autos += k.max_kind == TK::Auto;
      if (free > 0 && autos)
        for (Track& k : t)
          if (k.max_kind == TK::Auto) k.base += free / float(autos);
    }
    return sum_base();
  };

  // Columns: the container's width first when it is not given (fit-content), then the tracks.
  if (!has(inner[0])) {
    float w;
    if (in.avail[0] == kMinContent) {
      w = size_tracks(0, kMinContent);
    } else {
      w = size_tracks(0, kMaxContent);
      // Fit-content width: if the max-content size does not fit, take the available space but no
      // less than the min-content size. With 500 wanted, 300 available, 20 of padding and a
      // minimum of 180, the inner width becomes 280.
      if (definite(in.avail[0]) && w + b.pb[0] > in.avail[0])
        w = std::max(size_tracks(0, kMinContent), in.avail[0] - b.pb[0]);
    }
    inner[0] = max0(std::max(clamp_opt(w + b.pb[0], b.min[0], b.max[0]), b.pb[0]) - b.pb[0]);
  }
  // The calls above sized the tracks under a constraint. This one sizes them for the actual width
  // and must come before anything reads a column area.
  size_tracks(0, inner[0]);
  // The width each item gets, which its height contributions depend on.
  for (GridItem& it : items) {
    const Style& k = styles[it.node];
    const Length* m[4] = {&k.margin.top, &k.margin.right, &k.margin.bottom, &k.margin.left};
    // All four margins, top and bottom included, take their percentages from the width of the
    // area, which is known only now.
    for (int i = 0; i < 4; i++) it.margin[i] = resolve0(*m[i], area(it, 0));
    float room = area(it, 0) - margins(it, 0);
    const float area_w[2] = {area(it, 0), kNone};
    Box kb = box(it.node, area_w, false);
    it.box = kb;
    if (has(kb.size[0])) it.size[0] = std::max(clamp_opt(kb.size[0], kb.min[0], kb.max[0]), kb.pb[0]);
    else if (stretched(it, 0)) it.size[0] = std::max(clamp_opt(room, kb.min[0], kb.max[0]), kb.pb[0]);
    else {
      // An item with auto margins and no width of its own is not stretched, but measured in the
      // room its area offers.
      float known[2] = {kNone, kNone}, parent[2] = {area(it, 0), kNone}, av[2] = {max0(room), kMaxContent};
      it.size[0] = measure_axis(it.node, 0, known, parent, av);
    }
  }
  const float row_space = has(inner[1]) ? inner[1] : kMaxContent;
  float rows_total = size_tracks(1, row_space);
  if (!has(inner[1])) {
    inner[1] = max0(std::max(clamp_opt(rows_total + b.pb[1], b.min[1], b.max[1]), b.pb[1]) - b.pb[1]);
    // The rows were sized as if the height were unlimited. When a limit changes the result they
    // are sized again: rows of 80 under a minimum height of 200 get 200, which auto rows can
    // stretch into.
    if (inner[1] != rows_total) size_tracks(1, inner[1]);  // min or max height changed the space
  }

  // Track positions with content alignment.
  for (int a = 0; a < 2; a++) {
    std::vector<Track>& t = tracks[a];
    float sum = t.empty() ? 0 : gap[a] * float(t.size() - 1);
    for (const Track& k : t) sum += k.base;
    AlignContent mode = (a == 0 ? s.justify_content : s.align_content).value_or(AlignContent::Start);
    // Stretching has already been done inside size_tracks, so any space still left stays at the
    // end.
    if (mode == AlignContent::Stretch) mode = AlignContent::Start;
    float first, between;
    distribute(mode, inner[a] - sum, t.size(), false, first, between);
    float pos = b.start(a) + first;
    for (Track& k : t) {
      k.pos = pos;
      pos += k.base + gap[a] + between;
    }
  }

  Output out;
  out.size[0] = has(outer[0]) ? outer[0] : inner[0] + b.pb[0];
  out.size[1] = has(outer[1]) ? outer[1] : inner[1] + b.pb[1];

  // Heights and positions of the items inside their areas.
  for (GridItem& it : items) {
    const int sides[2][2] = {{3, 1}, {0, 2}};
    float area_size[2] = {area(it, 0), area(it, 1)};
    {
      // Resolved again now that the row height is known, so percentage heights have a base. The
      // first time, only the width was available.
      it.box = box(it.node, area_size, false);
      const Box& kb = it.box;
      float room = area_size[1] - margins(it, 1);
      if (has(kb.size[1])) it.size[1] = std::max(clamp_opt(kb.size[1], kb.min[1], kb.max[1]), kb.pb[1]);
      else if (stretched(it, 1) && !has(kb.ratio)) it.size[1] = std::max(clamp_opt(room, kb.min[1], kb.max[1]), kb.pb[1]);
      else {
        // Reached when the height is neither given nor stretched, which includes items with an
        // aspect ratio. Their height follows from the width fixed earlier.
        float known[2] = {it.size[0], kNone}, av[2] = {it.size[0], max0(room)};
        it.size[1] = measure_axis(it.node, 1, known, area_size, av);
      }
    }
    for (int a = 0; a < 2; a++) {
      float free = area_size[a] - it.size[a] - margins(it, a);
      float off = 0;
      bool auto_start = it.margin_auto[sides[a][0]], auto_end = it.margin_auto[sides[a][1]];
      if (auto_start || auto_end) {
        // Auto margins take only positive free space, half each when both sides are auto. The
        // alignments below also apply negative space, so a centred item that is too large
        // overflows on both sides.
        if (free > 0) off = auto_start && auto_end ? free / 2 : auto_start ? free : 0;
      } else {
        switch (self_align(it, a)) {
          case AlignItems::End:
          case AlignItems::FlexEnd: off = free; break;
          case AlignItems::Center: off = free / 2; break;
          default: break;
        }
      }
      it.pos[a] = tracks[a][size_t(it.start[a])].pos + it.margin[sides[a][0]] + off;
    }
  }
  if (in.need_baseline && !items.empty()) {
    // The baseline is the bottom edge of the item that comes first by row, then by column,
    // whatever the order of the children. Of two items starting in the same cell the earlier one
    // is kept.
    const GridItem* first = &items.front();
    for (const GridItem& it : items)
      if (it.start[1] < first->start[1] || (it.start[1] == first->start[1] && it.start[0] < first->start[0])) first = &it;
    out.baseline = first->pos[1] + first->size[1];
  }
  if (!in.perform) return out;

  float content[2] = {0, 0};
  for (GridItem& it : items) {
    Input ci;
    // The final size is passed as known, while percentages inside the item refer to its grid area
    // and not to the whole container.
    ci.known[0] = it.size[0];
    ci.known[1] = it.size[1];
    ci.parent[0] = area(it, 0);
    ci.parent[1] = area(it, 1);
    ci.avail[0] = it.size[0];
    ci.avail[1] = it.size[1];
    ci.perform = true;
    // A height that came from the content is no base for the children's percentages.
    if (!has(it.box.size[1]) && !(stretched(it, 1) && !has(it.box.ratio))) ci.indefinite = 2;
    Output o = compute(it.node, ci);
    float x = it.pos[0], y = it.pos[1];
    // Applied after every item has its position, so a relative offset moves only this box. The
    // stored layout is then what grow_content reads.
    relative_offset(styles[it.node], ci.parent, x, y);
    set_layout(it.node, x, y, o);
    grow_content(content, layouts[it.node]);
  }
  // An absolute child without insets stands at the padding corner of the container. It gets no
  // room and no alignment, so the tracks have no influence on it.
  const float static_pos[2] = {b.padding[3], b.padding[0]};
  for (uint32_t c : kids(n))
    if (styles[c].position == Position::Absolute && styles[c].display != Display::None)
      absolute(c, b, out.size, static_pos, kNoRoom, kNoAlign, content);
  // Item positions already include the leading padding and border, so only the right and bottom
  // sides are added.
  out.content[0] = content[0] + b.padding[1] + b.border[1];
  out.content[1] = content[1] + b.padding[2] + b.border[2];
  return out;
}

}  // namespace zoda_layout
