// Tooltips of script elements.
#pragma once

#include <string_view>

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

// The same on a control's record: the kit controls keep their base element to themselves.
void attach_tooltip(zoda::Interactivity& record, const Behavior& behavior);

// A `tooltip` on a kind that cannot carry one is a warning.
void warn_unhonoured_tooltip(const spec::Component& component, const Behavior& behavior);

}  // namespace rizi_vivuz::materialize::components::tooltip
