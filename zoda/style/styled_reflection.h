// The styling vocabulary by name: one entry per argument-less styling method, in a fixed order,
// for scripts (which name styles) and the inspector. Callers build the list once and keep it.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "zoda/base/box.h"
#include "zoda/base/callback.h"
#include "zoda/base/error.h"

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
  // The refinement after the method, through its boxed form (as the inspector applies it).
  style::StyleRefinement invoke(style::StyleRefinement value) const;
};

// Calls a method chosen at run time through its boxed form: boxes `value`, calls `function` and
// unboxes the answer; an answer of another type is fatal "Type mismatch in reflection invoke".
template <class T>
T invoke_reflected(FnRef<Box(Box)> function, T value) {
  Box result = function(Box::make<T>(std::move(value)));
  if (!result.template is<T>()) fatal("Type mismatch in reflection invoke");
  return std::move(result.template downcast<T>());
}

// The 3,130 methods, first `w_0`, last `row_span_full`.
std::vector<FunctionReflection> methods();

}  // namespace zoda::styled_reflection

namespace zoda {
using styled_reflection::FunctionReflection;
}
