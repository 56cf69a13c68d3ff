#include "kit/base/input/editor/display_map/text_wrapper.h"

#include <unicode/ubrk.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "zoda/app/app.h"
#include "zoda/base/error.h"
#include "zoda/base/utf8.h"
#include "zoda/text_system/text_system.h"

namespace dedo_rive::input {

namespace {

constexpr size_t kMaxWrapIndent = 256;

// One break of a line: where the next row starts and the continuation indent it was measured
// with.
struct LineBreak {
  size_t offset = 0;
  uint32_t indent = 0;
};

bool wider(double width, zoda::Pixels room) { return zoda::Pixels(float(width)) > room; }

// Whether the text has a letter of some script. A piece without one (digits, punctuation,
// symbols) is shaped under the script the shaper guesses for it, which need not be its line's.
bool has_script(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      if (unsigned((byte | 0x20) - 'a') < 26) return true;
      ++i;
      continue;
    }
    const zoda::utf8::Decoded d = zoda::utf8::decode(s, i);
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(UChar32(d.ch), &status);
    if (U_SUCCESS(status) && script > USCRIPT_INHERITED && script != USCRIPT_UNKNOWN) return true;
    i += d.len;
  }
  return false;
}

bool is_ascii(std::string_view s) {
  unsigned char any = 0;
  for (char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

}  // namespace

// Everything one pass of wrapping needs: the break iterators (kept between passes, they are
// costly to open) and, for the pass, the shaping context and scratch lists.
struct TextWrapper::Shaper {
  UBreakIterator* clusters = nullptr;
  UBreakIterator* breaks = nullptr;

  // Set for one pass by `begin`.
  std::optional<zoda::WindowTextSystem> window_text;
  std::optional<zoda::LineWrapperHandle> fragment_wrapper;
  zoda::FontId font_id;
  const TextWrapper* owner = nullptr;

  std::vector<size_t> cluster_ends;  // G
  std::vector<size_t> opportunities;  // B, each also in G
  // Of the line's shaping, summed before each byte: the advances, their magnitudes and the glyphs.
  std::vector<double> prefix;
  std::vector<double> magnitude;
  std::vector<uint32_t> glyphs;
  // Per byte: whether a shaped cluster starts there and whether the shaper marked a cut there
  // unsafe (the pieces on either side would shape differently).
  static constexpr uint8_t kClusterStart = 1, kUnsafe = 2;
  std::vector<uint8_t> cuts;
  std::string line_copy;

  Shaper() = default;
  Shaper(const Shaper&) = delete;
  Shaper& operator=(const Shaper&) = delete;
  ~Shaper() {
    if (clusters) ubrk_close(clusters);
    if (breaks) ubrk_close(breaks);
  }

  void begin(const TextWrapper& wrapper, zoda::App& cx) {
    owner = &wrapper;
    if (!wrapper.wrap_width_) return;
    window_text.emplace(cx.text_system());
    font_id = cx.text_system()->resolve_font(wrapper.font_);
    if (!clusters) {
      UErrorCode status = U_ZERO_ERROR;
      clusters = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
      breaks = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
      if (U_FAILURE(status)) zoda::fatal("the break iterators could not be opened");
    }
  }
  void end() {
    fragment_wrapper.reset();
    window_text.reset();
    owner = nullptr;
  }

  std::shared_ptr<const zoda::text_system::LineLayout> shape(std::string_view text) {
    return window_text->layout_line(text, owner->font_size_, font_id);
  }
  double shaped_width(std::string_view text) { return shape(text)->width.value; }

  // The rows of one line: S with its absolute start offset p.
  LineItem wrap_line(std::string_view s, size_t p) {
    LineItem item;
    item.len = s.size();
    std::vector<LineBreak> found;
    if (owner->wrap_width_ && !s.empty()) found = break_line(s, p);
    size_t start = 0;
    for (const LineBreak& b : found) {
      // Rows are contiguous and never empty: a break that does not advance is no break.
      if (b.offset <= start || b.offset > s.size()) continue;
      item.rows.push_back({start, b.offset});
      start = b.offset;
    }
    if (start < s.size() || item.rows.empty()) item.rows.push_back({start, s.size()});
    if (owner->wrapping_indent_ && !found.empty()) item.indent = found.back().indent;
    // Done with the line's shapings: the cache keeps no more than this line and the one before.
    if (window_text) window_text->line_layout_cache().finish_frame();
    return item;
  }

  std::vector<LineBreak> break_line(std::string_view s, size_t p) {
    if (auto fragments = inline_breaks(s, p)) return std::move(*fragments);
    return text_breaks(s);
  }

  // Lines with inline chips: the framework's fragment wrapper decides. Without the wrapping
  // indent the rest after the first break is broken again as a line of its own.
  std::optional<std::vector<LineBreak>> inline_breaks(std::string_view s, size_t p) {
    const InlineMetrics& metrics = owner->inline_metrics_;
    if (metrics.empty()) return std::nullopt;
    auto chips = chips_in(s, p);
    if (chips.empty()) return std::nullopt;
    zoda::Pixels width = *owner->wrap_width_;
    if (!fragment_wrapper) fragment_wrapper.emplace(window_text->text_system().line_wrapper(owner->font_, owner->font_size_));
    std::vector<LineBreak> out;
    size_t from = 0;
    for (;;) {
      std::vector<zoda::text_system::WrapFragment> fragments;
      size_t prev = from;
      for (const InlineMetric* m : chips) {
        size_t a = m->start - p, b = m->end - p;
        if (a < from) continue;
        if (a > prev) fragments.push_back(zoda::text_system::WrapFragment::text_of(s.substr(prev, a - prev)));
        fragments.push_back(zoda::text_system::WrapFragment::inline_of(m->width, b - a));
        prev = b;
      }
      if (prev < s.size()) fragments.push_back(zoda::text_system::WrapFragment::text_of(s.substr(prev)));
      auto boundaries = (*fragment_wrapper)->wrap_boundaries(fragments, width);
      if (owner->wrapping_indent_) {
        while (auto b = boundaries.next()) out.push_back({from + b->ix, b->next_indent});
        return out;
      }
      auto first = boundaries.next();
      if (!first || first->ix == 0) return out;
      from += first->ix;
      out.push_back({from, 0});
      if (from >= s.size()) return out;
    }
  }

  // The chips wholly inside the line, on character boundaries of it.
  std::vector<const InlineMetric*> chips_in(std::string_view s, size_t p) {
    const InlineMetrics& metrics = owner->inline_metrics_;
    auto first = std::partition_point(metrics.begin(), metrics.end(), [&](const InlineMetric& m) { return m.end <= p; });
    std::vector<const InlineMetric*> out;
    auto boundary = [&](size_t i) { return i == s.size() || (i < s.size() && (uint8_t(s[i]) & 0xC0) != 0x80); };
    for (auto it = first; it != metrics.end() && it->start < p + s.size(); ++it) {
      if (it->start < p || it->end > p + s.size() || it->end < it->start) continue;
      if (!boundary(it->start - p) || !boundary(it->end - p)) continue;
      out.push_back(&*it);
    }
    return out;
  }

  void segment(std::string_view s) {
    cluster_ends.clear();
    opportunities.clear();
    UErrorCode status = U_ZERO_ERROR;
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, s.data(), int64_t(s.size()), &status);
    // In ASCII every byte is a cluster of its own but CR before LF, and a line holds no LF.
    const bool ascii = is_ascii(s);
    if (!ascii) ubrk_setUText(clusters, &text, &status);
    ubrk_setUText(breaks, &text, &status);
    if (U_FAILURE(status)) zoda::fatal("a line could not be segmented");
    if (ascii) {
      cluster_ends.resize(s.size());
      for (size_t i = 0; i < s.size(); ++i) cluster_ends[i] = i + 1;
    } else {
      for (int32_t at = ubrk_next(clusters); at != UBRK_DONE; at = ubrk_next(clusters))
        cluster_ends.push_back(size_t(at));
    }
    if (cluster_ends.empty() || cluster_ends.back() != s.size()) cluster_ends.push_back(s.size());
    auto g = cluster_ends.begin();
    for (int32_t at = ubrk_next(breaks); at != UBRK_DONE; at = ubrk_next(breaks)) {
      g = std::lower_bound(g, cluster_ends.end(), size_t(at));
      if (g != cluster_ends.end() && *g == size_t(at)) opportunities.push_back(size_t(at));
    }
    utext_close(&text);
  }

  // The line's glyphs summed by the bytes they draw: the width of s[a..b) is about
  // prefix[b] - prefix[a] when a and b are cluster edges.
  void measure_prefixes(const zoda::text_system::LineLayout& layout, size_t n) {
    prefix.assign(n + 1, 0.0);
    magnitude.assign(n + 1, 0.0);
    glyphs.assign(n + 1, 0);
    cuts.assign(n + 1, 0);
    for (const auto& run : layout.runs)
      for (const auto& glyph : run.glyphs) {
        if (glyph.index >= n) continue;
        prefix[glyph.index + 1] += glyph.advance.value;
        magnitude[glyph.index + 1] += std::fabs(glyph.advance.value);
        ++glyphs[glyph.index + 1];
        cuts[glyph.index] |= kClusterStart | (glyph.unsafe_to_break ? kUnsafe : 0);
      }
    for (size_t i = 1; i <= n; ++i) {
      prefix[i] += prefix[i - 1];
      magnitude[i] += magnitude[i - 1];
      glyphs[i] += glyphs[i - 1];
    }
  }

  // Whether s[a..b), shaped on its own, is known to be as wide as the line's advances say, to
  // within what keeps it on the same side of `room`: both cuts fall between clusters the shaper
  // marked safe, the piece has a letter of a script (so it is shaped under its line's), and the
  // width is further from the room than the two sums' rounding can carry it.
  bool measured_by_line(std::string_view s, size_t a, size_t b, zoda::Pixels room) const {
    auto safe = [&](size_t at) { return at == 0 || at == s.size() || cuts[at] == kClusterStart; };
    if (!safe(a) || !safe(b)) return false;
    // The piece shaped alone sums its advances in floats: each step may round by 2^-24 of the
    // running total; the width then rounds once more on its way to a float.
    const double bound = double(glyphs[b] - glyphs[a] + 2) * 0x1p-24 * (magnitude[b] - magnitude[a]) +
                         0x1p-22 * std::fabs(double(room.value)) + 1e-6;
    if (std::fabs(prefix[b] - prefix[a] - double(room.value)) <= bound) return false;
    return has_script(s.substr(a, b - a));
  }

  std::vector<LineBreak> text_breaks(std::string_view s) {
    const zoda::Pixels wrap = *owner->wrap_width_;
    auto line = shape(s);
    std::vector<LineBreak> out;
    if (!(line->width > wrap)) return out;  // the whole line fits its first row

    size_t k = 0;
    if (owner->wrapping_indent_) {
      while (k < s.size() && s[k] == ' ') ++k;
      k = std::min(k, kMaxWrapIndent);
    }
    segment(s);
    measure_prefixes(*line, s.size());
    const double indent_width = prefix[k] - prefix[0];
    const std::vector<size_t>& g = cluster_ends;
    const size_t n = s.size();

    size_t e = 0, w = 0;
    for (;;) {
      const zoda::Pixels room = e == 0 ? wrap : wrap - zoda::Pixels(float(indent_width));
      auto too_wide = [&](size_t end) { return wider(prefix[end] - prefix[e], room); };
      const size_t r = g.size() - w;
      // Doubling probe, then bisection, over the counts of clusters.
      size_t lo = 0, hi = 0;
      for (size_t c = 1;; c *= 2) {
        c = std::min(c, r);
        if (too_wide(g[w + c - 1])) {
          hi = c;
          break;
        }
        lo = c;
        if (c == r) break;
      }
      if (hi) {
        while (lo + 1 < hi) {
          size_t mid = (lo + hi) / 2;
          (too_wide(g[w + mid - 1]) ? hi : lo) = mid;
        }
      }
      size_t h = g[w + std::max<size_t>(lo, 1) - 1];
      size_t end = h == n ? n : row_end(e, h, k);
      // The row as it will be drawn, on its own: its width is the line's where the cuts cannot
      // change its glyphs, else it is shaped. A row wider alone steps back a cluster at a time.
      auto fits_alone = [&](size_t row_end) {
        if (e == 0 && row_end == n) return !(line->width > room);
        if (measured_by_line(s, e, row_end, room)) return !too_wide(row_end);
        return !wider(shaped_width(s.substr(e, row_end - e)), room);
      };
      while (!fits_alone(end)) {
        auto before = std::lower_bound(g.begin() + w, g.end(), end);  // the cluster ending at `end`
        if (before == g.begin() + w) break;                          // one cluster: it stays
        end = row_end(e, *(before - 1), k);
      }
      if (end == n) break;
      out.push_back({end, uint32_t(k)});
      e = end;
      w = size_t(std::upper_bound(g.begin(), g.end(), e) - g.begin());
    }
    return out;
  }

  // Where a row from e whose text fits up to cluster end h ends: at the last break opportunity
  // that fits, unless that is at the row's start or (on the first row) inside the indentation;
  // then at h, inside a word.
  size_t row_end(size_t e, size_t h, size_t k) const {
    auto it = std::upper_bound(opportunities.begin(), opportunities.end(), h);
    if (it == opportunities.begin()) return h;
    size_t q = *(it - 1);
    return q > e && (e > 0 || q > k) ? q : h;
  }
};

