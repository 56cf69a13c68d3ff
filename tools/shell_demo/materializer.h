// The demo's stand-in for the element materializer: divs, flex boxes and text; nullary styles
// through the style table; the styles w, h, size, p, gap, bg and text_color; every other element
// an empty box.
#pragma once

#include "kit/shell/app/application.h"
#include "zoda/element/any_element.h"

namespace shell_demo {

zoda::AnyElement materialize(const rizi_vivuz::engine::quickjs::SnapshotInner& snapshot, zoda::Hsla text_color,
                             zoda::Window& window, zoda::App& app);

}  // namespace shell_demo
