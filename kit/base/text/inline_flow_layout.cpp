/*
 * Breaks a mixed run of text, images and objects into rows and gives every piece its place. All
 * items share one axis of positions, on which text counts its bytes and an image or object takes
 * one. `layout_measured_flow` sets up that axis, splits it at line feeds and sends the hard lines
 * through `break_hard_line`, which asks `next_wrap` for row ends and corrects them against shaped
 * widths. `layout_row` then stacks the rows, which must come top to bottom because `y` is carried
 * from one to the next.
 */
#include "kit/base/text/inline_flow_layout.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "zoda/base/error.h"
#include "zoda/base/utf8.h"
#include "zoda/text_system/line_layout.h"
#include "zoda/text_system/line_wrapper.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::inline_flow_layout {

using inline_text::text_runs;
using inline_text::text_size_ranges;
using zoda::text_system::LineLayout;
using zoda::text_system::LineWrapper;

namespace {

// Extra width of an inline-code piece: 4 px of chip on either side of its text.
constexpr Pixels kChipPadding{8.0f};

// ---------------------------------------------------------------------------------------------
// Word and grapheme segments (UAX #29), through break iterators kept per thread.

struct BreakIterators {
  UBreakIterator* word = nullptr;
  UBreakIterator* character = nullptr;
  BreakIterators() {
    UErrorCode status = U_ZERO_ERROR;
    word = ubrk_open(UBRK_WORD, nullptr, nullptr, 0, &status);
    // Reset because ICU calls do nothing when handed a failed status: a missing word iterator
    // mustn't stop the character one from opening.
    status = U_ZERO_ERROR;
    character = ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &status);
  }
  ~BreakIterators() {
    if (word) ubrk_close(word);
    if (character) ubrk_close(character);
  }
};

// The byte ends of the segments of `text`, in order; the whole text as one segment when the
// iterator is unavailable.
std::vector<size_t> segment_ends(std::string_view text, bool words) {
  // Setting the text changes an iterator's state, so threads can't share one; keeping it per
  // thread saves opening it on each call.
  thread_local BreakIterators iterators;
  UBreakIterator* it = words ? iterators.word : iterators.character;
  std::vector<size_t> ends;
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = it ? utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status) : nullptr;
  if (ut && U_SUCCESS(status)) ubrk_setUText(it, ut, &status);
  if (ut && U_SUCCESS(status)) {
    // Boundaries over a UTF-8 `UText` are byte offsets, and 0 itself is skipped: by words, "ab cd"
    // gives 2, 3 and 5.
    for (int32_t b = ubrk_following(it, 0); b != UBRK_DONE; b = ubrk_next(it)) ends.push_back(size_t(b));
  }
  if (ut) utext_close(ut);
  // Callers walk from end to end to cover the text, so the last end must be its size even after a
  // failure.
  if (ends.empty() || ends.back() != text.size()) ends.push_back(text.size());
  return ends;
}

// ---------------------------------------------------------------------------------------------
// What a layout works with.

struct Flow {
  std::span<const MeasureItem> items;
  std::span<const std::optional<Size<Pixels>>> image_sizes;
  std::vector<std::optional<MeasuredInlineObject>> objects;  // fitted to the wrap width
  // For "abc", an image and "de" the starts are 0, 3 and 4, and `total` is 6.
  std::vector<size_t> starts;  // each item's first position
  const zoda::TextStyle& style;
  zoda::WindowTextSystem& texts;
  Pixels font_size;
  Pixels line_height;

  size_t end(size_t i) const { return starts[i] + items[i].len(); }
  size_t total() const { return starts.empty() ? 0 : end(items.size() - 1); }
};

std::shared_ptr<const LineLayout> layout_text(Flow& flow, std::string_view text, Pixels font_size,
                                              const std::vector<HighlightRange>& highlights) {
  std::vector<zoda::style::TextRun> runs = text_runs(text.size(), flow.style, highlights);
  return flow.texts.layout_line(text, font_size, runs);
}

