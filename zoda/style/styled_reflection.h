// The styling vocabulary by name: one entry per argument-less styling method, in a fixed order,
// for scripts (which name styles) and the inspector. Callers build the list once and keep it.
#pragma once

#include <string_view>
#include <vector>

#include "zoda/base/box.h"

namespace zoda::style {
struct StyleRefinement;
}

namespace zoda::styled_reflection {

struct FunctionReflection {
  std::string_view name;
  // The method itself, applied to a refinement.
  void (*function)(style::StyleRefinement&);
  std::string_view documentation;

  // Applies the method to a boxed refinement and returns it in a new box. Anything but a
  // StyleRefinement in the box is fatal "Type mismatch in reflection wrapper".
  Box invoke(Box value) const;
};

// The 3,130 methods, first `w_0`, last `row_span_full`.
std::vector<FunctionReflection> methods();

}  // namespace zoda::styled_reflection

namespace zoda {
using styled_reflection::FunctionReflection;
}
