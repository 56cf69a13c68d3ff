// The scrollbar's arithmetic along one axis and its handler registration, shared by prepaint,
// paint and the handlers.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>

#include "kit/base/scrollbar/scrollbar.h"
#include "kit/base/theme/theme.h"

namespace dedo_rive::scrollbar::detail {

inline bool is_vertical(ScrollbarAxis axis) { return axis == ScrollbarAxis::Vertical; }
inline size_t slot_of(ScrollbarAxis axis) { return is_vertical(axis) ? 0 : 1; }
inline Pixels along(Point<Pixels> p, ScrollbarAxis axis) { return is_vertical(axis) ? p.y : p.x; }
inline Point<Pixels> with_along(Point<Pixels> p, ScrollbarAxis axis, Pixels value) {
  (is_vertical(axis) ? p.y : p.x) = value;
  return p;
}
// A ratio in [0, 1]; NaN counts as 0.
inline float clamp01(float ratio) { return ratio > 0.0f ? (ratio < 1.0f ? ratio : 1.0f) : 0.0f; }
inline bool finite(Point<Pixels> p) { return std::isfinite(p.x.value) && std::isfinite(p.y.value); }

// The thumb on a track that starts at `track_start` and runs `viewport_len - corner` long, for
// content `content_len` long (longer than the viewport).
ThumbGeometry thumb_geometry(Pixels track_start, Pixels viewport_len, Pixels content_len, Pixels min_length,
                             Pixels inset, Pixels corner);
// Where the painted thumb starts for the offset along the axis (beyond the range: pinned).
Pixels thumb_start(const ThumbGeometry& geometry, Pixels offset);
// The offset that centres the thumb on `pointer`; none when the thumb cannot move.
std::optional<Pixels> centred_offset(const ThumbGeometry& geometry, Pixels pointer);
// The offset for a thumb held `grab` into its band with the pointer at `pointer`, measured with
// the dragged style's geometry; none when the thumb cannot move.
std::optional<Pixels> dragged_offset(const ThumbGeometry& active, Pixels pointer, Pixels grab);

// The installed theme, or the default one.
const theme::Theme& current_theme(const zoda::App& app);

// 1 / rate seconds; a rate of 0 counts as 1.
Duration notify_interval(uint64_t rate);

// The handlers of the bar `index` of the slot's last paint, for the frame being painted.
void register_handlers(const zoda::Rc<ScrollbarSlot>& slot, uint8_t index, bool takes_presses, zoda::Window& window);

}  // namespace dedo_rive::scrollbar::detail
