// Styling shorthands the demo pages share: colours from 0xRRGGBB and absolute placement.
#pragma once

#include <cstdint>
#include <optional>

#include "zoda/base/color.h"
#include "zoda/style/style.h"

namespace zoda_demo {

inline zoda::Hsla color(uint32_t hex) { return zoda::color::rgb(hex).to_hsla(); }

inline zoda::style::Fill fill(uint32_t hex) { return zoda::style::Fill{zoda::Background::from(color(hex))}; }

// Places an element absolutely in its parent with a size and, when given, a background.
template <class E>
E place(E element, float x, float y, float w, float h, std::optional<uint32_t> background = std::nullopt) {
  zoda::StyleRefinement& s = element.style();
  s.position = zoda::style::Position::Absolute;
  s.inset.left = zoda::px(x);
  s.inset.top = zoda::px(y);
  s.size.width = zoda::px(w);
  s.size.height = zoda::px(h);
  if (background) s.background = fill(*background);
  return element;
}

}  // namespace zoda_demo
