// Timed animations of an element. `Animation` describes one (duration, repeat, easing, optional
// frame-rate cap); `with_animation` wraps an element so that every frame a caller-supplied
// animator rebuilds it for the animation's eased progress. The start instant lives in element
// state under the wrapper's id, so progress carries across frames although the element is
// rebuilt each time. While an animation runs the wrapper asks for the next frame, or, with a
// frame-rate cap, wakes its view with a timer; in reduce-motion mode it shows the end state.
//
//   with_animation(div().size(px(40)), "fade", Animation(Duration::milliseconds(200)),
//                  [](Div d, float t) { return std::move(d).opacity(t); })
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "zoda/async/time.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/window/frame/element_id.h"

namespace zoda::element::animation {

using inspector::InspectorElementId;
using layout_engine::LayoutId;

using Easing = Rc<Callback<float(float)>>;

// The identity curve, shared.
Easing linear_easing();

struct Animation {
  // Plays once over `duration` with linear easing, from the element's own start.
  explicit Animation(Duration duration);

  // Frames per second while it runs: a timer wakes the view instead of every display frame.
  std::optional<float> frame_rate_cap;
  Duration duration;
  Easing easing;
  bool oneshot = true;
  // Progress from the application's animation clock, so equal animations stay in phase.
  bool shared_clock = false;

  Animation&& repeat() && {
    oneshot = false;
    return std::move(*this);
  }
  template <class F>
  Animation&& with_easing(F f) && {
    easing = make_rc<Callback<float(float)>>(std::move(f));
    return std::move(*this);
  }
  Animation&& with_frame_rate_cap(float cap) && {
    frame_rate_cap = cap;
    return std::move(*this);
  }
};

// Kept under the animation element's global id from frame to frame.
struct AnimationState {
  uint64_t animation_index = 0;
  Rc<RefCell<bool>> timer_pending = make_rc<RefCell<bool>>(false);
  Instant start;
};

// What one frame shows: which animation, at what linear progress, and whether it is over.
struct AnimationFrame {
  size_t index = 0;
  float progress = 0;
  bool done = false;
};

// The frame's progress from the state at `now`; moves the state on when a one-shot member of a
// sequence completes. `reference` is the application's animation clock origin.
AnimationFrame advance_animation(std::span<const Animation> animations, AnimationState& state, Instant now,
                                 Instant reference, bool reduce_motion);
// The wait between two wake-ups of a capped animation; none for a cap that is not positive and
// finite.
std::optional<Duration> frame_rate_interval(std::optional<float> cap);

namespace detail {
// Reads and stores the state, computes the frame and, unless it is done, asks for the next one
// (a frame, or the capped timer). Answers the animation used and its eased progress.
std::pair<size_t, float> play_animation_frame(const GlobalElementId& id, std::span<const Animation> animations,
                                              Window& window, App& app);
[[noreturn]] void element_taken();  // "should only be called once"
}  // namespace detail

template <class E>
class AnimationElement : public ElementDefaults {
 public:
  using Animator = Callback<E(E, size_t, float)>;
  using RequestLayoutState = AnyElement;
  using PrepaintState = NoState;

  AnimationElement(ElementId id, E element, SmallVec<Animation, 1> animations, Animator animator)
      : id_(std::move(id)), element_(std::move(element)), animations_(std::move(animations)),
        animator_(std::move(animator)) {}
  AnimationElement(AnimationElement&&) noexcept = default;
  AnimationElement& operator=(AnimationElement&&) noexcept = default;

  std::optional<ElementId> id() const { return id_; }

  std::pair<LayoutId, AnyElement> request_layout(const GlobalElementId* global_id, const InspectorElementId*,
                                                 Window& window, App& app) {
    if (!element_) detail::element_taken();
    E element = std::move(*element_);
    element_.reset();
    auto [index, eased] = detail::play_animation_frame(*global_id, animations_, window, app);
    AnyElement rebuilt = into_any_element(animator_(std::move(element), index, eased));
    LayoutId layout = rebuilt.request_layout(window, app);
    return {layout, std::move(rebuilt)};
  }
  NoState prepaint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, AnyElement& element,
                   Window& window, App& app) {
    (void)element.prepaint(window, app);
    return {};
  }
  void paint(const GlobalElementId*, const InspectorElementId*, Bounds<Pixels>, AnyElement& element, NoState&,
             Window& window, App& app) {
    element.paint(window, app);
  }

 private:
  ElementId id_;
  std::optional<E> element_;
  SmallVec<Animation, 1> animations_;
  Animator animator_;
};

// `animator(E, eased progress) -> E` rebuilds the element every frame.
template <class E, class I, class F>
AnimationElement<E> with_animation(E element, I&& id, Animation animation, F animator) {
  SmallVec<Animation, 1> animations;
  animations.push_back(std::move(animation));
  return AnimationElement<E>(
      ElementId(std::forward<I>(id)), std::move(element), std::move(animations),
      [animator = std::move(animator)](E e, size_t, float eased) mutable { return animator(std::move(e), eased); });
}

// The animations play one after the other; `animator(E, animation index, eased progress) -> E`.
template <class E, class I, class F>
AnimationElement<E> with_animations(E element, I&& id, std::vector<Animation> sequence, F animator) {
  SmallVec<Animation, 1> animations;
  for (Animation& a : sequence) animations.push_back(std::move(a));
  return AnimationElement<E>(ElementId(std::forward<I>(id)), std::move(element), std::move(animations),
                             std::move(animator));
}

}  // namespace zoda::element::animation

namespace zoda::element {
using animation::Animation;
using animation::AnimationElement;
using animation::with_animation;
using animation::with_animations;
}  // namespace zoda::element

namespace zoda {
using element::Animation;
using element::AnimationElement;
using element::with_animation;
using element::with_animations;
}  // namespace zoda
