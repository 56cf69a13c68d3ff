#include "kit/shell/materialize/components/scrollbar.h"

#include "kit/shell/materialize/thread_state.h"
#include "zoda/app/context.h"
#include "zoda/elements/scroll_handle.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace rizi_vivuz::materialize::components::scrollbar {

zoda::element::Stateful<zoda::Div> track_scroll_position(zoda::element::Stateful<zoda::Div> element, const zoda::ElementId& id,
                                                zoda::Window& window, zoda::App& app) {
  if (CHECKING) return element;
  element.interactivity().tracked_scroll_handle = window.read_keyed_state<zoda::ScrollHandle>(
      id, app, [](zoda::Window&, zoda::Context<zoda::ScrollHandle>&) { return zoda::ScrollHandle(); },
      [](const zoda::ScrollHandle& kept) { return kept; });
  return element;
}

}  // namespace rizi_vivuz::materialize::components::scrollbar
