/*
 * Builds a progress element and the two plain boxes that go inside it. `progress` passes the
 * value, label and state styles to the kit, while the track and the indicator share one template
 * that warns about identities and state styles and applies the base style and children alone. The
 * value does not size the indicator here.
 */
#include "kit/shell/materialize/components/progress.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "kit/base/display/progress.h"
#include "kit/shell/materialize/report.h"
#include "kit/shell/materialize/state.h"
#include "kit/shell/materialize/warnings.h"

namespace rizi_vivuz::materialize::components {

namespace {

constexpr std::string_view PROGRESS_TARGET = "rizi_vivuz::materialize::components::progress";

// The track and the indicator are plain boxes: an identity or state styles given to them do nothing.
void warn_ignored_ops(const Behavior& behavior, const StateStyles& states, std::string_view kind) {
  if (behavior.id)
    warn(PROGRESS_TARGET,
         "id(\"{}\") is ignored on a {}: it is not interactive, so it has no state for an identity to keep",
         behavior.id->view(), kind);
  if (states.hover || states.active || states.focus)
    warn(PROGRESS_TARGET, "state styles on a {} are ignored; put them on the Progress around it", kind);
}

// `Part` is the kit type to build, made with its default constructor; `kind` serves the warnings
// only.
template <class Part>
zoda::AnyElement progress_part(NodeParts& parts, std::string_view kind) {
  warn_ignored_ops(parts.resolved.behavior, parts.resolved.states, kind);
  return finish(Part(), parts.resolved.base, std::move(parts.children));
}

}  // namespace

zoda::AnyElement progress(NodeParts& parts) {
  const Behavior& b = parts.resolved.behavior;
  warn_ignored_key(b, "Progress");
  warn_unhonoured_a11y(b, "Progress", {});
  const std::string* id = parts.component.string_payload();
  dedo_rive::Progress bar =
      dedo_rive::Progress(zoda::SharedString(id ? std::string_view(*id) : std::string_view())).indeterminate(b.indeterminate);
  if (b.accessibility_label) std::move(bar).accessibility_label(*b.accessibility_label);
  // Out-of-range values are pulled to the nearest end: 130 becomes 100 and -5 becomes 0. With no
  // recorded value the setter is not called, which keeps "no value" apart from 0.
  if (b.value) std::move(bar).value(std::clamp(*b.value, 0.0f, 100.0f));
  // Applied to `bar` in place, before the next line moves it away.
  with_active_and_focus(with_hover(bar, parts.resolved.states), parts.resolved.states);
  return finish(std::move(bar), parts.resolved.base, std::move(parts.children));
}

zoda::AnyElement progress_track(NodeParts& parts) {
  return progress_part<dedo_rive::ProgressTrack>(parts, "ProgressTrack");
}

zoda::AnyElement progress_indicator(NodeParts& parts) {
  return progress_part<dedo_rive::ProgressIndicator>(parts, "ProgressIndicator");
}

}  // namespace rizi_vivuz::materialize::components
