// `Sheet`: the window-covering host of a side panel. It carries the key context "Sheet" and a focus
// trap; Escape asks to close it and goes on to outer handlers, and with `modal` a press layer over
// the backdrop catches presses (a left one asks to close). The panel is the owner's children.
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <optional>
#include <utility>

#include "kit/base/dialog/dialog.h"

namespace dedo_rive::dialog {

class Sheet : public zoda::Styled<Sheet>, public zoda::element::ParentElement<Sheet> {
 public:
  // A sheet with every default and a fresh focus handle.
  explicit Sheet(App& cx);
  Sheet(Sheet&&) noexcept = default;
  Sheet& operator=(Sheet&&) noexcept = default;

  zoda::StyleRefinement& style() { return style_; }
  zoda::SmallVec<AnyElement, 2>& children_list() { return children_; }

  Sheet&& focus_handle(zoda::FocusHandle handle) && {
    focus_handle_ = std::move(handle);
    return std::move(*this);
  }
  Sheet&& request_close(zoda::Callback<void(Window&, App&)> callback) &&;

  AnyElement render(Window& window, App& cx) &&;

  // Present: backdrop presses above this window y are ignored.
  std::optional<zoda::Pixels> backdrop_top;
  // Told after every close (default: nothing).
  CloseListener on_close;
  std::optional<AnyElement> backdrop;
  // The backdrop's layer catches presses.
  bool modal = true;
  // A left press on the backdrop asks to close.
  bool overlay_closable = true;

 private:
  zoda::StyleRefinement style_;
  zoda::FocusHandle focus_handle_;
  zoda::Rc<zoda::Callback<void(Window&, App&)>> request_close_;
  zoda::SmallVec<AnyElement, 2> children_;
};

}  // namespace dedo_rive::dialog

namespace dedo_rive {
using dialog::Sheet;
}