TextWrapper::TextWrapper(zoda::Font font, zoda::Pixels font_size, std::optional<zoda::Pixels> wrap_width)
    : wrap_width_(wrap_width), font_(std::move(font)), font_size_(font_size) {}
TextWrapper::~TextWrapper() = default;
TextWrapper::TextWrapper(TextWrapper&&) noexcept = default;
TextWrapper& TextWrapper::operator=(TextWrapper&&) noexcept = default;

void TextWrapper::update(const Rope& text, ByteRange range, std::string_view inserted, zoda::App& cx) {
  rewrap(text, range, inserted.size(), cx);
}

void TextWrapper::rewrap(const Rope& text, ByteRange range, size_t inserted_len, zoda::App& cx) {
  if (range.end < range.start) std::swap(range.start, range.end);
  if (!shaper_) shaper_ = std::make_unique<Shaper>();
  Shaper& shaper = *shaper_;
  shaper.begin(*this, cx);

  // Before the first fill there are no old lines to keep: every line is wrapped.
  const bool whole = lines_.empty();
  size_t first = 0, final = 0;
  size_t a = 0, b = text.line_count() - 1;
  if (!whole) {
    const size_t last = lines_.size() - 1;
    first = std::min(last, text_.offset_to_line(range.start));
    final = std::min(last, text_.offset_to_line(range.end));
    a = text.offset_to_line(range.start);
    b = text.offset_to_line(std::min(text.len(), range.start + inserted_len));
  }

  std::vector<LineItem> items;
  items.reserve(b - a + 1);
  for (size_t line = a; line <= b; ++line) {
    const size_t start = text.line_to_offset(line);
    const size_t end = text.line_end_offset(line);
    std::string_view s;
    Rope::ChunkRef chunk = text.chunk_at(start, Bias::Right);
    if (chunk.start <= start && end <= chunk.start + chunk.text.size()) {
      s = chunk.text.substr(start - chunk.start, end - start);
    } else {
      shaper.line_copy = text.text_in({start, end});
      s = shaper.line_copy;
    }
    items.push_back(shaper.wrap_line(s, start));
  }
  shaper.end();

  if (whole)
    lines_ = Lines::from_items(std::move(items));
  else
    lines_.splice(first, final + 1, std::move(items));
  text_ = text;
}

