/*
 * Computes what a node's recorded motion calls make of its style at this moment. Transitions and
 * springs are read into a list with one entry per property, then stepped from state the window
 * keeps under the element's id and the property's name. Frames, loops and spins keep no state per
 * node: they are functions of one process-wide clock, and the result says how soon the picture
 * changes again. Wake-ups turn that delay into a redraw, with `LOOP_WAKES` holding the pending
 * deadline of each view so that requests merge. A trial (`CHECKING`) neither steps motion state
 * nor schedules wake-ups.
 */
#include "kit/shell/materialize/motion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/base/motion/animation.h"
#include "kit/base/motion/spring.h"
#include "kit/base/motion/transition_id.h"
#include "kit/base/motion/value_transition.h"
#include "kit/shell/materialize/thread_state.h"
#include "zoda/app/app.h"
#include "zoda/app/async_app.h"
#include "zoda/app/context.h"
#include "zoda/async/executor.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize {

std::optional<zoda::Duration> checked_milliseconds(double milliseconds) {
  if (!std::isfinite(milliseconds)) return std::nullopt;
  if (milliseconds < 0) milliseconds = 0;
  const double nanoseconds = std::round(milliseconds * 1e6);
  // A duration counts signed 64-bit nanoseconds (about 292 years).
  if (nanoseconds >= 9223372036854775807.0) return std::nullopt;
  // As a double the limit above is exactly 2^63, so whatever gets here fits `int64_t` and the cast
  // is defined.
  return zoda::Duration::nanoseconds(static_cast<int64_t>(nanoseconds));
}

std::optional<zoda::Duration> milliseconds(const value::Bridged* argument) {
  const double* number = argument ? argument->if_number() : nullptr;
  if (!number) return std::nullopt;
  // Narrowed to single precision first, so 16777217 ms becomes 16777216. `read_motion` passes its
  // doubles on without this step.
  return checked_milliseconds(static_cast<double>(static_cast<float>(*number)));
}

