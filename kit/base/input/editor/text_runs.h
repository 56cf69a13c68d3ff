// The range arithmetic that turns the styling sources of a field (syntax highlighting, semantic
// tokens, a hovered definition link, decorations, diagnostics, document colour swatches, the
// marked text of an input method) into text runs, cut on character boundaries, ready to shape.
//
// Positions are byte offsets into UTF-8 text and ranges are half-open. A run list covers
// consecutive bytes from its origin (0, or an offset passed beside it). Every function returns a
// new list, keeps its inputs' order, and never emits an empty run; a run that is cut keeps every
// attribute but its length (and, where said, its colour or underline).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "kit/base/input/editor/decorations.h"
#include "zoda/base/color.h"
#include "zoda/base/index_range.h"
#include "zoda/base/shared_string.h"
#include "zoda/base/small_vec.h"
#include "zoda/style/style.h"

namespace dedo_rive::input {

// A byte range with the style laid over it; lists are sorted by start.
using StyledRange = zoda::style::Highlight;

// A document colour swatch: the text of `range` shows `color` behind it.
struct BackgroundSegment {
  zoda::IndexRange range;
  zoda::Hsla color;
  friend bool operator==(const BackgroundSegment&, const BackgroundSegment&) = default;
};

// One line of a placeholder and its runs.
struct PlaceholderLine {
  zoda::SharedString text;
  std::vector<zoda::TextRun> runs;
  friend bool operator==(const PlaceholderLine&, const PlaceholderLine&) = default;
};

// The runs cut to the window [base + range.start, base + range.end); runs are never merged.
std::vector<zoda::TextRun> runs_for_range(std::span<const zoda::TextRun> runs, size_t base, zoda::IndexRange range);

// The placeholder split at every line feed (a trailing one gives a final empty line, an empty
// text one empty line), each line with its share of `runs`, which cover the whole placeholder.
std::vector<PlaceholderLine> placeholder_line_runs(std::string_view placeholder, std::span<const zoda::TextRun> runs);

// The styles restricted to the sorted, disjoint line ranges the highlighter processed: a style
// over several of them is cut into one piece per range, pieces between them are dropped.
std::vector<StyledRange> clip_styles_to_ranges(std::vector<StyledRange> styles,
                                               std::span<const zoda::IndexRange> line_ranges);

// The runs, starting at text offset `start`, split at the edges of the sorted, disjoint swatches;
// text over a swatch is drawn white on a dark swatch (lightness below 0.5), else black.
std::vector<zoda::TextRun> split_runs_by_bg_segments(size_t start, std::span<const zoda::TextRun> runs,
                                                     std::span<const BackgroundSegment> segments);

// Up to three pieces of a run over `run_range`: the part inside the marked range takes
// `underline`. Nothing for an empty run; the run as it is when the marked range misses it.
using ImeRuns = zoda::SmallVec<zoda::TextRun, 3>;
ImeRuns split_run_for_ime_underline(zoda::TextRun run, zoda::IndexRange run_range,
                                    std::optional<zoda::IndexRange> marked, const zoda::UnderlineStyle& underline);

// The underline of marked text: straight, 1 px, in the field's text colour.
zoda::UnderlineStyle ime_underline(zoda::Hsla text_color);

// The runs with every boundary moved forward to the next character boundary of `text` (and none
// past its end); runs that become empty are dropped. None when every boundary is already valid.
std::optional<std::vector<zoda::TextRun>> align_runs_to_char_boundaries(std::string_view text,
                                                                        std::span<const zoda::TextRun> runs);

// The styles so far with the text decorations that overlap `window` merged in, the collections
// taken from the last to the first (so an earlier collection lies over a later one). The first
// merge into an empty list seeds it with an empty style over the whole window. None when empty.
std::optional<std::vector<StyledRange>> compose_decoration_collections(
    std::vector<StyledRange> styles, const DecorationCollections<TextDecoration>& collections,
    zoda::IndexRange window);

// The styling sources of the visible lines of a field, as the layout pass gathered them.
struct VisibleStyleSources {
  zoda::IndexRange window;  // the byte range of the visible lines
  // A code-editor layout with a highlighter: the syntax styles and the line ranges they cover
  // are used, then clipped to those ranges; otherwise only the decorations are.
  bool highlighted = false;
  std::vector<StyledRange> syntax;
  std::vector<zoda::IndexRange> line_ranges;
  std::vector<StyledRange> semantic_tokens;
  // The hovered definition link with the resolved link style (its underline becomes straight,
  // 1 px, in the text colour).
  std::optional<StyledRange> link;
  const DecorationCollections<TextDecoration>* decorations = nullptr;  // none: no decorations
  std::vector<StyledRange> diagnostics;
  bool masked = false;  // a masked field shows no decorations
};

// The styled ranges of the visible lines, every source layered over the ones before it: syntax,
// semantic tokens, the link, decorations, diagnostics. None when nothing styles them.
std::optional<std::vector<StyledRange>> compose_visible_styles(VisibleStyleSources sources);

}  // namespace dedo_rive::input
