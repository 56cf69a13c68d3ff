// How a scrollbar bar's look is chosen. Each bar is in one interaction state (dragged, thumb
// hovered, track hovered or idle), and each field of its track and thumb comes from the first
// source that sets it: the element's style for the state, the element's normal style, the
// theme's style for the state, the theme's normal style, then the built-in default (a 6 px thumb,
// 8 px when hovered or dragged, inset 4, square, at least 48 px long, in the theme's foreground
// at alpha 0.35, or 0.55 when hovered or dragged; tracks transparent).
#pragma once

#include <cstdint>

#include "kit/base/scrollbar/scrollbar_state.h"
#include "kit/base/theme/scrollbar_theme.h"
#include "zoda/base/color.h"

namespace dedo_rive::scrollbar {

using theme::ScrollbarMode;
using theme::StateStyles;
using theme::ThumbStyle;
using theme::TrackStyle;
using zoda::Background;
using zoda::Hsla;

enum class InteractionState : uint8_t { Normal, TrackHover, ThumbHover, Active };

// The state of the bar on `axis`: dragged, else thumb hovered, else track hovered, else normal.
InteractionState interaction_state(const ScrollbarState& state, ScrollbarAxis axis);

struct ResolvedTrack {
  Hsla background;
  // Resolved like the background, but the track is painted without a border.
  Hsla border;
  friend bool operator==(const ResolvedTrack&, const ResolvedTrack&) = default;
};

struct ResolvedThumb {
  Pixels thickness;
  Pixels inset;
  Pixels radius;
  Pixels min_length;
  Background background;
  friend bool operator==(const ResolvedThumb&, const ResolvedThumb&) = default;
};

// The built-in thumb colour: `foreground` with its alpha set to `alpha`.
Background thumb_default_background(Hsla foreground, float alpha);

// The track a bar in `state` uses: the hovered style on track hover, the active one on thumb
// hover and drag.
ResolvedTrack resolve_track(const StateStyles<TrackStyle>& element, const StateStyles<TrackStyle>& theme,
                            InteractionState state);
ResolvedThumb resolve_thumb(const StateStyles<ThumbStyle>& element, const StateStyles<ThumbStyle>& theme,
                            InteractionState state, Hsla foreground);

struct ActiveStyles {
  ResolvedTrack track;
  ResolvedThumb thumb;
};
// The styles of a dragged bar, whose geometry drags measure against.
ActiveStyles style_for_active(const StateStyles<TrackStyle>& element_track, const StateStyles<TrackStyle>& theme_track,
                              const StateStyles<ThumbStyle>& element_thumb, const StateStyles<ThumbStyle>& theme_thumb,
                              Hsla foreground);

// A bar's size across its axis: the element's normal track size, else the theme's, else 16 px.
Pixels track_size(const StateStyles<TrackStyle>& element, const StateStyles<TrackStyle>& theme);

}  // namespace dedo_rive::scrollbar
