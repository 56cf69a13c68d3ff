/*
 * Turns a language service's colour answer into sorted editor colours, and those into the
 * background swatches of a byte range. Storing goes through the conversion first, then compares
 * the result with the colours already held, so an unchanged answer causes no redraw. Drawing
 * relies on the order the conversion sets up when it leaves out overlaps.
 */
#include "kit/base/input/editor/lsp/document_colors.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kit/base/input/base/rope.h"
#include "kit/base/input/editor/lsp/visible_window.h"

namespace dedo_rive::input {

namespace {

// std::clamp would let NaN through, since both of its comparisons fail, so NaN becomes 0 first.
float color_component(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

bool color_starts_before(const DocumentColor& a, const DocumentColor& b) {
  const lsp::Position& x = a.range.start;
  const lsp::Position& y = b.range.start;
  return x.line < y.line || (x.line == y.line && x.character < y.character);
}

}  // namespace

zoda::Hsla document_color_to_hsla(const lsp::Color& color) {
  zoda::Rgba rgba{color_component(color.red), color_component(color.green), color_component(color.blue),
                  color_component(color.alpha)};
  return rgba.to_hsla();
}

std::optional<std::vector<DocumentColor>> convert_document_colors(std::span<const lsp::ColorInformation> colors) {
  if (colors.size() > kMaxDocumentColors) return std::nullopt;
  std::vector<DocumentColor> out;
  out.reserve(colors.size());
  for (const lsp::ColorInformation& info : colors) out.push_back({info.range, document_color_to_hsla(info.color)});
  std::stable_sort(out.begin(), out.end(), color_starts_before);
  return out;
}

// Sorting before the comparison makes a reordered answer count as equal, unless colours sharing a
// start swapped places. An empty answer is no failure: it replaces a non-empty list.
bool store_document_colors(std::vector<DocumentColor>& stored, std::span<const lsp::ColorInformation> colors) {
  std::optional<std::vector<DocumentColor>> converted = convert_document_colors(colors);
  if (!converted || *converted == stored) return false;
  stored = std::move(*converted);
  return true;
}

std::vector<BackgroundSegment> document_color_segments(const Rope& text, std::span<const DocumentColor> colors,
                                                       zoda::IndexRange range) {
  std::vector<BackgroundSegment> out;
  // Colour literals lie on one line, so the window of candidates is found as for tokens.
  auto candidates = lsp::visible_window(text, colors, range, [](const DocumentColor& c) { return c.range; });
  lsp::LineOffsets offsets(text);
  for (const DocumentColor& color : candidates) {
    size_t s = offsets.offset(color.range.start);
    size_t e = offsets.offset(color.range.end);
    if (s >= e || s >= range.end || e <= range.start) continue;
    // Measured against the last swatch kept, not the last candidate: of 10-20, 15-40 and 25-30 the
    // second is dropped and the third stays.
    if (!out.empty() && s < out.back().range.end) continue;
    out.push_back({{s, e}, color.color});
  }
  return out;
}

}  // namespace dedo_rive::input
