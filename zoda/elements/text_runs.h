// What a text element asks the text system to shape: the runs of a styled text, checked against
// its bytes, made from highlights over the window's text style, with font families overridden
// on the runs a range covers whole; and the line height snapped to device pixels.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "zoda/base/geometry.h"
#include "zoda/base/shared_string.h"
#include "zoda/style/style.h"

namespace zoda::element::text_runs {

using style::Highlight;
using style::HighlightStyle;
using style::Range;
using style::TextStyle;
using text_system::TextRun;

using FontFamilyOverride = std::pair<Range, SharedString>;

// Whether the runs describe the text: every run of non-zero length ends at the text's end or on
// a UTF-8 character boundary inside it, and the lengths add up to the text's length.
bool runs_fit_text(std::string_view text, std::span<const TextRun> runs);
// Fatal with "invalid text run" unless the runs fit the text.
void check_runs(std::string_view text, std::span<const TextRun> runs);

// The default style with the highlight laid over it: weight and style replace, the colour is
// composited over the default's, the fade-out (clamped to 0..1) takes that share of the alpha
// away, background, underline and strikethrough replace.
TextStyle highlighted(const TextStyle& base, const HighlightStyle& highlight);

// Runs of the default style between the highlights and of the highlighted style over them, for
// a text of `text_len` bytes. Highlights come sorted by start and apart; a range whose end lies
// before its start gives a run of length zero.
std::vector<TextRun> runs_from_highlights(size_t text_len, const TextStyle& base, std::span<const Highlight> highlights);

// Gives a run the family of the first override that reaches past the run's start, when that
// override covers the whole run; runs are never split.
void apply_font_family_overrides(std::span<TextRun> runs, std::span<const FontFamilyOverride> overrides);

// The line height on the device-pixel grid: height times scale rounded to the nearest whole
// number (halves toward zero), divided by the scale again.
Pixels snap_line_height(Pixels line_height, float scale_factor);

}  // namespace zoda::element::text_runs
