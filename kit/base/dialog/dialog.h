// `Dialog`: a modal host as large as the window, its surface centred in it. It brings an optional
// backdrop (drawn beneath the rest and turned into a press catcher), an optional content element
// and children; Escape cancels and Enter confirms in its key context "Dialog", focus is trapped
// inside it, and every close is reported so that the owner may decline it, hear of it and remove
// the dialog. Titles, buttons and sizes are the owner's elements and styles.
//
// `DialogHandle` is the owner's control of an open dialog: a shared open flag and a callback told
// of each change.
//
//   Dialog dialog(cx);
//   dialog.handle = handle;
//   dialog.backdrop = into_any_element(div().size_full().bg(shade));
//   std::move(dialog).request_close([weak](bool confirmed, Window&, App& cx) { ... }).child(surface)
//
// Built while a frame renders and consumed by its render. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "zoda/base/callback.h"
#include "zoda/base/geometry.h"
#include "zoda/base/rc.h"
#include "zoda/base/small_vec.h"
#include "zoda/element/any_element.h"
#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/window/input/focus.h"

namespace zoda::element::interactivity {
struct ClickEvent;
}
namespace zoda::accessibility::node {
enum class Role : uint8_t;
}

namespace dedo_rive::dialog {

using zoda::AnyElement;
using zoda::App;
using zoda::Window;
using zoda::element::interactivity::ClickEvent;

// Why a dialog closed, as `DialogHandle::set_open` and `on_open_change` hear it.
namespace close_reason {
inline constexpr uint8_t BACKDROP = 1;  // a left press on the backdrop
inline constexpr uint8_t CANCEL = 2;    // ui::Cancel
inline constexpr uint8_t OK = 3;        // ui::Confirm
}  // namespace close_reason

// Answers whether the close may go ahead.
using CloseGuard = zoda::Rc<zoda::Callback<bool(const ClickEvent&, Window&, App&)>>;
using CloseListener = zoda::Rc<zoda::Callback<void(const ClickEvent&, Window&, App&)>>;
using RequestClose = zoda::Rc<zoda::Callback<void(bool confirmed, Window&, App&)>>;
using OpenChange = zoda::Rc<zoda::Callback<void(bool open, uint8_t reason, Window&, App&)>>;

// Copies share the flag and the callback slot.
class DialogHandle {
 public:
  using Callback = zoda::Callback<void(bool open, uint8_t reason, Window&, App&)>;

  explicit DialogHandle(bool open = false);

  bool is_open() const { return *open_; }
  // Replaces the callback (the previous one is released); none clears it.
  void set_callback(std::optional<Callback> callback) const;
  // Stores `open`. When it changed: tells the callback, if any, and refreshes the window; an
  // unchanged value does nothing at all. The callback is taken out of its slot before it runs, so
  // it may install another.
  void set_open(bool open, uint8_t reason, Window& window, App& cx) const;

 private:
  zoda::Rc<bool> open_;
  zoda::Rc<zoda::RefCell<zoda::Rc<Callback>>> slot_;
};

class Dialog : public zoda::Styled<Dialog>, public zoda::element::ParentElement<Dialog> {
 public:
  // A dialog with every default and a fresh focus handle.
  explicit Dialog(App& cx);
  Dialog(Dialog&&) noexcept = default;
  Dialog& operator=(Dialog&&) noexcept = default;

  zoda::StyleRefinement& style() { return style_; }
  zoda::SmallVec<AnyElement, 2>& children_list() { return children_; }

  Dialog&& focus_handle(zoda::FocusHandle handle) && {
    focus_handle_ = std::move(handle);
    return std::move(*this);
  }
  // true lets an OK close the dialog.
  Dialog&& on_ok(zoda::Callback<bool(const ClickEvent&, Window&, App&)> callback) &&;
  // Told after every close, with true for an OK; the owner removes the dialog here.
  Dialog&& request_close(zoda::Callback<void(bool confirmed, Window&, App&)> callback) &&;

  AnyElement render(Window& window, App& cx) &&;

  // true lets a cancel or a backdrop press close the dialog (default: always).
  CloseGuard on_cancel;
  // Told after every close (default: nothing).
  CloseListener on_close;
  uint64_t id = 0;
  // Drawn beneath everything else of the dialog. Its layer hears every press over it that no
  // element in front stops, so the owner's surface blocks the mouse (`block_mouse`) to keep
  // presses on it from closing the dialog.
  std::optional<AnyElement> backdrop;
  // Drawn after the backdrop, before the children.
  std::optional<AnyElement> content;
  // Present: the dialog is controlled by it.
  std::optional<DialogHandle> handle;
  // Told of closes when there is no handle.
  std::optional<OpenChange> on_open_change;
  // Backdrop presses above this window y are ignored entirely.
  zoda::Pixels backdrop_top;
  // The host carries the key context "Dialog".
  bool keyboard = true;
  // A left press on the backdrop closes only when both are set.
  bool backdrop_dismissable = true;
  bool overlay_closable = true;
  // The open state without a handle.
  bool default_open = true;
  zoda::accessibility::node::Role role;

 private:
  zoda::StyleRefinement style_;
  zoda::FocusHandle focus_handle_;
  CloseGuard on_ok_;
  RequestClose request_close_;
  zoda::SmallVec<AnyElement, 2> children_;
};

}  // namespace dedo_rive::dialog

namespace dedo_rive {
using dialog::Dialog;
using dialog::DialogHandle;
}  // namespace dedo_rive