namespace {

// Indexed by the numeric value of `MotionProperty`, in both directions, so the order must match
// the enum. The names also form part of the key that motion state is kept under.
constexpr std::string_view PROPERTY_NAMES[] = {"opacity", "width", "height", "left", "top"};

const double* number_at(const spec::OpArguments& args, size_t i) { return i < args.size() ? args[i].if_number() : nullptr; }
const std::string* text_at(const spec::OpArguments& args, size_t i) {
  return i < args.size() ? args[i].if_string() : nullptr;
}

// Both forms take exactly four arguments with the property first. A wrong count, type or property
// name drops the call, while a time that cannot be held becomes zero, which makes the motion jump
// to its target.
std::optional<MotionSpec> read_motion(const spec::BehaviorCall& call) {
  const spec::OpArguments& a = call.args;
  if (a.size() != 4) return std::nullopt;
  const std::string* property = text_at(a, 0);
  std::optional<MotionProperty> p = property ? parse_motion_property(*property) : std::nullopt;
  if (!p) return std::nullopt;
  if (call.name == "transition") {
    const double* duration = number_at(a, 1);
    const double* delay = number_at(a, 2);
    const std::string* easing = text_at(a, 3);
    if (!duration || !delay || !easing) return std::nullopt;
    return MotionSpec{*p, TransitionPolicy{checked_milliseconds(*duration).value_or(zoda::Duration{}),
                                           checked_milliseconds(*delay).value_or(zoda::Duration{}), *easing}};
  }
  if (call.name == "spring") {
    const double* response = number_at(a, 1);
    const double* damping = number_at(a, 2);
    const double* epsilon = number_at(a, 3);
    if (!response || !damping || !epsilon) return std::nullopt;
    // Narrowing to float can turn a tiny epsilon into zero; `spring_step` checks for that.
    return MotionSpec{*p, SpringPolicy{checked_milliseconds(*response).value_or(zoda::Duration{}),
                                       static_cast<float>(*damping), static_cast<float>(*epsilon)}};
  }
  // The same list also carries frames, loop and spin calls, which `read_clocked` picks up.
  return std::nullopt;
}

// ---- the transition step

bool same(float a, float b) { return a == b; }
bool same(zoda::Pixels a, zoda::Pixels b) { return a.value == b.value; }
float as_float(float v) { return v; }
float as_float(zoda::Pixels v) { return v.value; }
template <class T>
T from_float(float v) {
  return T(v);
}

// `full` × `share`, through single-precision seconds as the kit's courses are measured.
zoda::Duration share_of(zoda::Duration full, float share) {
  // For example, 300 ms at a share of 0.4 gives 120 ms.
  const double nanos = std::round(static_cast<double>(static_cast<float>(full.as_seconds()) * share) * 1e9);
  // Written as a negation so that NaN ends here too.
  if (!(nanos > 0)) return zoda::Duration{};
  if (nanos >= 9.2e18) return full;
  return zoda::Duration::nanoseconds(static_cast<int64_t>(nanos));
}

// A course still in its delay is drawn at its start and a finished one at its end, whatever
// fraction is recorded.
float eased(const dedo_rive::motion::TransitionProgress& p, std::string_view easing) {
  using Kind = dedo_rive::motion::TransitionProgress::Kind;
  return ease(easing, p.kind == Kind::Finished ? 1.0f : p.kind == Kind::Waiting ? 0.0f : p.fraction);
}
bool moving(const dedo_rive::motion::TransitionProgress& p) {
  return p.kind != dedo_rive::motion::TransitionProgress::Kind::Finished;
}

// Returns the value to draw this frame, and asks for another frame only while the course is
// moving. The course itself (from, to, start, duration, share) lives in the window's keyed state
// between frames.
template <class T>
float transition_step(const dedo_rive::motion::TransitionId& key, const TransitionPolicy& policy, float target_value,
                      zoda::Window& window, zoda::App& app) {
  using State = dedo_rive::motion::ValueTransition<T>;
  const T target = from_float<T>(target_value);
  const zoda::Duration full = policy.duration;
  bool fresh = false;
  zoda::Entity<State> entity =
      window.use_keyed_state<State>(key.to_element_id(), app, [&](zoda::Window&, zoda::Context<State>&) {
        // Runs only when nothing is kept under the key yet. An element's first frame has no
        // earlier value to move from, so it shows the target at rest.
        fresh = true;
        State s;
        s.rest(app.background_executor().now(), full, target);
        return s;
      });
  if (fresh) return target_value;
  // A copy, so the old course can still be read while the entity is updated below.
  const State state = entity.read(app);
  const zoda::Instant now = app.background_executor().now();
  if (app.reduce_motion() || full.nanos == 0) {
    // Settles the state on the target, so a motion enabled later starts from here and not from an
    // abandoned course. A state already settled is left untouched.
    if (!same(state.from, target) || !same(state.to, target))
      entity.update(app, [&](State& s, zoda::Context<State>&) { s.rest(now, full, target); });
    return target_value;
  }
  const zoda::Duration elapsed = now > state.start ? now - state.start : zoda::Duration{};
  // The duration is the one stored when the course began, while delay and easing come from the
  // current policy. A changed duration therefore takes effect only with the next course.
  dedo_rive::motion::Transition course(state.duration);
  course.delay = policy.delay;
  const dedo_rive::motion::TransitionProgress progress = course.progress(elapsed, state.duration);
  const float e = eased(progress, policy.easing);
  const float from = as_float(state.from), to = as_float(state.to);
  // From 100 to 200 at an eased progress of 0.25 draws 125.
  const float current = from + (to - from) * e;
  if (same(state.to, target)) {
    // A state at rest has equal ends and so asks for no frames.
    if (!same(state.from, state.to) && moving(progress)) window.request_animation_frame();
    return current;
  }
  // A new target: a motion that turns back toward where its course began takes the share of the
  // full duration it has covered; any other starts a whole course.
  const float share =
      same(target, state.from) ? std::clamp((1.0f - state.course_share) + state.course_share * e, 0.0f, 1.0f) : 1.0f;
  // With a course share of 1, turning back at an eased progress of 0.4 gives (1 - 1) + 1 × 0.4 =
  // 0.4, so a 300 ms policy returns in 120 ms.
  const zoda::Duration next = share_of(full, share);
  // The new course starts at the value on screen, which keeps an interrupted motion from jumping.
  entity.update(app, [&](State& s, zoda::Context<State>&) { s.restart(now, next, from_float<T>(current), target, share); });
  dedo_rive::motion::Transition restarted(next);
  restarted.delay = policy.delay;
  const dedo_rive::motion::TransitionProgress first = restarted.progress(zoda::Duration{}, next);
  if (moving(first)) window.request_animation_frame();
  // Evaluated at zero elapsed time: normally this is still the current value, but a course that
  // already counts as finished shows the target at once.
  return current + (target_value - current) * eased(first, policy.easing);
}

float spring_step(const dedo_rive::motion::TransitionId& key, const SpringPolicy& policy, float target,
                  zoda::Window& window, zoda::App& app) {
  dedo_rive::motion::Spring spring(policy.response);
  // A damping that rounded to infinity or an epsilon that rounded to zero cannot come to rest:
  // such a spring jumps to its target, as one without a response does.
  const bool usable = std::isfinite(policy.damping) && policy.damping >= 0 && std::isfinite(policy.epsilon) &&
                      policy.epsilon > 0;
  // An unusable spring never receives the bad numbers: its damping and epsilon stay as constructed
  // and only its response is zeroed.
  if (usable) spring = spring.with_damping(policy.damping).with_epsilon(policy.epsilon);
  else spring.response = zoda::Duration{};
  return dedo_rive::motion::spring(key, spring, window, app, target);
}

// `pixels` picks the type a transition's state is kept as; a spring ignores it.
float step(const zoda::ElementId& id, const MotionSpec& spec, float target, bool pixels, zoda::Window& window,
           zoda::App& app) {
  // The property is part of the key, so one element's width and opacity move independently.
  const dedo_rive::motion::TransitionId key(id, zoda::SharedString::from_static(motion_property_name(spec.property)));
  if (const auto* transition = std::get_if<TransitionPolicy>(&spec.policy))
    return pixels ? transition_step<zoda::Pixels>(key, *transition, target, window, app)
                  : transition_step<float>(key, *transition, target, window, app);
  return spring_step(key, std::get<SpringPolicy>(spec.policy), target, window, app);
}

// Only a length in pixels moves; the value drawn stays finite whatever the motion gives.
void animate_length(std::optional<zoda::Length>& field, const zoda::ElementId& id, const MotionSpec& spec,
                    zoda::Window& window, zoda::App& app) {
  // An unset length, or one in another unit, is left as it is and touches no motion state.
  if (!field || field->kind != zoda::Length::Kind::Pixels) return;
  const float value = step(id, spec, field->value, true, window, app);
  if (std::isfinite(value)) field = zoda::Length(zoda::px(value));
}

// Null for opacity, which is not a length; callers that dereference the result must deal with
// opacity first.
std::optional<zoda::Length>* length_field(zoda::StyleRefinement& style, MotionProperty property) {
  switch (property) {
    case MotionProperty::Width: return &style.size.width;
    case MotionProperty::Height: return &style.size.height;
    case MotionProperty::Left: return &style.inset.left;
    case MotionProperty::Top: return &style.inset.top;
    case MotionProperty::Opacity: break;
  }
  return nullptr;
}

}  // namespace

