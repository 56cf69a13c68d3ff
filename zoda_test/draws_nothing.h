// A root view for tests that need a window but draw nothing in it: the window renders it at
// every frame, as it renders any root view.
#pragma once

#include "zoda/app/app.h"
#include "zoda/element/any_element.h"
#include "zoda/window/window.h"

namespace zoda_test {

template <class Self>
struct DrawsNothing {
  zoda::AnyElement render(zoda::Window&, zoda::Context<Self>&) { return zoda::element::into_any(zoda::element::Empty{}); }
};

}  // namespace zoda_test
