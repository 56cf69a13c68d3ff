#include "kit/base/toast/toast_stack.h"

#include <algorithm>
#include <span>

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

ToastSpringKeys::ToastSpringKeys(const ElementId& item)
    : offset(item, SharedString::from_static("offset")),
      inset(item, SharedString::from_static("inset")),
      visibility(item, SharedString::from_static("visibility")) {}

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

// One toast in its wrapper, placed by its springs. The stack measures the wrapper after layout.
zoda::AnyElement wrap_item(ElementId id, zoda::AnyElement toast, const PileSlot& slot, const ToastSpringKeys& keys,
                           const ItemSprings& springs, zoda::Window& window, zoda::App& cx) {
  const float top = motion::spring(keys.offset, springs.length, window, cx, slot.offset);
  const float inset = motion::spring(keys.inset, springs.length, window, cx, slot.inset);
  const float opacity = motion::spring(keys.visibility, springs.opacity, window, cx, slot.visible ? 1.0f : 0.0f);

  zoda::element::Stateful<zoda::Div> wrapper = zoda::div().id(std::move(id));
  zoda::StyleRefinement& style = wrapper.style();
  style.position = zoda::style::Position::Absolute;
  style.inset.top = px(top);
  style.inset.left = px(inset);
  style.inset.right = px(inset);
  style.opacity = opacity;
  if (!slot.visible) style.visibility = zoda::style::Visibility::Hidden;
  wrapper.children_list().emplace_back(std::move(toast));
  return zoda::element::into_any_element(std::move(wrapper));
}

// The spring keys of `items` in their order: those of toasts already in `known` are taken from
// there (usually from the same place), new ones are made.
std::vector<std::pair<ElementId, ToastSpringKeys>> keys_for(
    const std::vector<std::pair<ElementId, zoda::AnyElement>>& items,
    std::vector<std::pair<ElementId, ToastSpringKeys>> known) {
  std::vector<std::pair<ElementId, ToastSpringKeys>> keys;
  keys.reserve(items.size());
  std::vector<bool> taken(known.size(), false);
  auto unused = [&](size_t j, const ElementId& id) { return !taken[j] && known[j].first == id; };
  for (size_t i = 0; i < items.size(); ++i) {
    const ElementId& id = items[i].first;
    size_t j = i;
    if (j >= known.size() || !unused(j, id)) {
      j = 0;
      while (j < known.size() && !unused(j, id)) ++j;
    }
    if (j < known.size()) {
      taken[j] = true;
      keys.emplace_back(std::move(known[j]));
    } else {
      keys.emplace_back(id, ToastSpringKeys(id));
    }
  }
  return keys;
}

}  // namespace

zoda::AnyElement ToastStack::render(zoda::Window& window, zoda::App& cx) && {
  const bool focused = focus_handle_ && focus_handle_->contains_focused(window, cx);
  *cells_.focused = focused;
  watch_pointer(id_, cells_.hovered, window, cx);
  const bool expanded = *cells_.hovered || focused;

  std::vector<float> heights;
  heights.reserve(items_.size());
  std::vector<std::pair<ElementId, ToastSpringKeys>> keys;
  std::optional<std::pair<ElementId, motion::TransitionId>> height_key;
  {
    auto state = cells_.state->borrow_mut();
    std::erase_if(state->heights, [&](const std::pair<ElementId, float>& entry) {
      return std::none_of(items_.begin(), items_.end(), [&](const auto& item) { return item.first == entry.first; });
    });
    for (const auto& item : items_) heights.push_back(state->height_of(item.first).value_or(0.0f));
    keys = keys_for(items_, std::move(state->spring_keys));
    height_key = std::move(state->height_key);
  }
  if (!height_key || height_key->first != id_)
    height_key.emplace(id_, motion::TransitionId(id_, SharedString::from_static("height")));

  const PileShape shape{max_visible, peek, gap, scale_step, grows_upward(placement)};
  const PileLayout pile = lay_out_pile(heights, shape, expanded, *cells_.width);
  const ItemSprings springs{motion::Spring(response).with_damping(1.0f).with_epsilon(kLengthEpsilon),
                            motion::Spring(response).with_damping(1.0f).with_epsilon(kOpacityEpsilon)};
  const float height = motion::spring(height_key->second, springs.length, window, cx, pile.height);

  // One listener on the stack measures every toast's wrapper once the children are placed: the
  // first child is the pointer zone, then the wrappers in item order. Only a new height lays the
  // pile out again; an unchanged one costs no frame.
  std::vector<ElementId> measured;
  measured.reserve(items_.size());
  for (const auto& item : items_) measured.push_back(item.first);
  zoda::element::Stateful<zoda::Div> root =
      zoda::div()
          .on_children_prepainted([state = cells_.state, measured = std::move(measured)](
                                      std::span<const Bounds<Pixels>> children, zoda::Window&, zoda::App& app) {
            bool changed = false;
            {
              auto heights = state->borrow_mut();
              for (size_t i = 0; i < measured.size() && i + 1 < children.size(); ++i)
                changed |= heights->store_height(measured[i], children[i + 1].size.height.value);
            }
            if (changed) app.refresh_windows();
          })
          .id(id_);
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
    children.emplace_back(wrap_item(items_[i].first, std::move(items_[i].second), pile.slots[i], keys[i].second,
                                    springs, window, cx));
  root.style().refine(*style_);
  {
    auto state = cells_.state->borrow_mut();
    state->spring_keys = std::move(keys);
    state->height_key = std::move(height_key);
  }
  return zoda::element::into_any_element(std::move(root));
}

}  // namespace dedo_rive::toast