std::optional<MotionProperty> parse_motion_property(std::string_view name) {
  for (size_t i = 0; i < std::size(PROPERTY_NAMES); ++i)
    if (PROPERTY_NAMES[i] == name) return static_cast<MotionProperty>(i);
  return std::nullopt;
}

std::string_view motion_property_name(MotionProperty property) { return PROPERTY_NAMES[static_cast<size_t>(property)]; }

// Keeps one entry per property: a later spec replaces the earlier one in place.
void set_motion(MotionList& list, MotionSpec spec) {
  for (MotionSpec& entry : list) {
    if (entry.property != spec.property) continue;
    entry = std::move(spec);
    return;
  }
  list.push_back(std::move(spec));
}

// The last well-formed call for a property wins: an opacity transition followed by an opacity
// spring leaves the spring. A malformed call is skipped and does not displace an earlier good one.
MotionList motion_list(const Behavior& behavior) {
  MotionList list;
  for (const spec::BehaviorCall* call : behavior.motion)
    if (std::optional<MotionSpec> spec = read_motion(*call)) set_motion(list, std::move(*spec));
  return list;
}

// Any other name, "ease-out" included, gets the cubic ease-out. Loops differ: `clocked_motion`
// falls back to ease-in-out.
float ease(std::string_view easing, float progress) {
  if (easing == "linear") return progress;
  if (easing == "ease-in") return dedo_rive::animation::ease_in_cubic(progress);
  if (easing == "ease-in-out") return dedo_rive::animation::ease_in_out_cubic(progress);
  return dedo_rive::animation::ease_out_cubic(progress);
}

