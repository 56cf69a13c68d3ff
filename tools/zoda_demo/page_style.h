// Styling shorthands the demo pages share: colours from 0xRRGGBB, absolute placement and one-line
// text styles.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "zoda/base/color.h"
#include "zoda/base/shared_string.h"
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

// Text in `family` at a size and line height, in `ink`, kept on one line.
inline zoda::style::TextStyleRefinement text_style(zoda::SharedString family, float size, float line_height,
                                                   zoda::Hsla ink, zoda::FontWeight weight = zoda::FontWeight{400}) {
  zoda::style::TextStyleRefinement text;
  text.font_family = std::move(family);
  text.font_size = zoda::AbsoluteLength(zoda::px(size));
  text.line_height = zoda::DefiniteLength(zoda::px(line_height));
  text.font_weight = weight;
  text.color = ink;
  text.white_space = zoda::style::WhiteSpace::Nowrap;
  return text;
}

}  // namespace zoda_demo
