// Tooltips of script elements.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "kit/base/element_ext.h"
#include "zoda/base/geometry.h"

#include "kit/shell/description/component.h"
#include "kit/shell/materialize/behavior.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"
#include "zoda/fwd.h"

namespace rizi_vivuz::materialize::components::tooltip {

// With a `tooltip` text, the element shows it after the pointer rests on it, in a label view: in
// a shell root through the root's tooltip overlay (a left press hides it at once), elsewhere
// through the framework's tooltips. The element as it is otherwise.
zoda::element::Stateful<zoda::Div> with_tooltip(zoda::element::Stateful<zoda::Div> element, const Behavior& behavior,
                                                zoda::Window& window, zoda::App& app);

// The framework's own tooltip on a control's record: the kit controls keep their base element to
// themselves.
void attach_tooltip(zoda::Interactivity& record, const Behavior& behavior);

// Whether the window's root is the shell's, whose overlay shows tooltips.
bool shown_by_shell_root(zoda::Window& window, zoda::App& app);
using TooltipBounds = std::shared_ptr<std::optional<zoda::Bounds<zoda::Pixels>>>;
// The overlay's listeners on `record`: hover asks for the label beside `bounds` (filled by the
// element's prepaint), leaving asks for it to go, a left press hides it at once. The element's
// own hover listener is kept and called too.
void wire_overlay_tooltip(zoda::Interactivity& record, const zoda::SharedString& text, const TooltipBounds& bounds);

// `with_tooltip` for a kit control such as `Button`.
template <class E>
E with_control_tooltip(E control, const Behavior& behavior, zoda::Window& window, zoda::App& app) {
  if (!behavior.tooltip) return control;
  if (!shown_by_shell_root(window, app)) {
    attach_tooltip(control.interactivity(), behavior);
    return control;
  }
  TooltipBounds bounds = std::make_shared<std::optional<zoda::Bounds<zoda::Pixels>>>();
  control = dedo_rive::on_prepaint(std::move(control),
                                   [bounds](zoda::Bounds<zoda::Pixels> b, zoda::Window&, zoda::App&) { *bounds = b; });
  wire_overlay_tooltip(control.interactivity(), *behavior.tooltip, bounds);
  return control;
}

// A `tooltip` on a kind that cannot carry one is a warning.
void warn_unhonoured_tooltip(const spec::Component& component, const Behavior& behavior);

}  // namespace rizi_vivuz::materialize::components::tooltip
