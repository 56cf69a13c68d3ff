/*
 * Prepares text runs for shaping: builds them from highlights, changes their fonts and checks them
 * against the text. Runs carry only a length, so each function recovers positions by adding
 * lengths up in order, and reordering runs would change which bytes they style.
 */
#include "zoda/elements/text_runs.h"

#include <algorithm>

#include "zoda/base/error.h"
#include "zoda/window/frame/device_pixels.h"

namespace zoda::element::text_runs {

namespace {

bool is_char_boundary(std::string_view text, size_t at) {
  // UTF-8 continuation bytes have 10 as their top bits. In the two bytes C3 A9, position 1 is no
  // boundary because A9 masked with C0 gives 80.
  return at == 0 || at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

}  // namespace

bool runs_fit_text(std::string_view text, std::span<const TextRun> runs) {
  size_t end = 0;
  for (const TextRun& run : runs) {
    // `end` never passes the text's size, so the subtraction cannot wrap, and comparing this way
    // avoids overflowing a sum with a huge run length.
    if (run.len > text.size() - end) return false;
    end += run.len;
    if (run.len != 0 && !is_char_boundary(text, end)) return false;
  }
  return end == text.size();
}

void check_runs(std::string_view text, std::span<const TextRun> runs) {
  if (!runs_fit_text(text, runs)) fatal("invalid text run");
}

TextStyle highlighted(const TextStyle& base, const HighlightStyle& highlight) {
  TextStyle out = base;
  if (highlight.font_weight) out.font_weight = *highlight.font_weight;
  if (highlight.font_style) out.font_style = *highlight.font_style;
  if (highlight.color) out.color = out.color.blend(*highlight.color);
  // Fading comes after blending, so it acts on the composited colour.
  if (highlight.fade_out) out.color.fade_out(*highlight.fade_out);
  if (highlight.background_color) out.background_color = highlight.background_color;
  if (highlight.underline) out.underline = highlight.underline;
  if (highlight.strikethrough) out.strikethrough = highlight.strikethrough;
  return out;
}

std::vector<TextRun> runs_from_highlights(size_t text_len, const TextStyle& base,
                                          std::span<const Highlight> highlights) {
  std::vector<TextRun> runs;
  // Each highlight adds at most a plain run before it and its own run, and one plain run may close
  // the text. A highlight over 2..5 in 10 bytes gives lengths 2, 3 and 5.
  runs.reserve(highlights.size() * 2 + 1);
  size_t cursor = 0;
  for (const auto& [range, highlight] : highlights) {
    if (cursor < range.start) runs.push_back(base.to_run(range.start - cursor));
    runs.push_back(highlighted(base, highlight).to_run(range.end > range.start ? range.end - range.start : 0));
    cursor = range.end;
  }
  if (cursor < text_len) runs.push_back(base.to_run(text_len - cursor));
  return runs;
}

void apply_font_family_overrides(std::span<TextRun> runs, std::span<const FontFamilyOverride> overrides) {
  size_t run_start = 0;
  size_t next = 0;
  for (TextRun& run : runs) {
    // `next` only moves forward, so the overrides must come in text order. With runs 0..4 and 4..9
    // and an override over 0..6, the first run takes the family and the second, covered in part,
    // keeps its own.
    size_t run_end = run_start + run.len;
    while (next < overrides.size() && overrides[next].first.end <= run_start) ++next;
    if (next < overrides.size()) {
      const auto& [range, family] = overrides[next];
      if (range.start <= run_start && run_end <= range.end) run.font.family = family;
    }
    run_start = run_end;
  }
}

Pixels snap_line_height(Pixels line_height, float scale_factor) {
  // At scale 1.5, a height of 20.3 is 30.45 device pixels, which snaps to 30 and comes back as 20.
  return Pixels(window::device_pixels::snap(line_height.value, scale_factor) / scale_factor);
}

}  // namespace zoda::element::text_runs
