// `ToastStack`: toasts as a pile that peeks out from behind the newest card and fans out into a
// column while the pointer is over it or it holds the focus. Every toast's position, inset and
// opacity and the pile's own height follow springs, so toasts glide to their places as toasts
// come and go and as the pile opens and closes; a settled pile asks for no frames.
//
// The stack is rebuilt at every render. What lasts is in `ToastStackCells`, which the owner
// keeps and hands to every new stack: the toasts' measured heights, the stack's width, and
// whether the pile is hovered or focused (the owner pauses its toasts' timers while it is, see
// `ToastManager::tick`). The pile stops counting as hovered when the pointer leaves the window
// or the window stops being active.
//
//   ToastStack stack(ElementId("shell-toasts"), cells);
//   for (const auto& t : manager.toasts) stack.add_item(id_of(t), card_for(t));
//   std::move(stack).absolute().top_4().right_4().w_96()
//
// The horizontal place and the width are the owner's styling. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kit/base/motion/transition_id.h"
#include "kit/base/toast/toast.h"
#include "zoda/async/time.h"
#include "zoda/base/rc.h"
#include "zoda/window/input/focus.h"

namespace dedo_rive::toast {

// The keys of one toast's springs, made once for as long as the toast is in the stack: making a
// key allocates, and a pile at rest would otherwise make them all again at every frame.
struct ToastSpringKeys {
  motion::TransitionId offset;
  motion::TransitionId inset;
  motion::TransitionId visibility;

  explicit ToastSpringKeys(const zoda::ElementId& item);
};

struct RestingPile;  // toast_stack.cpp

// The last measured height of each toast of the stack, by the toast's item id.
struct ToastStackState {
  std::vector<std::pair<zoda::ElementId, float>> heights;
  // The spring keys of the toasts of the last render, in item order, and the key of the pile's
  // height with the stack id it was made for.
  std::vector<std::pair<zoda::ElementId, ToastSpringKeys>> spring_keys;
  std::optional<std::pair<zoda::ElementId, motion::TransitionId>> height_key;
  // Set while every spring of the pile rests on its target: what the next frame needs to know
  // that its springs would only answer the same targets again.
  std::shared_ptr<RestingPile> resting;

  // None before the toast's first measurement.
  std::optional<float> height_of(const zoda::ElementId& id) const;
  // Stores a measurement; answers whether it changed what was known.
  bool store_height(const zoda::ElementId& id, float height);
};

// What the owner keeps from frame to frame for its stack. Copies share the cells.
struct ToastStackCells {
  zoda::Rc<zoda::RefCell<ToastStackState>> state;
  zoda::Rc<float> width;     // the stack's last measured width
  zoda::Rc<bool> hovered;    // the pointer is over the pile
  zoda::Rc<bool> focused;    // the focus is inside the stack

  // Fresh cells: nothing measured, neither hovered nor focused.
  ToastStackCells();

  // Whether the toasts' auto-dismiss timers should stand still.
  bool paused() const { return *hovered || *focused; }
};

class ToastStack : public zoda::Styled<ToastStack> {
 public:
  ToastStack(zoda::ElementId id, ToastStackCells cells);
  ToastStack(ToastStack&&) noexcept = default;
  ToastStack& operator=(ToastStack&&) noexcept = default;

  zoda::StyleRefinement& style() { return *style_; }

  // Appends a toast under the item id `id` (unique in the stack): the newest so far.
  ToastStack&& item(zoda::ElementId id, Toast toast) && {
    add_item(std::move(id), std::move(toast));
    return std::move(*this);
  }
  // The same, for stacks filled in a loop.
  void add_item(zoda::ElementId id, Toast toast);
  // The stack tracks `handle`; while the focus is inside it, the pile stays open. Replaces an
  // earlier handle.
  ToastStack&& focus_handle(zoda::FocusHandle handle) &&;

  zoda::AnyElement render(zoda::Window& window, zoda::App& cx) &&;

  // The response of every spring of the stack.
  zoda::Duration response = zoda::Duration::milliseconds(400);
  // How many toasts show while collapsed (values below 1 count as 1).
  int32_t max_visible = 3;
  // Collapsed: how far each toast behind peeks out.
  float peek = 14;
  // Expanded: the gap between toasts.
  float gap = 14;
  // Collapsed: how much narrower each level behind is, as a share of the stack's width.
  float scale_step = 0.05f;
  // 0 to 5: codes 2, 3 and 5 grow the pile upwards from the stack's bottom edge, the others
  // downwards from its top edge.
  uint8_t placement = 1;

 private:
  zoda::ElementId id_;
  ToastStackCells cells_;
  std::vector<std::pair<zoda::ElementId, zoda::AnyElement>> items_;
  std::optional<zoda::FocusHandle> focus_handle_;
  // Held apart, as in `Toast`: the stack moves several times on its way into a frame.
  std::unique_ptr<zoda::StyleRefinement> style_ = std::make_unique<zoda::StyleRefinement>();
};

}  // namespace dedo_rive::toast

namespace dedo_rive {
using toast::ToastStack;
using toast::ToastStackCells;
using toast::ToastStackState;
}  // namespace dedo_rive
