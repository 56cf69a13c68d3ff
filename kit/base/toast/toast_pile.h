// Where a pile of toasts puts each toast: the arithmetic of `ToastStack`, apart from elements
// and springs. Toasts are listed oldest first; a toast's depth is how many newer toasts lie in
// front of it (the newest has depth 0).
//
// Collapsed, the toasts lie on each other and each one behind peeks out by `peek` pixels,
// narrowed by `scale_step` of the width per level; only `max_visible` of them show. Expanded,
// they form a column with `gap` pixels between them. A pile grows downwards from its top edge,
// or upwards from its bottom edge.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "zoda/base/geometry.h"

namespace dedo_rive::toast {

struct PileShape {
  int32_t max_visible = 3;  // values below 1 count as 1
  float peek = 14;
  float gap = 14;
  float scale_step = 0.05f;
  bool upward = false;  // grows from the bottom edge
};

// One toast's targets: its top edge from the stack's top, its inset on the left and on the
// right, and whether it shows.
struct PileSlot {
  float offset = 0;
  float inset = 0;
  bool visible = true;
};

struct PileLayout {
  float expanded_height = 0;   // every toast and the gaps between them
  float collapsed_height = 0;  // the front toast and the edges peeking out behind it
  float height = 0;            // the one of the two the pile has now
  std::vector<PileSlot> slots;  // in the order of `heights`
};

// The targets for toasts of the given heights (oldest first; 0 for one not measured yet), in a
// stack `width` pixels wide.
PileLayout lay_out_pile(std::span<const float> heights, const PileShape& shape, bool expanded, float width);

// Whether a stack placement code grows the pile upwards from the stack's bottom edge (codes 2, 3
// and 5); the others grow it downwards from the top edge.
constexpr bool grows_upward(uint8_t placement) { return placement == 2 || placement == 3 || placement == 5; }

// Where the pointer keeps a pile open: all of the stack when expanded; collapsed, the
// `collapsed_height` pixels at its growing edge. `stack` is the stack's bounds at the height it
// is drawn with.
zoda::Bounds<zoda::Pixels> hover_zone(const zoda::Bounds<zoda::Pixels>& stack, bool expanded, bool upward,
                                      float collapsed_height);

}  // namespace dedo_rive::toast
