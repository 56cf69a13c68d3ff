#include "kit/base/toast/toast.h"

#include "zoda/accessibility/node.h"
#include "zoda/elements/div_element.h"

namespace dedo_rive::toast {

zoda::AnyElement Toast::render(zoda::Window&, zoda::App&) && { return std::move(*this).into_card(); }

zoda::AnyElement Toast::into_card() && {
  zoda::element::Stateful<zoda::Div> card = zoda::div().id(std::move(id_));
  card.interactivity().role = zoda::accessibility::node::Role::Alert;
  for (zoda::AnyElement& child : children_) card.children_list().emplace_back(std::move(child));
  card.style().refine(*style_);
  return zoda::element::into_any_element(std::move(card));
}

}  // namespace dedo_rive::toast
