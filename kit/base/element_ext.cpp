#include "kit/base/element_ext.h"

#include "zoda/elements/canvas.h"

namespace dedo_rive::element_ext {

zoda::AnyElement prepaint_probe(PrepaintCallback callback) {
  return zoda::element::into_any_element(
      zoda::canvas(std::move(callback), [](zoda::Bounds<zoda::Pixels>, zoda::Window&, zoda::App&) {})
          .absolute()
          .size_full());
}

}  // namespace dedo_rive::element_ext
