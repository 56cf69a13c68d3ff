// `InputBase`: the frame around a field. A box carrying the caller's element id (a name and a
// number), its own style with two optional refinements merged over it, the text-input
// accessibility role unless another one is asked for, and children placed after the box's own.
//
//   InputBase("number-input", state.entity_id().as_u64()).border_1().first_style(focused, ...)
//       .child(Input(state))
//
// Built for one frame and consumed by its render. UI thread only.
#pragma once

#include <cstdint>
#include <utility>

#include "kit/base/button/control.h"
#include "zoda/base/small_vec.h"
#include "zoda/elements/div_element.h"
#include "zoda/elements/interactive_element.h"

namespace dedo_rive::input {

// The two refinements merged over the frame's style while their flags are set: the first, then
// the second.
struct InputStyles {
  zoda::StyleRefinement first;
  zoda::StyleRefinement second;
};

class InputBase : public zoda::Styled<InputBase>,
                  public zoda::element::ParentElement<InputBase>,
                  public zoda::element::interactive_element::InteractiveElement<InputBase> {
 public:
  InputBase(zoda::SharedString name, uint64_t number)
      : base_(zoda::div().id(zoda::ElementId::named_integer(std::move(name), number))) {}
  InputBase(InputBase&&) noexcept = default;
  InputBase& operator=(InputBase&&) noexcept = default;

  // The frame's own style (what the styling builders write) and its children.
  zoda::StyleRefinement& style() { return style_; }
  zoda::SmallVec<zoda::AnyElement, 2>& children_list() { return children_; }
  // The box's record: listeners, interaction styles, key context, focus tracking.
  zoda::Interactivity& interactivity() { return base_.interactivity(); }

  // `f(StyleRefinement) -> StyleRefinement` for each refinement, applied while `when` holds.
  template <class F>
  InputBase&& first_style(bool when, F f) && {
    styles_.first = f(zoda::StyleRefinement{});
    use_first_style_ = when;
    return std::move(*this);
  }
  template <class F>
  InputBase&& second_style(bool when, F f) && {
    styles_.second = f(zoda::StyleRefinement{});
    use_second_style_ = when;
    return std::move(*this);
  }
  // The role announced: the text-input role (standard), the box's own (inherit) or a chosen one.
  InputBase&& role(control::RoleOverride role) && {
    role_ = role;
    return std::move(*this);
  }

  zoda::element::Stateful<zoda::Div> render(zoda::Window& window, zoda::App& app) &&;

 private:
  zoda::element::Stateful<zoda::Div> base_;
  zoda::StyleRefinement style_;
  InputStyles styles_;
  zoda::SmallVec<zoda::AnyElement, 2> children_;
  bool use_first_style_ = false;
  bool use_second_style_ = false;
  control::RoleOverride role_ = control::RoleOverride::standard();
};

}  // namespace dedo_rive::input

namespace dedo_rive {
using input::InputBase;
using input::InputStyles;
}  // namespace dedo_rive