// An easing not matched here leaves the one the constructor set.
dedo_rive::motion::Transition transition_policy(zoda::Duration duration, zoda::Duration delay, std::string_view easing) {
  dedo_rive::motion::Transition transition(duration);
  transition.delay = delay;
  if (easing == "linear") transition.easing = dedo_rive::motion::Easing::linear();
  else if (easing == "ease-in") transition.easing = dedo_rive::motion::Easing::ease_in();
  else if (easing == "ease-in-out") transition.easing = dedo_rive::motion::Easing::ease_in_out();
  return transition;
}

// Picks the id that motion state is kept under, most specific first: the string payload of the
// kinds listed, the entity handle of a field or slider, the explicit id, then the node's number.
// State follows this id, so a node known only by its number loses its motion if the next
// description numbers it differently.
zoda::ElementId motion_element_id(uint32_t node, const std::optional<zoda::SharedString>& explicit_id,
                                  const spec::Component& component) {
  using K = spec::Kind;
  switch (component.kind) {
    case K::Button: case K::Link: case K::Checkbox: case K::Switch: case K::Scrollbar: case K::Tabs: case K::Tab:
    case K::Progress: case K::Radio: case K::Toggle: case K::RadioGroup: case K::ToggleGroup: case K::Table:
    case K::TableHeader: case K::TableBody: case K::TableRow: case K::TableHead: case K::TableCell:
    case K::TableCaption: case K::Resizable: case K::Popover: case K::HoverCard: case K::Popup: case K::Select:
    case K::Combobox: case K::DatePicker: case K::VirtualList: case K::LazyList:
      if (const std::string* own = component.string_payload()) return zoda::ElementId(zoda::SharedString(*own));
      break;
    default: break;
  }
  const auto* entity = std::get_if<spec::EntityHandle>(&component.payload);
  const char* field = nullptr;
  switch (component.kind) {
    case K::Input: field = "rizi-vivuz-input"; break;
    case K::Textarea: field = "rizi-vivuz-textarea"; break;
    case K::Editor: field = "rizi-vivuz-editor"; break;
    case K::NumberInput: field = "rizi-vivuz-number-input"; break;
    case K::OtpInput: field = "rizi-vivuz-otp-input"; break;
    case K::Slider: field = "rizi-vivuz-slider"; break;
    case K::SliderTrack: field = "rizi-vivuz-slider-track"; break;
    case K::SliderIndicator: field = "rizi-vivuz-slider-indicator"; break;
    default: break;
  }
  // A handle stays with its entity, so the state survives a change of node number. Without an
  // entity payload the choice falls through to the ids below.
  if (field && entity) return zoda::ElementId::named_integer(zoda::SharedString::from_static(field), entity->handle);
  if (explicit_id) return zoda::ElementId(*explicit_id);
  return zoda::ElementId::named_integer(zoda::SharedString::from_static("rizi-vivuz"), node);
}

// On entry `style` holds the targets and on return the values to draw. It needs a freshly built
// style each frame: given its own output, it would take a halfway value for a new target.
void apply_motion(const zoda::ElementId& id, const MotionList& list, zoda::StyleRefinement& style,
                  zoda::Window& window, zoda::App& app) {
  // A trial may run outside any view's draw, where no motion state can be kept: it shows the
  // targets.
  if (CHECKING) return;
  for (const MotionSpec& spec : list) {
    if (spec.property == MotionProperty::Opacity) {
      // With no opacity set there is no target, so no state is created.
      if (!style.opacity) continue;
      const float value = step(id, spec, *style.opacity, false, window, app);
      if (std::isfinite(value)) style.opacity = value;
      continue;
    }
    // Opacity was handled above, so the pointer is not null here.
    animate_length(*length_field(style, spec.property), id, spec, window, app);
  }
}

// ---- the shared clock and wake-ups

