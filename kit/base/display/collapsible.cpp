#include "kit/base/display/collapsible.h"

#include <cmath>
#include <string>

#include "kit/base/motion/reveal.h"

namespace dedo_rive::display {

AnyElement Collapsible::render(Window&, App&) && {
  zoda::SmallVec<AnyElement, 2>& list = base_.children_list();
  if (reveal_) {
    const zoda::ElementId& id = reveal_->first;
    // Kept within 0..=1; fmax takes a share that is not a number for 0, which shows nothing.
    const float share = std::fmin(std::fmax(reveal_->second, 0.0f), 1.0f);
    for (size_t i = 0; i < content_.size(); ++i) {
      // Each reveal keeps its own measurement: the first under the given id, later ones under
      // ids made from it.
      zoda::ElementId key = i == 0 ? id : zoda::ElementId(id, zoda::SharedString(std::to_string(i)));
      list.emplace_back(zoda::element::into_any(
          motion::MotionReveal(std::move(content_[i])).id(std::move(key)).progress(share)));
    }
  } else if (open_) {
    for (AnyElement& child : content_) list.emplace_back(std::move(child));
  }
  return zoda::element::into_any(std::move(base_));
}

}  // namespace dedo_rive::display