bool any_sized(const std::vector<HighlightRange>& highlights) {
  return std::any_of(highlights.begin(), highlights.end(), [](const HighlightRange& h) { return h.second.size; });
}

const Size<Pixels>& image_size(const Flow& flow, size_t i, const char* message) {
  if (i >= flow.image_sizes.size() || !flow.image_sizes[i]) zoda::fatal(message);
  return *flow.image_sizes[i];
}

const MeasuredInlineObject& measured_object(const Flow& flow, size_t i) {
  if (i >= flow.objects.size() || !flow.objects[i]) zoda::fatal("inline object should be measured before layout");
  return *flow.objects[i];
}

// ---------------------------------------------------------------------------------------------
// Wrap fragments and shaped spans of one hard line.

struct PlacedWrapFragment {
  size_t start = 0;  // position of the fragment's first step
  WrapFragment fragment;
};

// `next_wrap` measures text by the base font's character widths, which don't hold for ranges with
// a font family of their own. Those become fixed-width fragments, split no finer than needed: the
// whole range if it fits a row, else its words, else the graphemes of a word that is too wide. The
// text between stays plain.
void push_text_wrap_fragments(Flow& flow, const MeasureItem::Text& item, size_t item_start, size_t from, size_t to,
                              Pixels wrap_width, std::vector<PlacedWrapFragment>& out) {
  std::string_view text = item.text.view();
  auto push_text = [&](size_t a, size_t b) {
    if (a < b) out.push_back({item_start + a, WrapFragment::text_of(text.substr(a, b - a))});
  };
  auto push_fixed = [&](size_t a, size_t b, Pixels width) {
    out.push_back({item_start + a, WrapFragment::fixed_of(width, b - a)});
  };
  size_t cursor = from;
  for (const auto& [range, highlight] : item.highlights) {
    if (!highlight.font_family) continue;
    size_t a = std::max(range.start, from);
    size_t b = std::min(range.end, to);
    if (a >= b) continue;
    // `cursor` follows the last range handled, so the highlights must come in order and not
    // overlap, or fragments would repeat text or land out of order.
    push_text(cursor, a);
    std::vector<HighlightRange> own{{IndexRange{0, 0}, highlight}};
    Pixels font_size = flow.font_size * highlight.size.value_or(1.0f);
    auto width_of = [&](size_t s, size_t e) {
      own[0].first = IndexRange{0, e - s};
      return layout_text(flow, text.substr(s, e - s), font_size, own)->width;
    };
    // Each fixed piece carries the padding, as it might stand alone on a row: words of 40 and 30
    // px count as 48 and 38 here, though together on a row they take 78.
    Pixels padding = highlight.size ? kChipPadding : Pixels(0.0f);
    Pixels whole = width_of(a, b);
    if (padding + whole <= wrap_width) {
      push_fixed(a, b, padding + whole);
    } else {
      size_t word_start = a;
      for (size_t word_end : segment_ends(text.substr(a, b - a), true)) {
        word_end += a;
        Pixels width = width_of(word_start, word_end);
        if (padding + width <= wrap_width) {
          push_fixed(word_start, word_end, padding + width);
        } else {
          size_t grapheme_start = word_start;
          for (size_t grapheme_end : segment_ends(text.substr(word_start, word_end - word_start), false)) {
            grapheme_end += word_start;
            // Pushed even if wider than the row: `next_wrap` takes the first step of a row
            // whatever its width.
            push_fixed(grapheme_start, grapheme_end, padding + width_of(grapheme_start, grapheme_end));
            grapheme_start = grapheme_end;
          }
        }
        word_start = word_end;
      }
    }
    cursor = b;
  }
  push_text(cursor, to);
}

// A span of the hard line whose width counts towards candidate rows.
struct ShapedSpan {
  size_t start = 0;
  size_t end = 0;
  Pixels width;  // a fixed span's, or the shaped text's
  Pixels padding;
  std::shared_ptr<const LineLayout> layout;  // text spans only
  std::vector<std::pair<size_t, Pixels>> glyph_x;  // byte index and x of each glyph, in order
  bool sorted = true;

