/*
 * Sizes, measures and paints a child clipped to a share of its height. The height crosses frames
 * through RevealState: request_layout reads the last measurement, prepaint takes a new one and
 * stores it, and paint only draws. A changed child height therefore reaches the reveal's own size
 * one frame later.
 */
#include "kit/base/motion/reveal.h"

#include "zoda/base/error.h"
#include "zoda/scene/scene.h"
#include "zoda/style/style.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::motion::reveal {

namespace {

std::optional<float> measured_height(const GlobalElementId& id, Window& window) {
  return window.with_element_state<RevealState>(id, [](std::optional<RevealState> state, Window&) {
    RevealState kept = state ? *state : RevealState{};
    return std::pair<std::optional<float>, RevealState>(kept.measured_height, kept);
  });
}

zoda::scene::ContentMask<Pixels> clip_to(const Bounds<Pixels>& bounds) { return zoda::scene::ContentMask<Pixels>{bounds}; }

}  // namespace

std::pair<LayoutId, NoState> MotionReveal::request_layout(const GlobalElementId* global_id, const InspectorElementId*,
                                                          Window& window, App& app) {
  if (!global_id) zoda::fatal("MotionReveal must have an id");
  zoda::Style style = zoda::Style::default_style();
  style.size.width = zoda::Length::fraction(1.0f);
  // With 200 px measured and a progress of 0.25 the style asks for 50 px; progress is not clamped
  // here.
  if (std::optional<float> height = measured_height(*global_id, window)) style.size.height = zoda::px(*height * progress_);
  else if (progress_ <= 0.0f) style.size.height = zoda::px(0.0f);
  return {window.request_layout(style, {}, app), NoState{}};
}

NoState MotionReveal::prepaint(const GlobalElementId* global_id, const InspectorElementId*, Bounds<Pixels> bounds,
                               NoState&, Window& window, App& app) {
  // The width is fixed and the height left to the content, so the result is the child's full
  // height whatever the progress: the clipped size does not feed back into the measurement.
  const float height = child_
                           .layout_as_root({zoda::AvailableSpace::definite(bounds.size.width),
                                            zoda::AvailableSpace::min_content()},
                                           window, app)
                           .height.value;
  // The dereference relies on request_layout having stopped on a null id. The comparison is exact,
  // and a height that repeats asks for no further frame.
  const bool changed = window.with_element_state<RevealState>(*global_id, [&](std::optional<RevealState> state, Window&) {
    bool differs = !state || !state->measured_height || *state->measured_height != height;
    return std::pair<bool, RevealState>(differs, RevealState{height});
  });
  if (changed) window.request_animation_frame();
  window.with_content_mask(clip_to(bounds), [&](Window& w) { (void)child_.prepaint_at(bounds.origin, w, app); });
  return {};
}

void MotionReveal::paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels> bounds, NoState&, NoState&,
                         Window& window, App& app) {
  window.with_content_mask(clip_to(bounds), [&](Window& w) { child_.paint(w, app); });
}

}  // namespace dedo_rive::motion::reveal
