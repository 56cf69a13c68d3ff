// The shape the display parts share: one base `div` that the styling builders write into and
// the children go to (`child`, `children`), given the part's element id when it has one. The
// kit puts no style of its own on it, so the caller's styles are the element's whole style.
#pragma once

#include <concepts>
#include <source_location>
#include <utility>

#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/window/frame/element_id.h"

namespace dedo_rive::display {

template <class Self>
class DivPart : public zoda::Styled<Self>, public zoda::element::ParentElement<Self> {
 public:
  // The base element carries `id`; parts with an identity take this constructor over
  // (`using DivPart::DivPart`).
  template <class I>
    requires std::constructible_from<zoda::ElementId, I>
  explicit DivPart(I&& id, std::source_location location = std::source_location::current())
      : DivPart(zoda::ElementId(std::forward<I>(id)), location) {}

  zoda::StyleRefinement& style() { return base_.style(); }
  // The hover, pressed and focused styles of the part's box.
  zoda::Interactivity& interactivity() { return base_.interactivity(); }
  zoda::SmallVec<zoda::AnyElement, 2>& children_list() { return base_.children_list(); }

 protected:
  explicit DivPart(std::source_location location) : base_(zoda::div(location)) {}
  DivPart(zoda::ElementId id, std::source_location location) : base_(zoda::div(location)) {
    base_.interactivity().element_id = std::move(id);
  }
  DivPart(DivPart&&) noexcept = default;
  DivPart& operator=(DivPart&&) noexcept = default;
  ~DivPart() = default;

  zoda::Div base_;
};

}  // namespace dedo_rive::display
