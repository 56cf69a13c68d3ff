/*
 * Builds the four slider elements over a `SliderState` that each node names by handle. Each
 * builder starts with `open`, which looks the state up, and finishes with `close`, which applies
 * the node's style and appends its children; if no state is found, an empty `div` is returned
 * instead. The indicator and the thumb also read the state's percentages and turn them into
 * fractional insets along the axis. `records_bounds` stands apart from this and only searches the
 * description tree.
 */
#include "kit/shell/materialize/components/slider.h"

#include <cmath>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "kit/base/slider/slider.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/entities/entity_store.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"

namespace rizi_vivuz::materialize::components::slider {

namespace {

using dedo_rive::slider::SliderState;
using Orientation = dedo_rive::slider::Axis;

// Anything other than Vertical counts as horizontal. Each part asks its own node's behavior, so
// the track, the indicator and the thumb of a vertical slider must each carry the axis.
Orientation orientation_of(const Behavior& b) {
  return b.axis == Axis::Vertical ? Orientation::Vertical : Orientation::Horizontal;
}

// A fraction the state cannot have made counts as the start of the travel.
float finite_or_zero(float fraction) { return std::isfinite(fraction) ? fraction : 0.0f; }

// The opening every part shares: the checks, then the state, or none (logged) for a dead handle.
std::optional<zoda::Entity<SliderState>> open(const RenderContext& cx, NodeParts& parts, std::string_view kind) {
  const Behavior& b = parts.resolved.behavior;
  // A key on a thumb passes without a report; on the other three kinds it is reported as ignored.
  if (parts.component.kind != spec::Kind::SliderThumb) warn_ignored_key(b, kind);
  warn_unhonoured_a11y(b, kind, {});
  const auto* entity = std::get_if<spec::EntityHandle>(&parts.component.payload);
  // A payload of another type is looked up as handle 0, and 0 is then the number the error names.
  const uint64_t handle = entity ? entity->handle : 0;
  std::optional<zoda::Entity<SliderState>> state = cx.runtime()->entity_store().slider(handle, cx.drawing.asker);
  if (!state) error(SLIDER_TARGET, "slider handle {} is no longer live", handle);
  return state;
}

// Callers must return some element even without a state; the node's own style and children are
// dropped with it.
zoda::AnyElement nothing() { return zoda::element::into_any_element(zoda::div()); }

// The base style refines the part's own, and the children follow what the part holds already.
template <class P>
zoda::AnyElement close(P&& part, const zoda::StyleRefinement& base, Children&& children) {
  part.style().refine(base);
  for (zoda::AnyElement& child : children) part.children_list().emplace_back(std::move(child));
  return zoda::element::into_any_element(std::forward<P>(part));
}

}  // namespace

bool records_bounds(const spec::SpecArena& arena, uint64_t state, uint32_t node) {
  // A stack, not recursion: a description may nest deeply.
  std::vector<uint32_t> pending{node};
  // Visited nodes are not remembered, so the walk relies on no node lying beneath itself.
  while (!pending.empty()) {
    const spec::SpecNode* n = arena.node(pending.back());
    pending.pop_back();
    // An id the arena does not know is skipped, and the rest of the tree is still searched.
    if (!n) continue;
    if (n->component.kind == spec::Kind::SliderIndicator) {
      const auto* handle = std::get_if<spec::EntityHandle>(&n->component.payload);
      // An indicator of another slider does not end the search; its children are still walked.
      if (handle && handle->handle == state) return true;
    }
    // Children are pushed last to first so that the first is popped next: with three, 2, 1 and 0
    // are pushed and 0 is visited first. Testing before the decrement keeps the unsigned index
    // from wrapping when there are no children.
    for (size_t i = n->children.size(); i-- > 0;) pending.push_back(n->children[i]);
  }
  return false;
}

zoda::AnyElement slider(const RenderContext& cx, NodeParts& parts) {
  std::optional<zoda::Entity<SliderState>> state = open(cx, parts, "Slider");
  if (!state) return nothing();
  const Resolved& r = parts.resolved;
  if (r.states.any())
    warn(SLIDER_TARGET, "state styles on a {} are ignored: it is not an interactive element. Put them on the {} inside it",
         "Slider", "SliderTrack");
  dedo_rive::Slider part =
      dedo_rive::Slider(*state).axis(orientation_of(r.behavior)).disabled(r.behavior.disabled);
  return close(std::move(part), r.base, std::move(parts.children));
}

zoda::AnyElement slider_track(const RenderContext& cx, NodeParts& parts) {
  std::optional<zoda::Entity<SliderState>> state = open(cx, parts, "SliderTrack");
  if (!state) return nothing();
  const Resolved& r = parts.resolved;
  dedo_rive::SliderTrack part =
      dedo_rive::SliderTrack(*state).axis(orientation_of(r.behavior)).disabled(r.behavior.disabled);
  // Hover is the one state style the track takes; the other two are reported below.
  with_hover(part, r.states);
  if (r.states.active || r.states.focus)
    warn(SLIDER_TARGET, "`active` and `focus` styles on a SliderTrack are ignored: it has no stable element identity of "
                        "its own. Put them on the SliderIndicator inside it");
  return close(std::move(part), r.base, std::move(parts.children));
}

zoda::AnyElement slider_indicator(const RenderContext& cx, NodeParts& parts) {
  std::optional<zoda::Entity<SliderState>> state = open(cx, parts, "SliderIndicator");
  if (!state) return nothing();
  const Resolved& r = parts.resolved;
  dedo_rive::SliderIndicator part(*state);
  with_active_and_focus(with_hover(part, r.states), r.states);
  // Without a range style no fill is made, and the script's children are all the indicator holds.
  if (r.behavior.range_style) {
    const dedo_rive::slider::SliderPercentage p = state->read(cx.app).percentage();
    const float start = finite_or_zero(p.start), end = finite_or_zero(p.end);
    zoda::Div fill = zoda::div();
    zoda::StyleRefinement& s = fill.style();
    // The script's style goes in first, so the position and the insets along the axis set below
    // override it.
    s.refine(*r.behavior.range_style);
    s.position = zoda::style::Position::Absolute;
    if (orientation_of(r.behavior) == Orientation::Horizontal) {
      s.inset.left = zoda::Length::fraction(start);
      // The right inset is measured from the far edge, hence the subtraction: a start of 0.2 and
      // an end of 0.7 give left 0.2 and right 0.3, so the fill covers the middle 0.5.
      s.inset.right = zoda::Length::fraction(1.0f - end);
      // The fill spans the full groove across the axis unless the script chose a thickness.
      if (!r.behavior.range_style->size.height) s.size.height = zoda::Length::fraction(1.0f);
    } else {
      // Vertical travel begins at the bottom, so the start insets the bottom edge and the end
      // insets the top.
      s.inset.bottom = zoda::Length::fraction(start);
      s.inset.top = zoda::Length::fraction(1.0f - end);
      if (!r.behavior.range_style->size.width) s.size.width = zoda::Length::fraction(1.0f);
    }
    // Added before `close` appends the script's children, so the fill comes ahead of them.
    part.children_list().emplace_back(zoda::element::into_any_element(std::move(fill)));
  }
  return close(std::move(part), r.base, std::move(parts.children));
}

zoda::AnyElement slider_thumb(const RenderContext& cx, NodeParts& parts) {
  std::optional<zoda::Entity<SliderState>> state = open(cx, parts, "SliderThumb");
  if (!state) return nothing();
  const Resolved& r = parts.resolved;
  const Behavior& b = r.behavior;
  const Orientation axis = orientation_of(b);
  dedo_rive::SliderThumb part = dedo_rive::SliderThumb(*state).axis(axis).start(b.start).disabled(b.disabled);
  with_active_and_focus(with_hover(part, r.states), r.states);
  // The place from the state wins over the script's own insets.
  const dedo_rive::slider::SliderPercentage p = state->read(cx.app).percentage();
  // For a range of 0.25 to 0.75, the thumb marked `start` sits at 0.25 and the other at 0.75.
  const float fraction = finite_or_zero(b.start ? p.start : p.end);
  // A copy, because the resolved style is const and the placement has to override parts of it.
  zoda::StyleRefinement base = r.base;
  base.position = zoda::style::Position::Absolute;
  if (axis == Orientation::Horizontal) {
    base.inset.left = zoda::Length::fraction(fraction);
    // Clears any right inset from the script, which would otherwise pin both sides of the thumb.
    // The left inset places the thumb's left edge; its width is not allowed for here.
    base.inset.right = zoda::Length::auto_();
  } else {
    base.inset.bottom = zoda::Length::fraction(fraction);
    base.inset.top = zoda::Length::auto_();
  }
  return close(std::move(part), base, std::move(parts.children));
}

}  // namespace rizi_vivuz::materialize::components::slider
