// Document colours of a code editor: the colour literals a language service reports, kept as the
// framework's colours, and the swatches the text element draws behind them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kit/base/input/editor/lsp/document_entries.h"
#include "kit/base/input/editor/lsp/lsp_types.h"
#include "kit/base/input/editor/text_runs.h"
#include "zoda/base/color.h"
#include "zoda/base/index_range.h"

namespace dedo_rive::input {

class Rope;

// A larger answer is ignored as a whole: the colours shown before stay.
inline constexpr size_t kMaxDocumentColors = 10'000;

// Components outside 0 to 1 (or not a number) are first brought into it.
zoda::Hsla document_color_to_hsla(const lsp::Color& color);

// The answer converted and sorted by range start (stable); none when it is too large.
std::optional<std::vector<DocumentColor>> convert_document_colors(std::span<const lsp::ColorInformation> colors);

// Stores the converted answer unless it is too large or equal to `stored`; true when the editor
// must redraw.
bool store_document_colors(std::vector<DocumentColor>& stored, std::span<const lsp::ColorInformation> colors);

// The swatches of the colours that overlap `range` (byte offsets into `text`), as sorted,
// disjoint byte ranges: an empty one, or one overlapping the swatch before it, is left out.
std::vector<BackgroundSegment> document_color_segments(const Rope& text, std::span<const DocumentColor> colors,
                                                       zoda::IndexRange range);

}  // namespace dedo_rive::input