  // The x of the first glyph at or past byte `i` of the span's text; the width when none is.
  Pixels x_at(size_t i) const {
    // With glyphs for bytes 0, 2 and 3 at x 0, 10 and 18 in a 25 px span, byte 1 gives 10 and byte
    // 5 gives 25. Right-to-left runs can list glyphs with falling indexes, where a binary search
    // would go astray, hence the scan.
    if (sorted) {
      auto it = std::lower_bound(glyph_x.begin(), glyph_x.end(), i,
                                 [](const std::pair<size_t, Pixels>& g, size_t ix) { return g.first < ix; });
      return it == glyph_x.end() ? width : it->second;
    }
    for (const auto& [index, x] : glyph_x)
      if (index >= i) return x;
    return width;
  }
};

// Shapes each stretch of one font size once for the whole hard line, so that `row_width` can try
// many row ends by subtracting glyph positions instead of shaping again.
void push_shaped_text_spans(Flow& flow, const MeasureItem::Text& item, size_t item_start, size_t from, size_t to,
                            std::vector<ShapedSpan>& out) {
  std::vector<HighlightRange> part = inline_flow::slice_ranges(item.highlights, from, to);
  for (const auto& [stretch, factor] : text_size_ranges(to - from, part)) {
    std::vector<HighlightRange> cut = inline_flow::slice_ranges(part, stretch.start, stretch.end);
    ShapedSpan span;
    span.start = item_start + from + stretch.start;
    span.end = item_start + from + stretch.end;
    span.layout = layout_text(flow, item.text.view().substr(from + stretch.start, stretch.size()),
                              flow.font_size * factor, cut);
    span.width = span.layout->width;
    span.padding = any_sized(cut) ? kChipPadding : Pixels(0.0f);
    size_t previous = 0;
    for (const auto& run : span.layout->runs) {
      for (const auto& glyph : run.glyphs) {
        if (!span.glyph_x.empty() && glyph.index < previous) span.sorted = false;
        previous = glyph.index;
        span.glyph_x.emplace_back(glyph.index, glyph.position.x);
      }
    }
    out.push_back(std::move(span));
  }
}

// The width of the candidate row [s, e).
Pixels row_width(const std::vector<ShapedSpan>& spans, size_t s, size_t e) {
  // Images and objects count only when wholly inside. Text counts the distance between its two cut
  // points, plus the padding once per span touched: a chip cut from x 30 to 90 costs 68.
  Pixels sum;
  for (const ShapedSpan& span : spans) {
    if (!span.layout) {
      if (span.start >= s && span.end <= e) sum += span.width;
      continue;
    }
    size_t a = std::max(s, span.start);
    size_t b = std::min(e, span.end);
    if (a >= b) continue;
    sum += span.x_at(b - span.start) - span.x_at(a - span.start) + span.padding;
  }
  return sum;
}

