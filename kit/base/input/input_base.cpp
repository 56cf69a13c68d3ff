#include "kit/base/input/input_base.h"

namespace dedo_rive::input {

zoda::element::Stateful<zoda::Div> InputBase::render(zoda::Window&, zoda::App&) && {
  // Later refinements win: the frame's style, then the first and the second when their flags hold.
  zoda::StyleRefinement merged;
  merged.refine(style_);
  if (use_first_style_) merged.refine(styles_.first);
  if (use_second_style_) merged.refine(styles_.second);

  if (std::optional<control::Role> role = role_.resolve(control::Role::TextInput))
    base_.interactivity().role = *role;

  auto& children = base_.children_list();
  for (zoda::AnyElement& child : children_) children.emplace_back(std::move(child));
  base_.style().refine(merged);
  return std::move(base_);
}

}  // namespace dedo_rive::input
