/*
 * Converts between scroll offsets and thumb positions along one axis, keeping no state. Prepaint
 * builds the geometries and places the thumb with them; the handlers later use them to turn
 * pointer positions back into offsets.
 */
#include <algorithm>

#include "kit/base/scrollbar/scrollbar_internal.h"

namespace dedo_rive::scrollbar::detail {

ThumbGeometry thumb_geometry(Pixels track_start, Pixels viewport_len, Pixels content_len, Pixels min_length,
                             Pixels inset, Pixels corner) {
  const float track_len = std::max(viewport_len.value - corner.value, 0.0f);
  const float proportional = viewport_len.value * viewport_len.value / content_len.value;
  // Viewport 200, content 800, minimum 20 and no corner give a thumb of 50 with travel 150. The
  // track length caps the minimum too, so a short track yields travel 0, never less.
  const float thumb_len = std::min(track_len, std::max(min_length.value, proportional));
  const float inset_c = std::clamp(inset.value, 0.0f, std::max(thumb_len / 2, 0.0f));
  return {track_start, Pixels{inset_c}, Pixels{thumb_len - 2 * inset_c}, Pixels{track_len - thumb_len},
          Pixels{content_len.value - viewport_len.value}};
}

Pixels thumb_start(const ThumbGeometry& geometry, Pixels offset) {
  const float ratio = clamp01(-offset.value / geometry.max_scroll.value);
  return Pixels{geometry.track_start.value + geometry.inset.value + ratio * geometry.travel.value};
}

std::optional<Pixels> centred_offset(const ThumbGeometry& g, Pixels pointer) {
  if (!(g.travel.value > 0)) return std::nullopt;
  const float ratio =
      clamp01((pointer.value - g.track_start.value - g.inset.value - g.visual_len.value / 2) / g.travel.value);
  return Pixels{-ratio * g.max_scroll.value};
}

// The grab is measured from the painted start, which already lies past the inset, so both are
// subtracted.
std::optional<Pixels> dragged_offset(const ThumbGeometry& active, Pixels pointer, Pixels grab) {
  if (!(active.travel.value > 0)) return std::nullopt;
  const float ratio =
      clamp01((pointer.value - active.track_start.value - active.inset.value - grab.value) / active.travel.value);
  return Pixels{-ratio * active.max_scroll.value};
}

Duration notify_interval(uint64_t rate) {
  // The upper clamp keeps the interval at 1 ns or more.
  return Duration::nanoseconds(1'000'000'000 / static_cast<int64_t>(std::clamp<uint64_t>(rate, 1, 1'000'000'000)));
}

}  // namespace dedo_rive::scrollbar::detail