// The row ends of the hard line [l0, l1) broken at `wrap_width`.
std::vector<size_t> break_hard_line(Flow& flow, LineWrapper& wrapper, size_t l0, size_t l1, Pixels wrap_width) {
  std::vector<PlacedWrapFragment> fragments;
  std::vector<ShapedSpan> spans;
  for (size_t i = 0; i < flow.items.size(); ++i) {
    size_t is = flow.starts[i];
    size_t ie = flow.end(i);
    if (std::max(is, l0) >= std::min(ie, l1)) continue;
    const MeasureItem& item = flow.items[i];
    if (const auto* text = std::get_if<MeasureItem::Text>(&item.kind)) {
      size_t from = std::max(is, l0) - is;
      size_t to = std::min(ie, l1) - is;
      push_text_wrap_fragments(flow, *text, is, from, to, wrap_width, fragments);
      push_shaped_text_spans(flow, *text, is, from, to, spans);
    } else if (std::holds_alternative<MeasureItem::Image>(item.kind)) {
      Pixels width = image_size(flow, i, "image size should be measured before wrapping").width;
      fragments.push_back({is, WrapFragment::fixed_of(width, 1)});
      spans.push_back({is, is + 1, width, Pixels(), nullptr, {}, true});
    } else {
      Pixels width = measured_object(flow, i).width;
      fragments.push_back({is, WrapFragment::fixed_of(width, 1)});
      spans.push_back({is, is + 1, width, Pixels(), nullptr, {}, true});
    }
  }

  std::vector<WrapFragment> walk;  // the fragments as `next_wrap` takes them
  walk.reserve(fragments.size());
  for (const PlacedWrapFragment& placed : fragments) walk.push_back(placed.fragment);
  std::vector<size_t> ends;
  size_t first = 0;  // the fragment holding `start`
  for (size_t start = l0; start < l1;) {
    while (first + 1 < fragments.size() && fragments[first + 1].start <= start) ++first;
    // The row's fragments: the one holding `start` cut there, and all after it.
    std::span<const WrapFragment> tail;
    if (first < walk.size()) {
      // Restored from the original first, because an earlier row may have cut this same fragment,
      // and cuts are measured from the original start. A fixed fragment is never cut, as
      // `next_wrap` ends rows only between steps.
      walk[first] = fragments[first].fragment;
      if (!walk[first].fixed) {
        size_t cut = start - fragments[first].start;
        walk[first].text = walk[first].text.substr(cut);
        walk[first].len -= cut;
      }
      tail = std::span<const WrapFragment>(walk).subspan(first);
    }
    size_t pos = next_wrap(wrapper, tail, start, l1, wrap_width);
    Pixels over = row_width(spans, start, pos) - wrap_width;
    Pixels step = over;
    Pixels trial = wrap_width;
    // The estimate can fall short of the shaped width, so the row is wrapped again at ever smaller
    // widths until it fits. With 200 px to fill and a row of 206, the trial is 194; if the break
    // doesn't move, the step doubles to 12 and then 24, giving 182 and 158. Once the break moves,
    // the step is the new overflow. The 0.5 px minimum keeps tiny overflows from stalling the
    // loop, and a trial at or below zero keeps the row as it is.
    while (over > Pixels(0.0f)) {
      trial -= std::max(step, Pixels(0.5f));
      if (trial <= Pixels(0.0f)) break;
      size_t shorter = next_wrap(wrapper, tail, start, l1, trial);
      if (shorter >= pos) {
        step = step * 2.0f;
        continue;
      }
      pos = shorter;
      over = row_width(spans, start, pos) - wrap_width;
      step = over;
    }
    // The estimate can also be too wide, for one by counting chip padding per word; if the shaped
    // rest of the line fits, it becomes the last row.
    if (pos < l1 && row_width(spans, start, l1) <= wrap_width) pos = l1;
    if (pos <= start) pos = l1;  // unreachable: a row always holds one step
    ends.push_back(pos);
    start = pos;
  }
  return ends;
}

// ---------------------------------------------------------------------------------------------
// Laying out one row.

struct Strut {
  Pixels baseline;   // down from the row's top
  Pixels overshoot_ascent;
  Pixels overshoot_descent;
};

struct RowPiece {
  PositionedFragment fragment;
  Pixels x;
  Pixels width;
  Pixels ascent;  // images: above the baseline; text: the shaped ascent
  Pixels descent;
  Pixels cap;  // chips: cap height and padding around the text
  Pixels pad;
};

