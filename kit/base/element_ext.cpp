#include "kit/base/element_ext.h"

#include "zoda/elements/canvas.h"

namespace dedo_rive::element_ext {

zoda::AnyElement prepaint_probe(PrepaintCallback callback) {
  // Pinned to the parent's corner: an absolute box without insets sits where the flow would put
  // it, after the other children when the parent is not a flex box.
  return zoda::element::into_any_element(
      zoda::canvas(std::move(callback), [](zoda::Bounds<zoda::Pixels>, zoda::Window&, zoda::App&) {})
          .absolute()
          .top_0()
          .left_0()
          .size_full());
}

}  // namespace dedo_rive::element_ext
