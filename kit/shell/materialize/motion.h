// Motion a script records on an element and the materializer runs without calling the script
// again: transitions and springs toward the style's values (state kept in the window under the
// element's motion id), and frames and loops computed from one clock shared by every view, with
// one pending wake-up per view while they run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kit/base/motion/transition.h"
#include "kit/shell/description/component.h"
#include "kit/shell/materialize/behavior.h"
#include "kit/shell/value.h"
#include "zoda/async/time.h"
#include "zoda/base/small_vec.h"
#include "zoda/fwd.h"
#include "zoda/style/style.h"
#include "zoda/window/frame/element_id.h"

namespace rizi_vivuz::materialize {

// None for a value that is not finite or that no duration can hold; a negative value counts as 0;
// otherwise the milliseconds rounded to the nearest nanosecond.
std::optional<zoda::Duration> checked_milliseconds(double milliseconds);
// None without an argument or for one that is not a number; a number is first rounded to single
// precision.
std::optional<zoda::Duration> milliseconds(const value::Bridged* argument);

enum class MotionProperty : uint8_t { Opacity, Width, Height, Left, Top };
// Exact names: "opacity", "width", "height", "left", "top".
std::optional<MotionProperty> parse_motion_property(std::string_view name);
std::string_view motion_property_name(MotionProperty property);

struct TransitionPolicy {
  zoda::Duration duration;
  zoda::Duration delay;
  std::string easing;
};
struct SpringPolicy {
  zoda::Duration response;
  float damping = 1.0f;
  float epsilon = 0.001f;
};
struct MotionSpec {
  MotionProperty property = MotionProperty::Opacity;
  std::variant<TransitionPolicy, SpringPolicy> policy;
};
using MotionList = zoda::SmallVec<MotionSpec, 2>;

// Replaces the entry of the same property in place, or appends.
void set_motion(MotionList& list, MotionSpec spec);
// The transitions and springs among a node's motion operations, in recording order; malformed
// ones are passed over.
MotionList motion_list(const Behavior& behavior);

// The kit transition of that duration and delay, its easing chosen by name ("linear",
// "ease-in", "ease-in-out"; anything else eases out).
dedo_rive::motion::Transition transition_policy(zoda::Duration duration, zoda::Duration delay, std::string_view easing);
// The easing curve of a transition or loop by name; "linear" leaves its input unclamped.
float ease(std::string_view easing, float progress);

// Where a node's motion state is kept: the component's own id for the kit's components, the
// state's handle for fields over retained state, else the node's explicit id or its index.
zoda::ElementId motion_element_id(uint32_t node, const std::optional<zoda::SharedString>& explicit_id,
                                  const spec::Component& component);

// Moves the style's opacity, width, height, left and top toward their targets, in list order;
// only an opacity the style sets and lengths it sets in pixels move. A trial leaves the targets.
void apply_motion(const zoda::ElementId& id, const MotionList& list, zoda::StyleRefinement& style,
                  zoda::Window& window, zoda::App& app);

// ---- frames, loops and the shared clock

// Milliseconds since the first use of the clock anywhere in the process, on the application's
// clock (the background executor's, which tests drive).
double loop_clock_ms(const zoda::App& app);
// Tests start the clock afresh on their own application's clock.
void reset_loop_clock_for_test();
// Asks for the window's current view to be drawn again after `delay`; a view keeps one pending
// wake-up, the earliest. Nothing during a trial, or for a delay that is not finite.
void wake_view_after(zoda::Duration delay, zoda::Window& window, zoda::App& app);
// The same for a view named by its entity id (the window's current view, while it draws).
void wake_view(zoda::EntityId view, zoda::Duration delay, zoda::App& app);
void wake_view_after_ms(double delay_ms, zoda::Window& window, zoda::App& app);

// The frames and loops of a node at clock time `t`: the shown frame text (none without frames),
// the loops written into `style` (over any transition), and the wake-up they ask for.
struct ClockedMotion {
  std::optional<std::string_view> text;
  double wake_ms = 0;  // infinite: none
};
ClockedMotion clocked_motion(const Behavior& behavior, double t, zoda::StyleRefinement& style);
// Whether the node records frames or a loop.
bool has_clocked_motion(const Behavior& behavior);
// The node's spin period in milliseconds, when it records a usable one.
std::optional<double> spin_period(const Behavior& behavior);
// The angle of a spin of `period` at clock time `t`, in radians; 0 for an infinite period.
float spin_angle(double period, double t);

}  // namespace rizi_vivuz::materialize