// Works in two passes: the first shapes the pieces, sets them side by side and finds the largest
// extent above (`la`) and below (`ld`) the baseline; the second places them against that baseline.
// Both extents start from the strut, so an empty row is still one line high.
void layout_row(Flow& flow, const Strut& strut, size_t s, size_t e, Pixels& y, Pixels& flow_width,
                std::vector<PositionedFragment>& out) {
  Pixels la = strut.baseline;
  Pixels ld = flow.line_height - strut.baseline;
  std::vector<RowPiece> pieces;
  Pixels x;
  for (size_t i = 0; i < flow.items.size(); ++i) {
    size_t is = flow.starts[i];
    size_t ie = flow.end(i);
    if (std::max(is, s) >= std::min(ie, e)) continue;
    const MeasureItem& item = flow.items[i];
    if (std::holds_alternative<MeasureItem::Image>(item.kind)) {
      const Size<Pixels>& size = image_size(flow, i, "image size should be measured before layout");
      // Centres the image on the middle of a plain line, keeping the baseline within it: 40 px
      // high with baseline 18 and line height 24, it has 26 px above the baseline and 14 below.
      Pixels a = std::min(std::max(size.height * 0.5f + strut.baseline - flow.line_height / 2.0f, Pixels(0.0f)),
                          size.height);
      la = std::max(la, a);
      ld = std::max(ld, size.height - a);
      PositionedFragment::Image image{i, {{x, Pixels()}, size}};
      pieces.push_back({{std::move(image)}, x, size.width, a, size.height - a, {}, {}});
      x += size.width;
    } else if (std::holds_alternative<MeasureItem::Object>(item.kind)) {
      const MeasuredInlineObject& object = measured_object(flow, i);
      la = std::max(la, object.baseline);
      ld = std::max(ld, object.height - object.baseline);
      PositionedFragment::Object placed{object, i, {}, {}};
      pieces.push_back({{std::move(placed)}, x, object.width, object.baseline, object.height - object.baseline, {}, {}});
      x += object.width;
    } else {
      const auto& text = std::get<MeasureItem::Text>(item.kind);
      size_t from = std::max(is, s) - is;
      size_t to = std::min(ie, e) - is;
      std::vector<HighlightRange> part = inline_flow::slice_ranges(text.highlights, from, to);
      for (const auto& [stretch, factor] : text_size_ranges(to - from, part)) {
        size_t a = from + stretch.start;
        size_t b = from + stretch.end;
        PositionedFragment::Text piece;
        piece.highlights = inline_flow::slice_ranges(part, stretch.start, stretch.end);
        piece.links = inline_flow::slice_ranges(text.links, a, b);
        piece.text = zoda::SharedString(text.text.view().substr(a, b - a));
        piece.index = i;
        piece.range = IndexRange{a, b};
        piece.font_size = flow.font_size * factor;
        std::vector<zoda::style::TextRun> runs = text_runs(b - a, flow.style, piece.highlights);
        std::shared_ptr<const LineLayout> shaped = flow.texts.layout_line(piece.text.view(), piece.font_size, runs);
        // Without the subtraction, plain text in a tight line height would make its row taller
        // than that line height.
        la = std::max(la, shaped->ascent - strut.overshoot_ascent);
        ld = std::max(ld, shaped->descent - strut.overshoot_descent);
        RowPiece row{{}, x, shaped->width, shaped->ascent, shaped->descent, {}, {}};
        if (any_sized(piece.highlights)) {
          row.width += kChipPadding;
          for (const auto& run : runs) {
            zoda::FontId font = flow.texts.text_system().resolve_font(run.font);
            row.cap = std::max(row.cap, flow.texts.text_system().cap_height(font, piece.font_size));
          }
          // The chip is as high as the tallest capitals among the runs plus this padding twice: at
          // font size 16 and descent 4, it is 2 + 2 = 4 px above and below.
          row.pad = piece.font_size * 0.125f + shaped->descent * 0.5f;
          // The first background found becomes the chip; backgrounds are then removed from all
          // highlights, so that the text doesn't paint one a second time. The chip's `y` waits for
          // the second pass.
          for (const auto& [range, highlight] : piece.highlights) {
            if (!highlight.style.background_color) continue;
            piece.chip = std::pair{Bounds<Pixels>{{x, Pixels()}, {row.width, row.cap + row.pad * 2.0f}},
                                   *highlight.style.background_color};
            break;
          }
          for (auto& [range, highlight] : piece.highlights) highlight.style.background_color.reset();
        }
        row.fragment.kind = std::move(piece);
        x += row.width;
        pieces.push_back(std::move(row));
      }
    }
  }

  Pixels row_height = la + ld;
  for (RowPiece& piece : pieces) {
    Bounds<Pixels> line_box{{piece.x, y}, {piece.width, row_height}};
    if (auto* image = std::get_if<PositionedFragment::Image>(&piece.fragment.kind)) {
      image->bounds.origin = {piece.x, y + la - piece.ascent};
    } else if (auto* object = std::get_if<PositionedFragment::Object>(&piece.fragment.kind)) {
      object->origin = {piece.x, y + la - object->object.baseline};
      object->line_box = line_box;
    } else {
      auto& text = std::get<PositionedFragment::Text>(piece.fragment.kind);
      Pixels h = piece.ascent + piece.descent;
      // Stretches the text box evenly by the smaller of the rooms above and below, which leaves
      // the baseline in place: with `la` 18, `ld` 6, ascent 12 and descent 4, it grows by 2 each
      // way to 20 px. A negative value shrinks the box when the text is taller than its room, and
      // the lower bound stops its height at zero.
      Pixels grow = std::max(std::min(la - piece.ascent, ld - piece.descent), -h / 2.0f);
      text.origin = {piece.x, y + la - piece.ascent - grow};
      text.size = {piece.width, h + grow * 2.0f};
      text.line_box = line_box;
      if (text.chip) text.chip->first.origin.y = y + la - piece.cap - piece.pad;
    }
    out.push_back(std::move(piece.fragment));
  }
  flow_width = std::max(flow_width, x);
  y += row_height;
}

}  // namespace

