/*
 * Cuts and layers the styling of visible text. Text runs carry only lengths, so a run's position
 * is the sum of those before it, and the functions that split runs keep a running offset; styled
 * ranges carry their own byte positions. `compose_visible_styles` stacks the style sources,
 * calling on `compose_decoration_collections` for decorations, and clips the result to the visible
 * lines. The run functions cut out a line's share, recolour text over backgrounds, underline
 * marked text and move run ends off the middle of a character. Nothing is kept between calls.
 */
#include "kit/base/input/editor/text_runs.h"

#include <algorithm>

namespace dedo_rive::input {

namespace text_runs_detail {

zoda::TextRun with_len(const zoda::TextRun& run, size_t len) {
  zoda::TextRun out = run;
  out.len = len;
  return out;
}

// A merge of two style lists, the second laid over the first.
std::vector<StyledRange> layered(std::span<const StyledRange> lower, std::span<const StyledRange> upper) {
  std::vector<StyledRange> out;
  out.reserve(4);
  zoda::style::CombinedHighlights merged = zoda::style::combine_highlights(lower, upper);
  while (std::optional<StyledRange> piece = merged.next()) out.push_back(std::move(*piece));
  return out;
}

// UTF-8 continuation bytes have the top bits 10, so any other byte starts a character. In a
// two-byte character 0 and 2 are boundaries and 1 is not; an index past the end is never one.
bool is_char_boundary(std::string_view text, size_t i) {
  return i == 0 || i == text.size() || (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80);
}

}  // namespace text_runs_detail

std::vector<zoda::TextRun> runs_for_range(std::span<const zoda::TextRun> runs, size_t base, zoda::IndexRange range) {
  std::vector<zoda::TextRun> out;
  if (range.empty()) return out;  // a reversed window would underflow the lengths
  // Runs count from 0 and `range` from `base`. With runs of 4 and 6, base 2 and range 0..5, the
  // window is 2..7 and the result is runs of 2 and 3.
  const size_t lo = base + range.start, hi = base + range.end;
  size_t p = 0;
  for (const zoda::TextRun& run : runs) {
    const size_t q = p + run.len;
    if (q <= lo) {
      p = q;
      continue;
    }
    if (p >= hi) break;
    const size_t len = std::min(q, hi) - std::max(p, lo);
    if (len > 0) out.push_back(text_runs_detail::with_len(run, len));
    p = q;
  }
  return out;
}

// The input runs must count the line feeds, because `p` does: "ab\ncd" under one run of 5 gives
// two lines with a run of 2 each. An empty placeholder gives one empty line, and a trailing feed
// adds one at the end.
std::vector<PlaceholderLine> placeholder_line_runs(std::string_view placeholder, std::span<const zoda::TextRun> runs) {
  std::vector<PlaceholderLine> out;
  size_t p = 0;
  for (;;) {
    const size_t feed = placeholder.find('\n', p);
    const size_t end = feed == std::string_view::npos ? placeholder.size() : feed;
    const size_t n = end - p;
    out.push_back({zoda::SharedString(placeholder.substr(p, n)), runs_for_range(runs, p, {0, n})});
    if (feed == std::string_view::npos) break;
    p = end + 1;  // the line feed belongs to no run
  }
  return out;
}

// Both lists must be sorted by start: `j` only moves forward, so a style starting before its
// predecessor could miss lines already passed.
std::vector<StyledRange> clip_styles_to_ranges(std::vector<StyledRange> styles,
                                               std::span<const zoda::IndexRange> line_ranges) {
  std::vector<StyledRange> out;
  out.reserve(styles.size());
  size_t j = 0;
  for (StyledRange& styled : styles) {
    const auto [s, e] = styled.first;
    while (j < line_ranges.size() && line_ranges[j].end <= s) ++j;
    for (size_t k = j; k < line_ranges.size() && line_ranges[k].start < e; ++k) {
      const size_t start = std::max(s, line_ranges[k].start), end = std::min(e, line_ranges[k].end);
      if (start < end) out.push_back({{start, end}, styled.second});
    }
  }
  return out;
}

// `start` is the first run's offset in the segments' coordinates. A run of 10 at 10 with a dark
// segment 13..16 becomes 3 bytes unchanged, 3 in white and 4 unchanged.
std::vector<zoda::TextRun> split_runs_by_bg_segments(size_t start, std::span<const zoda::TextRun> runs,
                                               std::span<const BackgroundSegment> segments) {
  std::vector<zoda::TextRun> out;
  out.reserve(runs.size());
  size_t a = start;
  size_t first = 0;  // segments before it end at or before the current run
  for (const zoda::TextRun& run : runs) {
    const size_t r = a + run.len;
    while (first < segments.size() && segments[first].range.end <= a) ++first;
    size_t pos = a;
    for (size_t i = first; i < segments.size(); ++i) {
      const auto [s, e] = segments[i].range;
      if (s >= r) break;  // sorted: no later segment reaches this run
      // Where segments overlap the earlier one wins, and a later one colours only what is left
      // beyond it.
      if (pos >= e) continue;
      if (s > pos) out.push_back(text_runs_detail::with_len(run, s - pos));
      const size_t lo = std::max(s, pos), hi = std::min(e, r);
      if (lo < hi) {
        zoda::TextRun piece = text_runs_detail::with_len(run, hi - lo);
        // White on a background of lightness below 0.5, black otherwise; the run's own colour and
        // alpha are replaced.
        piece.color = zoda::hsla(0.0f, 0.0f, segments[i].color.l < 0.5f ? 1.0f : 0.0f, 1.0f);
        out.push_back(std::move(piece));
      }
      // May lie past the run's end, in which case no tail is left; the next run meets the same
      // segment again, as `first` skips only those that end by its start.
      pos = e;
    }
    if (pos < r) out.push_back(text_runs_detail::with_len(run, r - pos));
    a = r;
  }
  return out;
}

// `run_range` must span exactly `run.len` bytes, since the pieces are measured from it. A run at
// 10..20 with 13..16 marked gives 3, 3 and 4; empty pieces are left out.
ImeRuns split_run_for_ime_underline(zoda::TextRun run, zoda::IndexRange run_range, std::optional<zoda::IndexRange> marked,
                                    const zoda::UnderlineStyle& underline) {
  ImeRuns out;
  if (run.len == 0) return out;
  const size_t a = run_range.start, b = run_range.end;
  // An empty mark, or one that merely touches the run's edge, leaves the run whole.
  if (!marked || std::max(marked->start, a) >= std::min(marked->end, b)) {
    out.push_back(std::move(run));
    return out;
  }
  const size_t lo = std::max(marked->start, a), hi = std::min(marked->end, b);
  if (lo > a) out.push_back(text_runs_detail::with_len(run, lo - a));
  zoda::TextRun inside = text_runs_detail::with_len(run, hi - lo);
  inside.underline = underline;
  out.push_back(std::move(inside));
  if (b > hi) out.push_back(text_runs_detail::with_len(run, b - hi));
  return out;
}

zoda::UnderlineStyle ime_underline(zoda::Hsla text_color) {
  return zoda::UnderlineStyle{zoda::px(1.0f), text_color, false};
}

std::optional<std::vector<zoda::TextRun>> align_runs_to_char_boundaries(std::string_view text,
                                                                  std::span<const zoda::TextRun> runs) {
  const size_t len = text.size();
  size_t end = 0;
  bool valid = true;
  for (const zoda::TextRun& run : runs) {
    end += run.len;
    if (end > len || !text_runs_detail::is_char_boundary(text, end)) {
      valid = false;
      break;
    }
  }
  // No value means the given runs can be used as they are. Runs that stop short of the text's end
  // also pass, if they stop on a boundary.
  if (valid) return std::nullopt;

  std::vector<zoda::TextRun> out;
  out.reserve(runs.size());
  // Targets follow the given lengths, so one misplaced boundary does not shift the later ones.
  size_t target = 0, emitted = 0;
  for (const zoda::TextRun& run : runs) {
    target = std::min(len, target + run.len);
    size_t e = target;
    while (e < len && !text_runs_detail::is_char_boundary(text, e)) ++e;
    // A boundary inside a character moves forward, so the character goes to the run it starts in.
    // For one ASCII letter and a two-byte character, runs of 2 and 1 become a single run of 3; the
    // second has nothing left and is dropped.
    if (e > emitted) {
      out.push_back(text_runs_detail::with_len(run, e - emitted));
      emitted = e;
    }
  }
  return out;
}

std::optional<std::vector<StyledRange>> compose_decoration_collections(
    std::vector<StyledRange> styles, const DecorationCollections<TextDecoration>& collections, zoda::IndexRange window) {
  std::vector<const DecorationCollection<TextDecoration>*> list;
  list.reserve(collections.collections.size());
  for (const auto& [key, collection] : collections.collections) list.push_back(&collection);

  std::vector<StyledRange> clipped;
  // Backwards, each laid over the result so far, so the first collection in the container's order
  // ends up on top.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    const DecorationCollection<TextDecoration>& collection = **it;
    // In item order: of the overlapping ones, an earlier item lies under a later one.
    const std::vector<size_t> hits = collection.overlapping(window);
    // Skipping before the seed keeps an untouched, unstyled window empty, which is returned as no
    // value.
    if (hits.empty()) continue;
    // The seed makes the merge cover the whole window without gaps.
    if (styles.empty()) styles.push_back({{window.start, window.end}, {}});
    clipped.clear();
    for (size_t position : hits) {
      const TextDecoration& d = collection.items[position];
      clipped.push_back({{std::max(d.range.start, window.start), std::min(d.range.end, window.end)}, d.style});
    }
    styles = text_runs_detail::layered(styles, clipped);
  }
  if (styles.empty()) return std::nullopt;
  return styles;
}

