/*
 * Turns a bar's hover and drag state into the concrete track and thumb values to paint.
 * `interaction_state` reduces the shared state to one case per axis; `track_for` and `thumb_for`
 * map that case to a style, each in its own way; `pick` then settles each field separately. One
 * resolved style can therefore mix element, theme and built-in values. Nothing is cached, so the
 * results depend only on the arguments.
 */
#include "kit/base/scrollbar/scrollbar_style.h"

#include <algorithm>
#include <optional>

namespace dedo_rive::scrollbar {

namespace {

constexpr float kIdleAlpha = 0.35f;
constexpr float kHotAlpha = 0.55f;

// The field of the first source that sets it, in precedence order.
template <class S, class T>
T pick(std::optional<T> S::*field, const S& element_state, const S& element_normal, const S& theme_state,
       const S& theme_normal, T fallback) {
  // A field counts as set even when its value is zero or transparent, and then hides the later
  // sources.
  for (const S* source : {&element_state, &element_normal, &theme_state, &theme_normal})
    if (source->*field) return *(source->*field);
  return fallback;
}

template <class S>
const S& track_for(const StateStyles<S>& styles, InteractionState state) {
  switch (state) {
    case InteractionState::Normal: return styles.normal;
    case InteractionState::TrackHover: return styles.hovered;
    case InteractionState::ThumbHover:
    case InteractionState::Active: return styles.active;
  }
  return styles.normal;
}

template <class S>
const S& thumb_for(const StateStyles<S>& styles, InteractionState state) {
  switch (state) {
    // Hovering the track alone leaves the thumb at its normal look, while the track already
    // changes.
    case InteractionState::Normal:
    case InteractionState::TrackHover: return styles.normal;
    case InteractionState::ThumbHover: return styles.hovered;
    case InteractionState::Active: return styles.active;
  }
  return styles.normal;
}

bool is_hot(InteractionState state) {
  return state == InteractionState::ThumbHover || state == InteractionState::Active;
}

}  // namespace

InteractionState interaction_state(const ScrollbarState& state, ScrollbarAxis axis) {
  // An empty optional equals no axis, and a drag on the other bar doesn't match, so each bar gets
  // its own state.
  if (state.dragging == axis) return InteractionState::Active;
  if (state.hovered_thumb == axis) return InteractionState::ThumbHover;
  if (state.hovered_track == axis) return InteractionState::TrackHover;
  return InteractionState::Normal;
}

Background thumb_default_background(Hsla foreground, float alpha) {
  // Replaces the foreground's own alpha instead of multiplying by it.
  foreground.a = std::clamp(alpha, 0.0f, 1.0f);
  return Background::from(foreground);
}

ResolvedTrack resolve_track(const StateStyles<TrackStyle>& element, const StateStyles<TrackStyle>& theme,
                            InteractionState state) {
  const TrackStyle& mine = track_for(element, state);
  const TrackStyle& themed = track_for(theme, state);
  const Hsla clear = zoda::color::transparent_black();
  return {pick(&TrackStyle::background, mine, element.normal, themed, theme.normal, clear),
          pick(&TrackStyle::border, mine, element.normal, themed, theme.normal, clear)};
}

ResolvedThumb resolve_thumb(const StateStyles<ThumbStyle>& element, const StateStyles<ThumbStyle>& theme,
                            InteractionState state, Hsla foreground) {
  const ThumbStyle& mine = thumb_for(element, state);
  const ThumbStyle& themed = thumb_for(theme, state);
  const bool hot = is_hot(state);
  auto field = [&]<class T>(std::optional<T> ThumbStyle::*member, T fallback) {
    return pick(member, mine, element.normal, themed, theme.normal, fallback);
  };
  // The hot defaults apply only when no source sets the field. If the element's normal style says
  // thickness 10 and its hovered style says nothing, a hovered thumb stays 10, even where the
  // theme's hovered style says 12.
  return {field(&ThumbStyle::thickness, Pixels{hot ? 8.0f : 6.0f}),
          field(&ThumbStyle::inset, Pixels{4}),
          field(&ThumbStyle::radius, Pixels{0}),
          field(&ThumbStyle::min_length, Pixels{48}),
          field(&ThumbStyle::background, thumb_default_background(foreground, hot ? kHotAlpha : kIdleAlpha))};
}

ActiveStyles style_for_active(const StateStyles<TrackStyle>& element_track, const StateStyles<TrackStyle>& theme_track,
                              const StateStyles<ThumbStyle>& element_thumb, const StateStyles<ThumbStyle>& theme_thumb,
                              Hsla foreground) {
  return {resolve_track(element_track, theme_track, InteractionState::Active),
          resolve_thumb(element_thumb, theme_thumb, InteractionState::Active, foreground)};
}

// Reads only the normal styles, so a size set in a hovered or active style has no effect here and
// the bar's size stays the same across states.
Pixels track_size(const StateStyles<TrackStyle>& element, const StateStyles<TrackStyle>& theme) {
  if (element.normal.size) return *element.normal.size;
  if (theme.normal.size) return *theme.normal.size;
  return Pixels{16};
}

}  // namespace dedo_rive::scrollbar
