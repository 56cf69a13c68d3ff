// A view that draws an empty box: the root benchmarks open windows around when the script view is
// not what they measure.
#pragma once

#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"

namespace shell_bench {

struct Blank {
  zoda::AnyElement render(zoda::Window&, zoda::Context<Blank>&) { return zoda::element::into_any_element(zoda::div()); }
};

}  // namespace shell_bench