std::optional<std::vector<StyledRange>> compose_visible_styles(VisibleStyleSources sources) {
  // Without highlighting only decorations can apply, and they are returned without being clipped
  // to the line ranges. Masked text gets none on either path.
  if (!sources.highlighted) {
    if (sources.masked || !sources.decorations) return std::nullopt;
    return compose_decoration_collections({}, *sources.decorations, sources.window);
  }
  // Each source lies over the ones before it (syntax, semantic tokens, the link, decorations,
  // diagnostics), so where several style one piece the result never depends on the merge's order.
  std::vector<StyledRange> styles = std::move(sources.syntax);
  if (!sources.semantic_tokens.empty() || sources.link) {
    std::vector<StyledRange> upper = std::move(sources.semantic_tokens);
    if (sources.link) {
      StyledRange link = std::move(*sources.link);
      // Without a colour of its own the underline takes the text's.
      link.second.underline = zoda::UnderlineStyle{zoda::px(1.0f), std::nullopt, false};
      upper.push_back(std::move(link));
    }
    styles = text_runs_detail::layered(styles, upper);
  }
  if (!sources.masked && sources.decorations) {
    std::optional<std::vector<StyledRange>> decorated =
        compose_decoration_collections(std::move(styles), *sources.decorations, sources.window);
    // No value here means there was neither a style nor a decoration, so later layers start from
    // an empty list.
    styles = decorated ? std::move(*decorated) : std::vector<StyledRange>();
  }
  // Merging with nothing would give the same list again, at the cost of a sort.
  if (!sources.diagnostics.empty()) styles = text_runs_detail::layered(styles, sources.diagnostics);
  // The clipping needs ascending starts. When no layer was merged in, the syntax list arrives here
  // as given, so it must already be sorted.
  return clip_styles_to_ranges(std::move(styles), sources.line_ranges);
}

}  // namespace dedo_rive::input