Pixels snapped_line_height(const zoda::TextStyle& text_style, Pixels rem_size, float scale_factor) {
  Pixels line_height = text_style.line_height.to_pixels(text_style.font_size, rem_size);
  float v = line_height.value * scale_factor;
  float snapped = std::copysign(std::ceil(std::fabs(v) - 0.5f), v);
  return Pixels(snapped / scale_factor);
}

// Walks the fragments step by step, a character or a fixed fragment at a time, adding widths until
// one overflows, and answers a position no greater than `limit`. `candidate` remembers the last
// good break and the width before it.
size_t next_wrap(LineWrapper& wrapper, std::span<const WrapFragment> fragments, size_t base, size_t limit,
                 Pixels width) {
  Pixels sum;
  size_t pos = 0;
  size_t steps = 0;
  char32_t previous = 0;
  bool seen = false;
  std::optional<std::pair<size_t, Pixels>> candidate;
  // Adds one step; answers the row's end when the step overflows the width.
  auto step = [&](Pixels step_width) -> std::optional<size_t> {
    sum += step_width;
    // The first step is accepted at any width, which guarantees progress. On overflow the row ends
    // at the candidate, provided what follows it, this step included, fits a row: with width 100,
    // a candidate at 70 and a sum of 105, 35 px move down. Otherwise the break falls right before
    // this step, even inside a word.
    if (sum > width && steps > 0) {
      if (candidate && sum - candidate->second <= width) return candidate->first;
      return pos;
    }
    return std::nullopt;
  };
  auto result = [&](size_t at) { return std::min(base + at, limit); };
  for (const WrapFragment& fragment : fragments) {
    if (fragment.fixed) {
      // A fixed fragment is a candidate only after a space. Fixed steps leave `previous` alone, so
      // that space still counts for a fixed fragment that follows directly.
      if (previous == ' ' && seen) candidate = std::pair{pos, sum};
      seen = true;
      if (std::optional<size_t> end = step(fragment.width)) return result(*end);
      pos += fragment.len;
      ++steps;
      continue;
    }
    std::string_view text = fragment.text;
    for (size_t i = 0; i < text.size();) {
      zoda::utf8::Decoded d = zoda::utf8::decode(text, i);
      i += d.len;
      if (d.ch == '\n') {
        pos += d.len;
        continue;
      }
      if (d.ch != ' ') {
        bool joins = LineWrapper::is_wrap_word_char(d.ch);
        // Word characters offer a break only after a space, others before themselves once
        // something other than a space has been seen. Spaces offer none, so they stay at the row's
        // end: "foo bar" breaks at 4.
        if (joins ? previous == ' ' && seen : seen) candidate = std::pair{pos, sum};
        seen = true;
      }
      previous = d.ch;
      if (std::optional<size_t> end = step(wrapper.char_width(d.ch))) return result(*end);
      pos += d.len;
      ++steps;
    }
  }
  return limit;
}