void TextWrapper::set_wrap_width(std::optional<zoda::Pixels> wrap_width, zoda::App& cx) {
  if (wrap_width_ == wrap_width) return;
  wrap_width_ = wrap_width;
  rewrap_all(cx);
}

void TextWrapper::set_font(const zoda::Font& font, zoda::Pixels font_size, zoda::App& cx) {
  if (font_ == font && font_size_ == font_size) return;
  font_ = font;
  font_size_ = font_size;
  rewrap_all(cx);
}

void TextWrapper::set_wrapping_indent(bool wrapping_indent, zoda::App& cx) {
  if (wrapping_indent_ == wrapping_indent) return;
  wrapping_indent_ = wrapping_indent;
  rewrap_all(cx);
}

void TextWrapper::set_inline_metrics(InlineMetrics metrics, zoda::App& cx) {
  if (metrics == inline_metrics_) return;
  // The chips in one list that the other does not have at the same place.
  std::vector<ByteRange> changed;
  size_t i = 0, j = 0;
  const InlineMetrics& old = inline_metrics_;
  while (i < old.size() || j < metrics.size()) {
    if (i < old.size() && j < metrics.size() && old[i] == metrics[j]) {
      ++i, ++j;
    } else if (j == metrics.size() || (i < old.size() && old[i].start <= metrics[j].start)) {
      changed.push_back({old[i].start, old[i].end});
      ++i;
    } else {
      changed.push_back({metrics[j].start, metrics[j].end});
      ++j;
    }
  }
  inline_metrics_ = std::move(metrics);
  if (lines_.empty()) return;

  std::vector<size_t> lines;
  for (ByteRange r : changed) lines.push_back(text_.offset_to_line(std::min(r.start, text_.len())));
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  for (size_t line : lines) {
    const size_t start = text_.line_to_offset(line);
    const size_t end = text_.line_end_offset(line);
    rewrap(Rope(text_), {start, end}, end - start, cx);
  }
}

