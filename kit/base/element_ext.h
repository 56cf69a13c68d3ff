// ElementExt::on_prepaint: measuring any element with children after layout. The element gets
// one more child, an invisible canvas over all of it (absolutely placed, 100% of the parent's
// width and height) whose prepaint hands the callback its bounds, which are the parent's, in
// every frame; it paints nothing.
//
//   on_prepaint(div().flex_1(), [weak](Bounds<Pixels> bounds, Window&, App& cx) { ... })
//
// Built while a frame renders, like every element. UI thread only.
#pragma once

#include <utility>

#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/element/any_element.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace dedo_rive::element_ext {

using PrepaintCallback = zoda::Callback<void(zoda::Bounds<zoda::Pixels> bounds, zoda::Window&, zoda::App&)>;

// The measuring child on its own.
zoda::AnyElement prepaint_probe(PrepaintCallback callback);

template <class E>
  requires requires(E&& element, zoda::AnyElement child) { std::move(element).child(std::move(child)); }
E on_prepaint(E element, PrepaintCallback callback) {
  return std::move(element).child(prepaint_probe(std::move(callback)));
}

}  // namespace dedo_rive::element_ext

namespace dedo_rive {
using element_ext::on_prepaint;
}
