/*
 * Merges overlapping formatting by sweeping over range boundaries. Both input lists become
 * numbered layers, their starts and ends are sorted by offset, and between two neighbouring
 * offsets the layers then active are folded into one highlight. Fading runs the same sweep with
 * the fades as the second list, then applies the resulting fade to the decoration colours of each
 * segment.
 */
#include "kit/base/text/highlights.h"

#include <algorithm>
#include <cstdint>

namespace dedo_rive::text::inline_text {

namespace {

struct Boundary {
  size_t offset = 0;
  uint32_t layer = 0;
  bool start = false;
};

// Moves the highlights out of `list`, which is spent afterwards. A layer's number is its index in
// `layers`, so the list added second has the higher numbers.
void add_layers(std::vector<HighlightRange>& list, std::vector<InlineHighlight>& layers,
                std::vector<Boundary>& events) {
  for (HighlightRange& entry : list) {
    if (entry.first.start >= entry.first.end) continue;
    auto layer = static_cast<uint32_t>(layers.size());
    layers.push_back(std::move(entry.second));
    events.push_back({entry.first.start, layer, true});
    events.push_back({entry.first.end, layer, false});
  }
}

InlineHighlight compose(const std::vector<InlineHighlight>& layers, const std::vector<uint32_t>& active) {
  InlineHighlight out;
  for (uint32_t layer : active) {
    const InlineHighlight& h = layers[layer];
    out.style = out.style.highlight(h.style);
    if (h.font_family) out.font_family = h.font_family;
    if (h.size) out.size = h.size;
  }
  return out;
}

std::vector<HighlightRange> combine_layers(std::vector<HighlightRange>& first, std::vector<HighlightRange>& second) {
  std::vector<InlineHighlight> layers;
  std::vector<Boundary> events;
  layers.reserve(first.size() + second.size());
  events.reserve(2 * (first.size() + second.size()));
  add_layers(first, layers, events);
  add_layers(second, layers, events);
  // Stable: at one offset a layer's start stays before its end and earlier layers come first.
  std::stable_sort(events.begin(), events.end(), [](const Boundary& a, const Boundary& b) { return a.offset < b.offset; });

  std::vector<HighlightRange> out;
  std::vector<uint32_t> active;
  size_t position = 0;
  // The piece ending at this event is closed before the active set changes. Ranges 0..5 and 3..8
  // give 0..3 with the first layer, 3..5 with both and 5..8 with the second; events at the same
  // offset make no empty piece.
  for (const Boundary& event : events) {
    if (position < event.offset && !active.empty()) {
      out.emplace_back(IndexRange{position, event.offset}, compose(layers, active));
    }
    if (event.start) active.push_back(event.layer);
    else std::erase(active, event.layer);
    position = event.offset;
  }
  return out;
}

}  // namespace

std::vector<HighlightRange> combine_highlights(std::vector<HighlightRange> first, std::vector<HighlightRange> second) {
  return combine_layers(first, second);
}

std::vector<HighlightRange> fade_highlights(std::vector<HighlightRange> highlights, const std::vector<FadeRange>& fades) {
  if (fades.empty()) return highlights;
  std::vector<HighlightRange> fade_layers;
  fade_layers.reserve(fades.size());
  for (const auto& [range, amount] : fades) {
    InlineHighlight layer;
    layer.style.fade_out = amount;
    fade_layers.emplace_back(range, std::move(layer));
  }
  std::vector<HighlightRange> out = combine_layers(highlights, fade_layers);
  for (auto& [range, highlight] : out) {
    zoda::HighlightStyle& style = highlight.style;
    // The value may come from a fade layer or from a highlight that already had one. Colours left
    // unset stay unset.
    if (!style.fade_out) continue;
    float fade = *style.fade_out;
    if (style.background_color) style.background_color->fade_out(fade);
    if (style.underline && style.underline->color) style.underline->color->fade_out(fade);
    if (style.strikethrough && style.strikethrough->color) style.strikethrough->color->fade_out(fade);
  }
  return out;
}

}  // namespace dedo_rive::text::inline_text