namespace {

// One origin for the whole process, empty until the clock is first read, so loops in different
// views share their phase.
std::optional<zoda::Instant>& clock_origin() {
  static std::optional<zoda::Instant> origin;
  return origin;
}

struct LoopSpec {
  std::string_view easing;
  double period = 1000;
  float from = 0, to = 0;
  MotionProperty property = MotionProperty::Opacity;
};

// The texts and the loops' easings are views into the behavior's arguments, so this must not
// outlive them. `frames_interval` is set only together with at least one text, which
// `clocked_motion` relies on when it indexes `texts`.
struct Clocked {
  std::optional<double> frames_interval;
  zoda::SmallVec<std::string_view, 4> texts;
  std::vector<LoopSpec> loops;
  std::optional<double> spin;
};

// As in `motion_list`, the last well-formed call wins, per property for loops; malformed ones are
// skipped.
Clocked read_clocked(const Behavior& behavior) {
  Clocked out;
  for (const spec::BehaviorCall* call : behavior.motion) {
    const spec::OpArguments& a = call->args;
    if (call->name == "frames") {
      const double* interval = number_at(a, 0);
      if (!interval) continue;
      zoda::SmallVec<std::string_view, 4> texts;
      for (size_t i = 1; i < a.size(); ++i)
        if (const std::string* text = a[i].if_string()) texts.push_back(*text);
      if (texts.empty()) continue;
      // At least 16 ms, so 5 becomes 16, while infinity is kept. NaN is tested apart because
      // `std::max` would return it.
      out.frames_interval = std::isnan(*interval) ? 16.0 : std::max(*interval, 16.0);
      out.texts = std::move(texts);
    } else if (call->name == "loop") {
      if (a.size() != 5) continue;
      const std::string* property = text_at(a, 0);
      const double* from = number_at(a, 1);
      const double* to = number_at(a, 2);
      const double* period = number_at(a, 3);
      const std::string* easing = text_at(a, 4);
      std::optional<MotionProperty> p = property ? parse_motion_property(*property) : std::nullopt;
      if (!p || !from || !to || !period || !easing) continue;
      auto same_property = [&](const LoopSpec& l) { return l.property == *p; };
      // Dropping the earlier loop keeps one per property.
      out.loops.erase(std::remove_if(out.loops.begin(), out.loops.end(), same_property), out.loops.end());
      out.loops.push_back(LoopSpec{*easing, std::isnan(*period) ? 100.0 : std::max(*period, 100.0),
                                   static_cast<float>(*from), static_cast<float>(*to), *p});
    } else if (call->name == "spin") {
      const double* period = a.size() == 1 ? number_at(a, 0) : nullptr;
      if (period) out.spin = std::isnan(*period) ? 100.0 : std::max(*period, 100.0);
    }
  }
  return out;
}

// The value of a finite clock time modulo a period; 0 for an infinite period.
double phase_of(double t, double period) {
  // An infinite period holds phase 0, so a loop stays at its `from` value and a spin at angle 0.
  if (!std::isfinite(period) || !(period > 0)) return 0;
  return std::fmod(t, period) / period;
}

}  // namespace

