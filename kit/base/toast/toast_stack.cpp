#include "kit/base/toast/toast_stack.h"

#include <algorithm>

#include "kit/base/element_ext.h"
#include "kit/base/motion/spring.h"
#include "kit/base/motion/transition_id.h"
#include "kit/base/toast/toast_pile.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/async/subscription.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/canvas.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"

namespace dedo_rive::toast {

using zoda::Bounds;
using zoda::ElementId;
using zoda::Pixels;
using zoda::px;
using zoda::SharedString;

std::optional<float> ToastStackState::height_of(const ElementId& id) const {
  for (const auto& [key, height] : heights)
    if (key == id) return height;
  return std::nullopt;
}

bool ToastStackState::store_height(const ElementId& id, float height) {
  for (auto& [key, known] : heights) {
    if (key != id) continue;
    if (known == height) return false;
    known = height;
    return true;
  }
  heights.emplace_back(id, height);
  return true;
}

ToastStackCells::ToastStackCells()
    : state(zoda::Rc<zoda::RefCell<ToastStackState>>::make()),
      width(zoda::Rc<float>::make(0.0f)),
      hovered(zoda::Rc<bool>::make(false)),
      focused(zoda::Rc<bool>::make(false)) {}

ToastStack::ToastStack(ElementId id, ToastStackCells cells) : id_(std::move(id)), cells_(std::move(cells)) {}

void ToastStack::add_item(ElementId id, Toast toast) {
  items_.emplace_back(std::move(id), zoda::element::into_any_element(std::move(toast)));
}

ToastStack&& ToastStack::focus_handle(zoda::FocusHandle handle) && {
  focus_handle_ = std::move(handle);
  return std::move(*this);
}

namespace {

// Lengths settle within a tenth of a pixel, opacities within a thousandth.
constexpr float kLengthEpsilon = 0.1f;
constexpr float kOpacityEpsilon = 0.001f;

// Ends the pile's hover when the pointer leaves the window or the window stops being active:
// no pointer move over the pile tells of either, and a pile left open would hold every toast's
// timer for good. Kept in the window's keyed state while the stack is drawn.
struct PointerWatch {
  zoda::Rc<bool> hovered;  // the cell the observers clear
  std::optional<zoda::Subscription> hover;
  std::optional<zoda::Subscription> activation;
};

void watch_pointer(const ElementId& stack_id, const zoda::Rc<bool>& hovered, zoda::Window& window, zoda::App& cx) {
  zoda::Entity<PointerWatch> watch = window.use_keyed_state<PointerWatch>(
      ElementId(stack_id, SharedString::from_static("pointer-watch")), cx,
      [](zoda::Window&, zoda::Context<PointerWatch>&) { return PointerWatch{}; });
  if (ptr_eq(watch.read(cx).hovered, hovered)) return;
  // First drawn, or handed other cells: watch those.
  watch.update(cx, [&](PointerWatch& w, zoda::Context<PointerWatch>&) {
    w.hovered = hovered;
    w.hover.emplace(window.observe_hover([hovered](zoda::Window& win, zoda::App&) {
      if (!win.is_hovered()) *hovered = false;
      return true;
    }));
    w.activation.emplace(window.observe_activation([hovered](zoda::Window& win, zoda::App&) {
      if (!win.is_window_active()) *hovered = false;
      return true;
    }));
  });
}

// The stack's measuring canvas: it records the stack's width and, while painting, installs the
// pointer-move listener that tells whether the pointer is over the pile.
zoda::AnyElement pointer_zone(const ToastStackCells& cells, bool expanded, bool upward, float collapsed_height) {
  auto measure = [width = cells.width, expanded, upward, collapsed_height](Bounds<Pixels> bounds, zoda::Window&,
                                                                           zoda::App& app) -> Bounds<Pixels> {
    if (*width != bounds.size.width.value) {
      *width = bounds.size.width.value;
      app.refresh_windows();
    }
    return hover_zone(bounds, expanded, upward, collapsed_height);
  };
  auto listen = [hovered = cells.hovered](Bounds<Pixels>, Bounds<Pixels> zone, zoda::Window& window, zoda::App&) {
    window.on_mouse_event<zoda::MouseMoveEvent>(
        [hovered, zone](const zoda::MouseMoveEvent& event, zoda::DispatchPhase phase, zoda::Window&, zoda::App& app) {
          if (phase != zoda::DispatchPhase::Capture) return;
          const bool inside = zone.contains(event.position);
          if (inside == *hovered) return;
          *hovered = inside;
          app.refresh_windows();
        });
  };
  return zoda::element::into_any_element(
      zoda::canvas(std::move(measure), std::move(listen)).absolute().top_0().left_0().size_full());
}

struct ItemSprings {
  motion::Spring length;
  motion::Spring opacity;
};

// One toast in its wrapper: placed by its springs, and measured after layout.
zoda::AnyElement wrap_item(ElementId id, zoda::AnyElement toast, const PileSlot& slot, const ToastStackCells& cells,
                           const ItemSprings& springs, zoda::Window& window, zoda::App& cx) {
  const float top = motion::spring(motion::TransitionId(id, SharedString::from_static("offset")), springs.length, window,
                                   cx, slot.offset);
  const float inset = motion::spring(motion::TransitionId(id, SharedString::from_static("inset")), springs.length,
                                     window, cx, slot.inset);
  const float opacity = motion::spring(motion::TransitionId(id, SharedString::from_static("visibility")),
                                       springs.opacity, window, cx, slot.visible ? 1.0f : 0.0f);

  zoda::element::Stateful<zoda::Div> wrapper = zoda::div().id(id);
  zoda::StyleRefinement& style = wrapper.style();
  style.position = zoda::style::Position::Absolute;
  style.inset.top = px(top);
  style.inset.left = px(inset);
  style.inset.right = px(inset);
  style.opacity = opacity;
  if (!slot.visible) style.visibility = zoda::style::Visibility::Hidden;
  wrapper.children_list().emplace_back(element_ext::prepaint_probe(
      [state = cells.state, id](Bounds<Pixels> bounds, zoda::Window&, zoda::App& app) {
        // Only a new height lays the pile out again; an unchanged one costs no frame.
        if (state->borrow_mut()->store_height(id, bounds.size.height.value)) app.refresh_windows();
      }));
  wrapper.children_list().emplace_back(std::move(toast));
  return zoda::element::into_any_element(std::move(wrapper));
}

}  // namespace

zoda::AnyElement ToastStack::render(zoda::Window& window, zoda::App& cx) && {
  const bool focused = focus_handle_ && focus_handle_->contains_focused(window, cx);
  *cells_.focused = focused;
  watch_pointer(id_, cells_.hovered, window, cx);
  const bool expanded = *cells_.hovered || focused;

  std::vector<float> heights;
  heights.reserve(items_.size());
  {
    auto state = cells_.state->borrow_mut();
    std::erase_if(state->heights, [&](const std::pair<ElementId, float>& entry) {
      return std::none_of(items_.begin(), items_.end(), [&](const auto& item) { return item.first == entry.first; });
    });
    for (const auto& item : items_) heights.push_back(state->height_of(item.first).value_or(0.0f));
  }

  const PileShape shape{max_visible, peek, gap, scale_step, grows_upward(placement)};
  const PileLayout pile = lay_out_pile(heights, shape, expanded, *cells_.width);
  const ItemSprings springs{motion::Spring(response).with_damping(1.0f).with_epsilon(kLengthEpsilon),
                            motion::Spring(response).with_damping(1.0f).with_epsilon(kOpacityEpsilon)};
  const float height = motion::spring(motion::TransitionId(id_, SharedString::from_static("height")), springs.length,
                                      window, cx, pile.height);

  zoda::element::Stateful<zoda::Div> root = zoda::div().id(id_);
  root.style().position = zoda::style::Position::Relative;
  root.style().size.height = px(height);
  if (focus_handle_) {
    zoda::Interactivity& record = root.interactivity();
    record.focusable = true;
    record.tracked_focus_handle = *focus_handle_;
  }
  auto& children = root.children_list();
  children.emplace_back(pointer_zone(cells_, expanded, shape.upward, pile.collapsed_height));
  // In list order: newer toasts paint over older ones.
  for (size_t i = 0; i < items_.size(); ++i)
    children.emplace_back(
        wrap_item(items_[i].first, std::move(items_[i].second), pile.slots[i], cells_, springs, window, cx));
  root.style().refine(style_);
  return zoda::element::into_any_element(std::move(root));
}

}  // namespace dedo_rive::toast
