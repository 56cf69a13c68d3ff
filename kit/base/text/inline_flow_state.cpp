/*
 * Keeps the laid-out flows of one inline element between frames and hands them out by wrap width.
 * set_key must run first with the frame's content, since it is what drops stale layouts;
 * measure_flow_layout then looks the width up and, on a miss, lays out the items stored in the key
 * and adds the result. reveal_piece reads a finished layout and changes no state.
 */
#include "kit/base/text/inline_flow_state.h"

#include <algorithm>

#include "zoda/base/error.h"
#include "zoda/window/window.h"

namespace dedo_rive::text::inline_flow_state {

namespace {

bool same_item(const MeasureItem& a, const MeasureItem& b) {
  if (const auto* x = std::get_if<MeasureItem::Text>(&a.kind)) {
    const auto* y = std::get_if<MeasureItem::Text>(&b.kind);
    return y && x->text == y->text && x->links == y->links && x->highlights == y->highlights;
  }
  if (const auto* x = std::get_if<MeasureItem::Image>(&a.kind)) {
    const auto* y = std::get_if<MeasureItem::Image>(&b.kind);
    return y && x->width == y->width && x->height == y->height;
  }
  // Objects end up here, so a flow holding one drops its layouts at every set_key.
  return false;
}

}  // namespace

bool FlowLayoutKey::same_layout(const FlowLayoutKey& other) const {
  if (items.size() != other.items.size()) return false;
  for (size_t i = 0; i < items.size(); ++i)
    if (!same_item(items[i], other.items[i])) return false;
  // An image whose size becomes known changes its entry from empty to set, which is enough to
  // force a new layout.
  return image_sizes == other.image_sizes && text_style == other.text_style;
}

void InlineFlowFrameState::set_key(FlowLayoutKey next) {
  // The comparison needs the old key, so it comes before the move below. Inline states are left
  // alone here.
  if (!key || !next.same_layout(*key)) layouts.clear();
  key = std::move(next);
}

void InlineFlowFrameState::push_layout(std::shared_ptr<const InlineFlowLayout> layout) {
  // Eviction goes by age, not use: with 300, 400 and 500 held, adding 600 drops 300 even if it was
  // found a moment ago.
  if (layouts.size() >= kCachedFlowLayouts) layouts.erase(layouts.begin());
  layouts.push_back(std::move(layout));
}

std::shared_ptr<const InlineFlowLayout> InlineFlowFrameState::find_layout(std::optional<Pixels> wrap_width) const {
  for (const auto& layout : layouts)
    if (layout->wrap_width == wrap_width) return layout;
  return nullptr;
}

// The reference points into the vector, so a later call with a larger k can invalidate it.
const SharedCell<InlineState>& InlineFlowFrameState::piece_state(size_t k) {
  while (inline_states.size() <= k) inline_states.emplace_back();
  return inline_states[k];
}

std::optional<Pixels> flow_wrap_width(const zoda::TextStyle& text_style,
                                      zoda::layout_engine::MeasureCallback::Known known,
                                      zoda::layout_engine::MeasureCallback::Available available) {
  if (text_style.white_space == zoda::style::WhiteSpace::Nowrap) return std::nullopt;
  if (known.width) return known.width;
  if (available.width.kind == zoda::layout_engine::AvailableSpace::Kind::Definite) return available.width.value;
  return std::nullopt;
}

std::shared_ptr<const InlineFlowLayout> measure_flow_layout(InlineFlowFrameState& state,
                                                            std::span<const std::optional<MeasuredInlineObject>> objects,
                                                            const zoda::TextStyle& text_style, Pixels rem_size,
                                                            std::optional<Pixels> wrap_width, zoda::Window& window) {
  // The lookup compares the wrap width alone, not the style or objects passed in.
  if (std::shared_ptr<const InlineFlowLayout> cached = state.find_layout(wrap_width)) return cached;
  if (!state.key) zoda::fatal("set by request_layout");
  zoda::style::TextStyleRefinement style = inline_flow::text_style_refinement(text_style);
  auto layout = window.with_rem_size(rem_size, [&](zoda::Window& w) {
    return w.with_text_style(&style, [&](zoda::Window& styled) {
      return std::make_shared<const InlineFlowLayout>(inline_flow_layout::layout_measured_flow(
          state.key->items, state.key->image_sizes, objects, text_style, wrap_width, styled));
    });
  });
  state.push_layout(layout);
  return layout;
}

std::optional<RevealPiece> reveal_piece(const InlineFlowLayout& layout, std::span<const InlineFlowItem> items) {
  std::optional<RevealPiece> chosen;
  for (size_t i = 0; i < layout.fragments.size(); ++i) {
    const auto* piece = std::get_if<inline_flow_layout::PositionedText>(&layout.fragments[i].kind);
    if (!piece || piece->index >= items.size()) continue;
    const auto* item = std::get_if<InlineFlowItem::Text>(&items[piece->index].kind);
    if (!item || !item->reveal) continue;
    size_t offset = item->reveal->offset;
    size_t relative = offset > piece->range.start ? offset - piece->range.start : 0;
    // With pieces 0..10 and 10..20, offset 12 first gives 10 in the first piece, then 2 in the
    // second, where the loop stops. Offset 10 belongs to the second piece, as 0. Offset 25 passes
    // both ends and stays clamped at 10 in the last.
    chosen = RevealPiece{i, std::min(relative, piece->range.size())};
    if (piece->range.end > offset) break;
  }
  return chosen;
}

}  // namespace dedo_rive::text::inline_flow_state
