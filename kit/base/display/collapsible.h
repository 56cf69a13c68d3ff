// `Collapsible`: a box whose content is shown only while it is open. Its ordinary children are
// always drawn; its content children (`content`) follow them and are either dropped while shut
// or, with `reveal`, always drawn inside a `MotionReveal` that shows the share of them the
// reveal's progress says (the owner animates the progress; the reveal keeps its measurement
// under the given id). It announces nothing itself.
//
//   Collapsible().open(open)
//       .child(header)
//       .content(details)
//       .reveal("details-reveal", open_share)
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <optional>
#include <source_location>
#include <utility>

#include "kit/base/display/div_part.h"
#include "zoda/base/small_vec.h"

namespace dedo_rive::display {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;

class Collapsible : public DivPart<Collapsible> {
 public:
  explicit Collapsible(std::source_location location = std::source_location::current()) : DivPart(location) {}

  Collapsible&& open(bool on) && {
    open_ = on;
    return std::move(*this);
  }
  // Appends a child shown only while open (or through the reveal).
  template <zoda::element::IntoElement C>
  Collapsible&& content(C&& child) && {
    content_.emplace_back(zoda::element::into_any_element(std::forward<C>(child)));
    return std::move(*this);
  }
  // Draws the content through a reveal keyed by `id`, `progress` of it shown (kept within 0..=1).
  template <class I>
  Collapsible&& reveal(I&& id, float progress) && {
    reveal_.emplace(zoda::ElementId(std::forward<I>(id)), progress);
    return std::move(*this);
  }

  AnyElement render(Window& window, App& app) &&;

 private:
  zoda::SmallVec<AnyElement, 1> content_;
  std::optional<std::pair<zoda::ElementId, float>> reveal_;
  bool open_ = false;
};

}  // namespace dedo_rive::display

namespace dedo_rive {
using display::Collapsible;
}
