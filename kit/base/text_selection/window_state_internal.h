// Helpers shared by the window selection's source files.
#pragma once

#include "kit/base/text_selection/participant.h"
#include "kit/base/text_selection/window_state.h"

namespace dedo_rive::text_selection::detail {

inline Point<Pixels> add(Point<Pixels> a, Point<Pixels> b) { return {a.x + b.x, a.y + b.y}; }
inline Point<Pixels> sub(Point<Pixels> a, Point<Pixels> b) { return {a.x - b.x, a.y - b.y}; }

// The point relative to a registration: minus its bounds origin and its offset.
inline Point<Pixels> relative_to(const TextSelectionRegistration& registration, Point<Pixels> window_point) {
  return sub(sub(window_point, registration.bounds.origin), registration.offset);
}

// Not drawn this frame and no longer kept rendered by its element.
inline bool is_stale(const ParticipantRegistration& entry, uint64_t frame, const App& app) {
  return entry.frame != frame && !entry.registration->is_rendered(app);
}

}  // namespace dedo_rive::text_selection::detail
