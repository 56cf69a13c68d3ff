#include "kit/shell/materialize/components/fps.h"

#include "kit/fps/monitor.h"
#include "kit/fps/overlay.h"
#include "kit/shell/materialize/warnings.h"

namespace rizi_vivuz::materialize::components::fps {

zoda::AnyElement fps_monitor(const RenderContext& cx, NodeParts& parts) {
  const Resolved& r = parts.resolved;
  warn_unhonoured_a11y(r.behavior, "fps_monitor", {});
  // The display draws itself: nothing of the node's look applies to it.
  warn_without_surface("fps_monitor", r.base, r.states, parts.children.size());
  vave_vav::FpsOverlay overlay{r.behavior.frame_budget, vave_vav::fps_monitor(cx.app, cx.window)};
  if (r.behavior.anchor) overlay.anchor = *r.behavior.anchor;
  return overlay.render(cx.window, cx.app);
}

}  // namespace rizi_vivuz::materialize::components::fps
