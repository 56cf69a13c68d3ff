// What an inline flow element keeps from frame to frame: the key of its latest layout request,
// up to three laid-out flows (one per wrap width asked for), and the inline states of its text
// pieces by position, so that a piece keeps its state (and its retained text layout) while the
// flow's content stays.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kit/base/text/inline_flow_layout.h"
#include "zoda/style/layout_engine.h"

namespace dedo_rive::text::inline_flow_state {

using inline_flow::MeasuredInlineObject;
using inline_flow::MeasureItem;
using inline_flow_layout::InlineFlowLayout;
using zoda::Pixels;
using zoda::Size;

// Layouts a flow keeps at most: resizing between a few widths re-breaks no line.
inline constexpr size_t kCachedFlowLayouts = 3;

// What a flow's layouts depend on.
struct FlowLayoutKey {
  zoda::TextStyle text_style;
  std::vector<MeasureItem> items;
  std::vector<std::optional<Size<Pixels>>> image_sizes;

  // Whether layouts made for `other` serve this key: equal texts with equal links and highlights,
  // images of equal lengths, equal image sizes and equal text styles. An object is never equal to
  // anything: its custom element is laid out anew with every layout.
  bool same_layout(const FlowLayoutKey& other) const;
};

struct InlineFlowFrameState {
  std::optional<FlowLayoutKey> key;
  std::vector<SharedCell<InlineState>> inline_states;  // of the k-th text piece
  std::vector<std::shared_ptr<const InlineFlowLayout>> layouts;  // oldest first

  // Stores the key of this frame's request, first dropping every layout when it lays out
  // differently from the stored one.
  void set_key(FlowLayoutKey next);
  // Keeps the layout, dropping the oldest when three are held.
  void push_layout(std::shared_ptr<const InlineFlowLayout> layout);
  // The layout made for exactly this wrap width, or without one.
  std::shared_ptr<const InlineFlowLayout> find_layout(std::optional<Pixels> wrap_width) const;
  // The state of the k-th text piece, made when the flow has fewer.
  const SharedCell<InlineState>& piece_state(size_t k);
};

// The width a flow wraps at: none when its style keeps text on one line; else the width layout
// fixed, else the available width when it is definite.
std::optional<Pixels> flow_wrap_width(const zoda::TextStyle& text_style, zoda::layout_engine::MeasureCallback::Known known,
                                      zoda::layout_engine::MeasureCallback::Available available);

// The cached layout for `wrap_width`, else one laid out from the stored key in `text_style` at
// `rem_size` and kept. Fatal without a key.
std::shared_ptr<const InlineFlowLayout> measure_flow_layout(InlineFlowFrameState& state,
                                                            std::span<const std::optional<MeasuredInlineObject>> objects,
                                                            const zoda::TextStyle& text_style, Pixels rem_size,
                                                            std::optional<Pixels> wrap_width, zoda::Window& window);

// The one text piece that reports a reveal, and the revealed offset in that piece: among the
// pieces whose item asks for one, in layout order, the first that ends past the item's offset,
// else the last; the offset is clamped into the piece.
struct RevealPiece {
  size_t fragment = 0;  // index into the layout's fragments
  size_t offset = 0;
};
std::optional<RevealPiece> reveal_piece(const InlineFlowLayout& layout, std::span<const InlineFlowItem> items);

}  // namespace dedo_rive::text::inline_flow_state

namespace dedo_rive::text {
using inline_flow_state::FlowLayoutKey;
using inline_flow_state::InlineFlowFrameState;
}  // namespace dedo_rive::text
