// The demo's pages. Most paint one frame into a scene, at a scale factor, with the window's sprite
// atlas for its tiles; the headless demo, the windowed one and the tests that compare a window's
// pixels with its off-screen rendering all paint through here. An element page instead gives the
// root element of a window, drawn by the window's frame cycle.
#pragma once

#include <span>
#include <string_view>

#include "zoda/base/geometry.h"
#include "zoda/platform/atlas.h"
#include "zoda/scene/scene.h"

namespace zoda::element::any_element {
class AnyElement;  // zoda/element/any_element.h, included where a root is made or drawn
}

namespace zoda_demo::pages {

struct Page {
  std::string_view name;
  zoda::Size<zoda::Pixels> size;  // the window's content size at scale 1
  bool opaque;
  void (*paint)(zoda::Scene& scene, zoda::PlatformAtlas& atlas, float scale);  // none for an element page
  zoda::element::any_element::AnyElement (*root)() = nullptr;                   // an element page's root
};

std::span<const Page> all();
const Page* find(std::string_view name);

}  // namespace zoda_demo::pages
