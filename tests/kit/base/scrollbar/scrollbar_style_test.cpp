// How a scrollbar resolves its styles (the precedence of the element's, the theme's and the
// built-in values per interaction state), and how its fade and thickness move over time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/scrollbar/scrollbar_style.h"

namespace kit_scrollbar_test {
namespace {

using dedo_rive::scrollbar::InteractionState;
using dedo_rive::scrollbar::resolve_thumb;
using dedo_rive::scrollbar::resolve_track;
using dedo_rive::scrollbar::ScrollbarAxis;
using dedo_rive::scrollbar::ScrollbarState;
using dedo_rive::scrollbar::ThicknessTransition;
using dedo_rive::scrollbar::Tween;
using dedo_rive::scrollbar::VisibilityAnimation;
using dedo_rive::theme::StateStyles;
using dedo_rive::theme::ThumbStyle;
using dedo_rive::theme::TrackStyle;
using zoda::Duration;
using zoda::Hsla;
using zoda::Instant;
using zoda::px;

// Opaque ink, so an alpha of 0.35 or 0.55 on a resolved thumb must come from the built-in defaults
// and cannot be the ink's own.
const Hsla kInk = zoda::hsla(0, 0, 0.1f, 1);

// Sets the thickness alone, one optional per state. An argument of nullopt leaves that field
// unset, which is what lets resolution fall through to the next source; a 0 would count as a
// value.
StateStyles<ThumbStyle> thumbs(std::optional<float> normal, std::optional<float> hovered, std::optional<float> active) {
  StateStyles<ThumbStyle> s;
  if (normal) s.normal.thickness = px(*normal);
  if (hovered) s.hovered.thickness = px(*hovered);
  if (active) s.active.thickness = px(*active);
  return s;
}

// The rows pin one order: the element's state, the element's normal, the theme's state, the
// theme's normal, then the built-in. An element's normal therefore beats a theme's hovered value:
// with element normal 5 and theme 10/12/14, a hovered thumb gets 5, not 12.
TEST(ScrollbarStyleTest, EachThumbFieldComesFromTheFirstSourceThatSetsIt) {
  struct Case {
    std::string name;
    StateStyles<ThumbStyle> element;
    StateStyles<ThumbStyle> theme;
    InteractionState state;
    float thickness;
  };
  const auto none = thumbs(std::nullopt, std::nullopt, std::nullopt);
  // The expected numbers differ per source, so a wrong pick shows which one won. In the last row
  // the element's hovered 7 is skipped for a drag, the element has no normal and the theme sets
  // nothing, so the built-in active 8 remains.
  const std::vector<Case> cases = {
      {"built-in, idle", none, none, InteractionState::Normal, 6},
      {"built-in, track hovered", none, none, InteractionState::TrackHover, 6},
      {"built-in, thumb hovered", none, none, InteractionState::ThumbHover, 8},
      {"built-in, dragged", none, none, InteractionState::Active, 8},
      {"theme normal over built-in", none, thumbs(10, std::nullopt, std::nullopt), InteractionState::ThumbHover, 10},
      {"theme state over theme normal", none, thumbs(10, 12, std::nullopt), InteractionState::ThumbHover, 12},
      {"element normal over theme state", thumbs(5, std::nullopt, std::nullopt), thumbs(10, 12, 14),
       InteractionState::ThumbHover, 5},
      {"element state over element normal", thumbs(5, 7, 9), thumbs(10, 12, 14), InteractionState::ThumbHover, 7},
      {"a hovered track keeps the normal thumb", thumbs(std::nullopt, 7, 9), none, InteractionState::TrackHover, 6},
      {"a drag takes the active thumb", thumbs(std::nullopt, 7, 9), none, InteractionState::Active, 9},
      {"a drag does not take the hovered thumb", thumbs(std::nullopt, 7, std::nullopt), none, InteractionState::Active,
       8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_thumb(c.element, c.theme, c.state, kInk).thickness, px(c.thickness)) << c.name;
  }
}

TEST(ScrollbarStyleTest, BuiltInThumbDefaultsAndTrackSources) {
  const StateStyles<ThumbStyle> none;
  auto idle = resolve_thumb(none, none, InteractionState::Normal, kInk);
  EXPECT_EQ(idle.inset, px(4));
  EXPECT_EQ(idle.radius, px(0));
  EXPECT_EQ(idle.min_length, px(48));
  EXPECT_FLOAT_EQ(idle.background.solid.a, 0.35f);
  EXPECT_EQ(idle.background.solid.l, kInk.l) << "the theme's foreground";
  EXPECT_FLOAT_EQ(resolve_thumb(none, none, InteractionState::ThumbHover, kInk).background.solid.a, 0.55f);

  // Three hues that differ from each other, so an equality check names the source a background
  // came from.
  const Hsla idle_bg = zoda::hsla(0.1f, 1, 0.5f, 1), hovered_bg = zoda::hsla(0.2f, 1, 0.5f, 1),
             active_bg = zoda::hsla(0.3f, 1, 0.5f, 1);
  StateStyles<TrackStyle> element;
  element.hovered.background = hovered_bg;
  element.active.background = active_bg;
  StateStyles<TrackStyle> theme;
  // The theme sets the normal state alone. An idle track has no element value to take, because the
  // element sets just hovered and active, and so reaches this one.
  theme.normal.background = idle_bg;
  theme.normal.border = idle_bg;
  EXPECT_EQ(resolve_track(element, theme, InteractionState::Normal).background, idle_bg);
  EXPECT_EQ(resolve_track(element, theme, InteractionState::TrackHover).background, hovered_bg);
  EXPECT_EQ(resolve_track(element, theme, InteractionState::ThumbHover).background, active_bg)
      << "a hovered thumb takes the active track";
  // Fields resolve separately. The element's active style has a background but no border, so the
  // border falls through to the theme's normal even though the background stops at the element.
  EXPECT_EQ(resolve_track(element, theme, InteractionState::Active).border, idle_bg) << "the border resolves alike";
  EXPECT_EQ(resolve_track({}, {}, InteractionState::Normal).background.a, 0) << "tracks are transparent by default";
}

// Hover is tracked per axis, so the two bars can be in different states at once. interaction_state
// is found through the namespace of its arguments, which is why no using declaration names it.
TEST(ScrollbarStyleTest, InteractionStateOfABar) {
  ScrollbarState s(Instant{});
  s.hovered_track = ScrollbarAxis::Vertical;
  s.hovered_thumb = ScrollbarAxis::Horizontal;
  EXPECT_EQ(interaction_state(s, ScrollbarAxis::Vertical), InteractionState::TrackHover);
  EXPECT_EQ(interaction_state(s, ScrollbarAxis::Horizontal), InteractionState::ThumbHover);
  // The horizontal thumb is still marked as hovered here, so the check shows that dragging
  // outranks hovering.
  s.dragging = ScrollbarAxis::Horizontal;
  EXPECT_EQ(interaction_state(s, ScrollbarAxis::Horizontal), InteractionState::Active);
}

// Times are offsets from one default Instant. Negative offsets are used as well, for a sample
// taken before its tween starts.
Instant ms(int64_t n) { return Instant{} + Duration::milliseconds(n); }

TEST(ScrollbarVisibilityTest, SamplesEaseInAndOut) {
  struct Case {
    std::string name;
    VisibilityAnimation fade;
    int64_t at_ms;
    float opacity;
    float reveal;
    bool animating;
  };
  const Duration d = Duration::milliseconds(100);
  // A Tween lists start, duration, from and to. The two fades differ in nothing but from and to,
  // so the sampler has to tell showing from hiding by the direction.
  const VisibilityAnimation in{Tween{ms(0), d, 0, 1}, Tween{ms(0), d, 0, 1}};
  const VisibilityAnimation out{Tween{ms(0), d, 1, 0}, Tween{ms(0), d, 1, 0}};
  // The curved values are cubic. Half way through showing, the reveal is 1 - 0.5^3 = 0.875; half
  // way through hiding, 0.5^3 = 0.125 of the way is done, which leaves 0.875.
  const std::vector<Case> cases = {
      {"showing, half way: opacity linear, reveal decelerating", in, 50, 0.5f, 0.875f, true},
      {"hiding, half way: both accelerating", out, 50, 0.875f, 0.875f, true},
      {"before the start counts as the start", in, -10, 0, 0, true},
      {"at the end", in, 100, 1, 1, false},
      {"no duration", VisibilityAnimation{Tween{ms(0), {}, 0, 1}, Tween{ms(0), {}, 0, 1}}, 0, 1, 1, false},
      {"from equals to", VisibilityAnimation{Tween{ms(0), d, 1, 1}, Tween{ms(0), d, 1, 1}}, 10, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = c.fade.sample(ms(c.at_ms));
    EXPECT_NEAR(s.opacity, c.opacity, 1e-5);
    EXPECT_NEAR(s.reveal, c.reveal, 1e-5);
    EXPECT_EQ(s.animating, c.animating);
  }
}

TEST(ScrollbarVisibilityTest, ThicknessJumpsFirstThenEasesTowardNewTargets) {
  ThicknessTransition t;
  // Starts as true so that the first EXPECT_FALSE proves advance writes the flag even when nothing
  // has to move.
  bool running = true;
  EXPECT_EQ(t.advance(ms(0), 6, Duration::milliseconds(100), running), 6) << "the first target at once";
  EXPECT_FALSE(running);
  // A new target starts a transition at this moment, so the value returned is still the old 6
  // while running turns true.
  EXPECT_EQ(t.advance(ms(10), 8, Duration::milliseconds(100), running), 6) << "from the current value";
  EXPECT_TRUE(running);
  // 50 of 100 ms have passed since the start at 10 ms: 6 + 2 * 0.875 = 7.75. Asking for the same
  // target again must not restart the clock, or the width would never arrive.
  EXPECT_NEAR(t.advance(ms(60), 8, Duration::milliseconds(100), running), 7.75f, 1e-5) << "the same target goes on";
  // Same instant, new target: the way back begins at 7.75 rather than at 8 or 6, so the thumb does
  // not jump. Its own 100 ms run from here, hence the end at 160.
  EXPECT_NEAR(t.advance(ms(60), 6, Duration::milliseconds(100), running), 7.75f, 1e-5) << "turns where it is";
  EXPECT_EQ(t.advance(ms(160), 6, Duration::milliseconds(100), running), 6);
  EXPECT_FALSE(running);
  EXPECT_EQ(t.advance(ms(170), 8, Duration{}, running), 8) << "no duration: at once";
}

}  // namespace
}  // namespace kit_scrollbar_test
