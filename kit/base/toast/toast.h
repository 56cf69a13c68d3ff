// `Toast`: one notification card. It is a div with the toast's id and the accessibility role
// alert, so that assistive technology announces it; its look and its content are the owner's
// styles and children, its own style refinement merged last.
//
//   Toast(ElementId("saved")).p_2().rounded_md().child(text)
//
// Built while a frame renders and consumed by its render; a `ToastStack` takes toasts as its
// items. UI thread only.
#pragma once

#include <memory>
#include <utility>

#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/fwd.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/window/frame/element_id.h"

namespace dedo_rive::toast {

class Toast : public zoda::Styled<Toast>, public zoda::element::ParentElement<Toast> {
 public:
  // An empty toast; `id` becomes its div's element id.
  explicit Toast(zoda::ElementId id) : id_(std::move(id)), style_(std::make_unique<zoda::StyleRefinement>()) {}
  Toast(Toast&&) noexcept = default;
  Toast& operator=(Toast&&) noexcept = default;

  zoda::StyleRefinement& style() { return *style_; }
  zoda::SmallVec<zoda::AnyElement, 2>& children_list() { return children_; }
  const zoda::ElementId& id() const { return id_; }

  zoda::AnyElement render(zoda::Window& window, zoda::App& cx) &&;
  // The card as an element at once: it needs nothing of the window, so a stack takes its toasts
  // this way rather than as components rendered later.
  zoda::AnyElement into_card() &&;

 private:
  zoda::ElementId id_;
  // Held apart: a refinement is large, and a toast moves several times on its way into a frame.
  std::unique_ptr<zoda::StyleRefinement> style_;
  zoda::SmallVec<zoda::AnyElement, 2> children_;
};

}  // namespace dedo_rive::toast

namespace dedo_rive {
using toast::Toast;
}
