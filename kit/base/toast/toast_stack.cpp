#include "kit/base/toast/toast_stack.h"

#include <algorithm>
#include <cstdint>
#include <memory>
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
  items_.emplace_back(std::move(id), std::move(toast).into_card());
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

// One toast in its wrapper, at the place, inset and opacity its springs give for this frame. The
// stack measures the wrapper after layout.
zoda::AnyElement wrap_item(ElementId id, zoda::AnyElement toast, const PileSlot& slot, float top, float inset,
                           float opacity) {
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

// Whether `known` holds the keys of `items` in their order: the same toasts as last time.
bool same_items(const std::vector<std::pair<ElementId, zoda::AnyElement>>& items,
                const std::vector<std::pair<ElementId, ToastSpringKeys>>& known) {
  return items.size() == known.size() &&
         std::equal(items.begin(), items.end(), known.begin(),
                    [](const auto& item, const auto& keys) { return item.first == keys.first; });
}

// This frame's values of the pile's springs, in the order of `targets` (the pile's height, then
// each toast's offset, inset and opacity); `at_rest` tells whether they all rest on their targets.
std::vector<float> step_springs(const motion::TransitionId& height_key,
                                const std::vector<std::pair<ElementId, ToastSpringKeys>>& keys,
                                const std::vector<float>& targets, zoda::Duration response, zoda::Window& window,
                                zoda::App& cx, bool& at_rest) {
  const motion::Spring length = motion::Spring(response).with_damping(1.0f).with_epsilon(kLengthEpsilon);
  const motion::Spring opacity = motion::Spring(response).with_damping(1.0f).with_epsilon(kOpacityEpsilon);
  std::vector<float> drawn;
  drawn.reserve(targets.size());
  at_rest = true;
  auto step = [&](const motion::TransitionId& key, const motion::Spring& spring) {
    const float target = targets[drawn.size()];
    bool rests = true;
    drawn.push_back(motion::spring(key, spring, window, cx, target, rests));
    at_rest = at_rest && rests;
  };
  step(height_key, length);
  for (const auto& [id, item] : keys) {
    step(item.offset, length);
    step(item.inset, length);
    step(item.visibility, opacity);
  }
  return drawn;
}

}  // namespace

// A pile whose springs all rested on their targets in a frame of a window. The next frame of that
// window that asks the same targets at the same place would only get them back from the springs:
// it skips their look-ups and keeps their states by carrying over the keys the resting frame
// touched.
struct RestingPile {
  zoda::WindowId window;
  uint64_t frame = 0;  // the window's frames drawn before the one it rested in
  zoda::GlobalElementId path;
  std::vector<float> targets;  // the pile's height, then each toast's offset, inset and opacity
  size_t first_key = 0;        // the springs' keys among the frame's accessed element states
  size_t end_key = 0;
};

zoda::AnyElement ToastStack::render(zoda::Window& window, zoda::App& cx) && {
  const bool focused = focus_handle_ && focus_handle_->contains_focused(window, cx);
  *cells_.focused = focused;
  watch_pointer(id_, cells_.hovered, window, cx);
  const bool expanded = *cells_.hovered || focused;

  std::vector<float> heights;
  heights.reserve(items_.size());
  std::vector<std::pair<ElementId, ToastSpringKeys>> keys;
  std::optional<std::pair<ElementId, motion::TransitionId>> height_key;
  std::shared_ptr<RestingPile> resting;
  bool same_place = false;  // the same stack id and toasts, in the same order, as the last render
  {
    auto state = cells_.state->borrow_mut();
    same_place = same_items(items_, state->spring_keys);
    // The same toasts as last time: their heights were pruned then, and only they were measured.
    if (!same_place)
      std::erase_if(state->heights, [&](const std::pair<ElementId, float>& entry) {
        return std::none_of(items_.begin(), items_.end(), [&](const auto& item) { return item.first == entry.first; });
      });
    for (const auto& item : items_) heights.push_back(state->height_of(item.first).value_or(0.0f));
    keys = same_place ? std::move(state->spring_keys) : keys_for(items_, std::move(state->spring_keys));
    height_key = std::move(state->height_key);
    resting = std::move(state->resting);
  }
  if (!height_key || height_key->first != id_) {
    height_key.emplace(id_, motion::TransitionId(id_, SharedString::from_static("height")));
    same_place = false;
  }

  const PileShape shape{max_visible, peek, gap, scale_step, grows_upward(placement)};
  const PileLayout pile = lay_out_pile(heights, shape, expanded, *cells_.width);
  std::vector<float> targets;
  targets.reserve(1 + 3 * items_.size());
  targets.push_back(pile.height);
  for (const PileSlot& slot : pile.slots) {
    targets.push_back(slot.offset);
    targets.push_back(slot.inset);
    targets.push_back(slot.visible ? 1.0f : 0.0f);
  }

  const uint64_t frame = window.frames_drawn();
  zoda::GlobalElementId path = window.element_id_path();
  const size_t first_key = window.accessed_element_states_len();
  // The values drawn: the targets themselves while the pile rests.
  std::vector<float> stepped;
  const std::vector<float>* drawn = &targets;
  // Records that the springs rest in this frame: a record that only this stack holds moves on.
  auto rest_here = [&] {
    if (resting && resting.use_count() == 1) {
      resting->frame = frame;
      resting->first_key = first_key;
      resting->end_key = window.accessed_element_states_len();
      return;
    }
    resting = std::make_shared<RestingPile>(RestingPile{window.window_id(), frame, path, targets, first_key,
                                                        window.accessed_element_states_len()});
  };
  if (resting && resting->window == window.window_id() && resting->frame + 1 == frame && same_place &&
      resting->path == path && resting->targets == targets) {
    window.replay_accessed_element_states(resting->first_key, resting->end_key);
    rest_here();
  } else {
    bool at_rest = true;
    stepped = step_springs(height_key->second, keys, targets, response, window, cx, at_rest);
    drawn = &stepped;
    resting.reset();
    if (at_rest) rest_here();
  }
  const float height = (*drawn)[0];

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
    children.emplace_back(wrap_item(items_[i].first, std::move(items_[i].second), pile.slots[i],
                                    (*drawn)[1 + 3 * i], (*drawn)[2 + 3 * i], (*drawn)[3 + 3 * i]));
  root.style().refine(*style_);
  {
    auto state = cells_.state->borrow_mut();
    state->spring_keys = std::move(keys);
    state->height_key = std::move(height_key);
    state->resting = std::move(resting);
  }
  return zoda::element::into_any_element(std::move(root));
}

}  // namespace dedo_rive::toast
