// The kit's own styling methods as a reflection list (StyledExt), beside the framework's
// (zoda::styled_reflection::methods), for the inspector and the script shell: `h_flex` and
// `v_flex` with their documentation, then `debug_red`, `debug_blue`, `debug_yellow`,
// `debug_green` and `debug_pink`, which leave a refinement as it is. An entry invoked with
// anything but a StyleRefinement is fatal "Type mismatch in reflection wrapper".
#pragma once

#include <vector>

#include "zoda/style/styled_reflection.h"

namespace zoda::style {
struct StyleRefinement;
}

namespace dedo_rive::styled_ext {

// A flex row whose children are centred on the cross axis.
void h_flex(zoda::style::StyleRefinement& style);
// A flex column; the cross axis keeps the default stretching.
void v_flex(zoda::style::StyleRefinement& style);

// The entries in the order above; callers build the list once and keep it.
std::vector<zoda::FunctionReflection> methods();

}  // namespace dedo_rive::styled_ext