// Milliseconds since the first reading, which itself returns 0. A time before the origin also
// reads as 0.
double loop_clock_ms(const zoda::App& app) {
  const zoda::Instant now = app.background_executor().now();
  std::optional<zoda::Instant>& origin = clock_origin();
  if (!origin) origin = now;
  if (now < *origin) return 0;
  const zoda::Duration since = now - *origin;
  // Whole seconds and the remainder are converted apart, because a large nanosecond count would
  // not fit a double exactly.
  return static_cast<double>(since.nanos / 1'000'000'000) * 1000.0 +
         static_cast<double>(since.nanos % 1'000'000'000) / 1'000'000.0;
}

void reset_loop_clock_for_test() { clock_origin().reset(); }

void wake_view_after(zoda::Duration delay, zoda::Window& window, zoda::App& app) {
  // Checked before the current view is asked for, since a trial may run outside any view's draw.
  if (CHECKING) return;
  wake_view(window.current_view(), delay, app);
}

// Schedules one redraw of the view, merged with a pending one that comes soon enough.
void wake_view(zoda::EntityId view, zoda::Duration delay, zoda::App& app) {
  if (CHECKING) return;
  const zoda::Instant now = app.background_executor().now();
  const zoda::Instant deadline = now + delay;
  auto pending = LOOP_WAKES.find(view.as_u64());
  // With a wake-up pending in 33 ms, a request for 100 ms is already covered, while one for 16 ms
  // starts its own timer. An entry whose deadline has passed does not count.
  if (pending != LOOP_WAKES.end() && pending->second > now && pending->second <= deadline) return;
  LOOP_WAKES[view.as_u64()] = deadline;
  zoda::Task<void> wait = app.background_executor().timer(delay);
  app.foreground_executor()
      .spawn([wait = std::move(wait), acx = app.to_async(), view, deadline]() mutable -> zoda::Async<void> {
        co_await wait;
        acx.update([&](zoda::App& a) {
          auto entry = LOOP_WAKES.find(view.as_u64());
          // An earlier request may have replaced this deadline; then the entry belongs to another
          // timer and must stay. The superseded timer still notifies the view, which costs one
          // extra redraw.
          if (entry != LOOP_WAKES.end() && entry->second == deadline) LOOP_WAKES.erase(entry);
          a.notify(view);
        });
      })
      .detach();
}

void wake_view_after_ms(double delay_ms, zoda::Window& window, zoda::App& app) {
  // An infinite delay is no wake-up at all.
  if (!(delay_ms < std::numeric_limits<double>::infinity())) return;
  // NaN fails the comparison above as well, and a finite delay too long for a duration schedules
  // nothing.
  if (std::optional<zoda::Duration> delay = checked_milliseconds(delay_ms)) wake_view_after(*delay, window, app);
}

// Goes by name alone, without checking arguments. Spins are not counted; `spin_period` reports
// those.
bool has_clocked_motion(const Behavior& behavior) {
  for (const spec::BehaviorCall* call : behavior.motion)
    if (call->name == "frames" || call->name == "loop") return true;
  return false;
}

std::optional<double> spin_period(const Behavior& behavior) { return read_clocked(behavior).spin; }

float spin_angle(double period, double t) {
  return static_cast<float>(2.0 * std::numbers::pi * phase_of(t, period));
}

// Writes the loops' values into `style`, setting fields that were absent too, and returns the
// current frame text with the delay until the next change. `wake_ms` stays infinite when nothing
// will change.
ClockedMotion clocked_motion(const Behavior& behavior, double t, zoda::StyleRefinement& style) {
  const Clocked c = read_clocked(behavior);
  ClockedMotion out;
  double frames_wake = std::numeric_limits<double>::infinity();
  if (c.frames_interval) {
    const double interval = *c.frames_interval;
    if (std::isfinite(interval)) {
      // With an interval of 100, three texts and t = 250, k is 2: the third text shows, and the
      // next change is 100 × 3 - 250 = 50 ms away.
      const double k = std::floor(t / interval);
      out.text = c.texts[static_cast<size_t>(std::fmod(k, static_cast<double>(c.texts.size())))];
      frames_wake = interval * (k + 1) - t;
    } else {
      // An infinite interval stays on the first text and asks for no wake-up.
      out.text = c.texts[0];
    }
  }
  bool looping = false;
  for (const LoopSpec& loop : c.loops) {
    const double p = phase_of(t, loop.period);
    // A triangle wave, so the loop runs there and back within one period: phase 0.25 gives 0.5,
    // phase 0.5 gives 1 and phase 0.75 gives 0.5 again.
    const float w = static_cast<float>(p < 0.5 ? 2 * p : 2 - 2 * p);
    float e = 0;
    if (loop.easing == "linear") e = w;
    else if (loop.easing == "ease-in") e = dedo_rive::animation::ease_in_cubic(w);
    else if (loop.easing == "ease-out") e = dedo_rive::animation::ease_out_cubic(w);
    else e = dedo_rive::animation::ease_in_out_cubic(w);
    const float value = loop.from + (loop.to - loop.from) * e;
    if (!std::isfinite(value)) continue;
    // A loop with an infinite period still sets its value but needs no redraws.
    if (std::isfinite(loop.period)) looping = true;
    if (loop.property == MotionProperty::Opacity) style.opacity = std::clamp(value, 0.0f, 1.0f);
    else *length_field(style, loop.property) = zoda::Length(zoda::px(value));
  }
  // Loops are redrawn about 30 times a second, whatever their period.
  const double loops_wake = looping ? 100.0 / 3.0 : std::numeric_limits<double>::infinity();
  const double wake = std::min(frames_wake, loops_wake);
  // At least 1 ms, so rounding near a frame boundary cannot ask for a redraw with no delay.
  out.wake_ms = std::isfinite(wake) ? std::max(wake, 1.0) : wake;
  return out;
}

}  // namespace rizi_vivuz::materialize
