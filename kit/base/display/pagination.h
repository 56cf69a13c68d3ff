// `Pagination`: the navigation landmark around a page control, labelled "Pagination" unless
// told otherwise. The page buttons are the caller's children, usually drawn from the same
// state's `items()`; the kit draws nothing from the state.
//
//   PaginationState pages(current, total);
//   Pagination("results-pages", pages).children(page_buttons(pages.items()))
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <source_location>
#include <utility>

#include "kit/base/display/div_part.h"
#include "kit/base/display/pagination_state.h"
#include "zoda/base/shared_string.h"

namespace dedo_rive::display {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;

class Pagination : public DivPart<Pagination> {
 public:
  template <class I>
  Pagination(I&& id, PaginationState state, std::source_location location = std::source_location::current())
      : DivPart(zoda::ElementId(std::forward<I>(id)), location), state_(state) {}

  Pagination&& accessibility_label(zoda::SharedString label) && {
    label_ = std::move(label);
    return std::move(*this);
  }

  const PaginationState& state() const { return state_; }

  AnyElement render(Window& window, App& app) &&;

 private:
  PaginationState state_;
  zoda::SharedString label_ = "Pagination";
};

}  // namespace dedo_rive::display

namespace dedo_rive {
using display::Pagination;
}