void TextWrapper::adjust_inline_metrics(ByteRange range, size_t inserted_len) {
  if (inline_metrics_.empty()) return;
  const size_t removed = range.end > range.start ? range.end - range.start : 0;
  std::vector<InlineMetric> kept;
  for (const InlineMetric& m : inline_metrics_) {
    if (m.start < range.end) {
      if (m.end <= range.start) kept.push_back(m);
      continue;
    }
    // Moved by inserted − removed; dropped when that leaves the offsets' range.
    InlineMetric moved = m;
    if (inserted_len >= removed) {
      size_t grow = inserted_len - removed;
      if (moved.start > SIZE_MAX - grow || moved.end > SIZE_MAX - grow) continue;
      moved.start += grow, moved.end += grow;
    } else {
      size_t shrink = removed - inserted_len;
      if (moved.start < shrink || moved.end < shrink) continue;
      moved.start -= shrink, moved.end -= shrink;
    }
    kept.push_back(moved);
  }
  inline_metrics_ = InlineMetrics(std::move(kept));
}

DisplayPoint TextWrapper::offset_to_display_point_with_affinity(size_t offset, bool affinity) const {
  const size_t line = text_.offset_to_line(offset);
  const size_t line_start = text_.line_to_offset(line);
  Lines::Cursor c = lines_.at_index(line);
  const LineItem* item = c.item();
  const size_t before = c.start().wrap_rows;
  if (!item) return {before, 0, 0};
  const size_t col = offset > line_start ? offset - line_start : 0;
  for (size_t i = 0; i < item->rows.size(); ++i) {
    ByteRange row = item->rows[i];
    if ((row.start <= col && col < row.end) || (affinity && row.end == col))
      return {before + i, i, col - row.start};
  }
  const size_t i = item->rows.size() - 1;
  return {before + i, i, item->rows[i].size()};
}