InlineFlowLayout layout_measured_flow(std::span<const MeasureItem> items,
                                      std::span<const std::optional<Size<Pixels>>> image_sizes,
                                      std::span<const std::optional<MeasuredInlineObject>> objects,
                                      const zoda::TextStyle& text_style, std::optional<Pixels> wrap_width,
                                      zoda::Window& window) {
  // Also true of an empty list. The result then has no rows, unlike a lone line feed, which makes
  // two.
  bool empty = std::all_of(items.begin(), items.end(), [](const MeasureItem& item) {
    const auto* text = std::get_if<MeasureItem::Text>(&item.kind);
    return text && text->text.empty();
  });
  if (empty) return {};

  Pixels rem_size = window.rem_size();
  Flow flow{items,
            image_sizes,
            inline_flow::fit_objects_to_width(objects, wrap_width),
            {},
            text_style,
            window.text_system(),
            text_style.font_size.to_pixels(rem_size),
            snapped_line_height(text_style, rem_size, window.scale_factor())};
  flow.starts.reserve(items.size());
  size_t position = 0;
  for (const MeasureItem& item : items) {
    flow.starts.push_back(position);
    position += item.len();
  }

  // Hard lines end at every line feed of a text item; the line feed belongs to neither.
  std::vector<std::pair<size_t, size_t>> hard_lines;
  // "ab\ncd" gives [0, 2) and [3, 5). A line feed at the very end leaves an empty last line, which
  // still gets a row.
  size_t line_start = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto* text = std::get_if<MeasureItem::Text>(&items[i].kind);
    if (!text) continue;
    std::string_view view = text->text.view();
    for (size_t at = view.find('\n'); at != std::string_view::npos; at = view.find('\n', at + 1)) {
      hard_lines.emplace_back(line_start, flow.starts[i] + at);
      line_start = flow.starts[i] + at + 1;
    }
  }
  hard_lines.emplace_back(line_start, flow.total());

  std::shared_ptr<const LineLayout> space =
      flow.texts.layout_line(" ", flow.font_size, std::vector<zoda::style::TextRun>{text_style.to_run(1)});
  Strut strut;
  // Centres the base font in the line height: ascent 15, descent 5 and line height 16 put the
  // baseline at 13, with an overshoot of 2 above and below.
  strut.baseline = space->ascent + (flow.line_height - space->ascent - space->descent) / 2.0f;
  strut.overshoot_ascent = std::max(Pixels(0.0f), space->ascent - strut.baseline);
  strut.overshoot_descent = std::max(Pixels(0.0f), space->descent - (flow.line_height - strut.baseline));

  InlineFlowLayout out;
  out.wrap_width = wrap_width;
  Pixels y;
  Pixels width;
  std::optional<zoda::LineWrapperHandle> wrapper;
  for (const auto& [l0, l1] : hard_lines) {
    // With no wrap width a hard line is one row. An empty line goes this way too, since
    // `break_hard_line` would return no row for it and its height would be lost.
    if (!wrap_width || l0 == l1) {
      layout_row(flow, strut, l0, l1, y, width, out.fragments);
      continue;
    }
    if (!wrapper) wrapper.emplace(flow.texts.text_system().line_wrapper(text_style.font(), flow.font_size));
    size_t row_start = l0;
    for (size_t row_end : break_hard_line(flow, **wrapper, l0, l1, *wrap_width)) {
      layout_row(flow, strut, row_start, row_end, y, width, out.fragments);
      row_start = row_end;
    }
  }
  out.size = {width, y};
  return out;
}

}  // namespace dedo_rive::text::inline_flow_layout
