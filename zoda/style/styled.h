// The styling builder: `Styled<Self>` gives an element that exposes `StyleRefinement& style()`
// the whole vocabulary as chainable methods (`div().flex().gap_2().px_2().rounded_md()`). Each
// method sets fields of the refinement and returns the element as an rvalue, so a chain moves
// nothing; never bind a chain to `auto&&`. The argument-less methods are generated
// (zoda/style/styled_vocabulary.h); the few that take arguments are here.
#pragma once

#include <utility>

#include "zoda/base/shared_string.h"
#include "zoda/style/styled_vocabulary.h"

namespace zoda::styled {

void set_font_family(style::StyleRefinement& style, SharedString family);

template <class Self>
struct Styled : Vocabulary<Self> {
  // Sets the text's font family; anything convertible to a SharedString.
  template <class S>
  Self&& font_family(S&& family) {
    set_font_family(static_cast<Self&>(*this).style(), SharedString(std::forward<S>(family)));
    return static_cast<Self&&>(*this);
  }
};

}  // namespace zoda::styled

namespace zoda {
using styled::Styled;
}