size_t TextWrapper::display_point_to_offset(DisplayPoint point) const {
  Lines::Cursor c = lines_.seek([](const LineSummary& s) { return s.wrap_rows; }, point.row, Bias::Right);
  const LineItem* item = c.item();
  if (!item) return text_.len();
  const size_t line_start = text_.line_to_offset(c.index());
  const size_t i = point.row - c.start().wrap_rows;
  if (i >= item->rows.size()) return line_start + item->len;
  ByteRange row = item->rows[i];
  return line_start + std::min(row.end, row.start + std::min(point.column, row.size()));
}

size_t TextWrapper::wrap_row_to_buffer_line(size_t row) const {
  if (lines_.empty()) return 0;
  Lines::Cursor c = lines_.seek([](const LineSummary& s) { return s.wrap_rows; }, row, Bias::Right);
  return c.item() ? c.index() : lines_.size() - 1;
}

ByteRange TextWrapper::buffer_line_to_wrap_row_range(size_t line) const {
  Lines::Cursor c = lines_.at_index(line);
  const size_t before = c.start().wrap_rows;
  return {before, before + (c.item() ? c.item()->rows.size() : 0)};
}

std::pair<size_t, size_t> TextWrapper::buffer_pos_to_wrap_pos(size_t line, size_t column) const {
  line = std::min(line, text_.line_count() - 1);
  const size_t start = text_.line_to_offset(line);
  const size_t len = text_.line_end_offset(line) - start;
  DisplayPoint p = offset_to_display_point_with_affinity(start + std::min(column, len), false);
  return {p.row, p.column};
}

}  // namespace dedo_rive::input
