#include "kit/base/focus_trap/focus_trap.h"

#include <algorithm>

#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace dedo_rive::focus_trap {

void FocusTrapManager::init(zoda::App& cx) { cx.default_global<FocusTrapManager>().entries.borrow_mut()->clear(); }

void FocusTrapManager::register_trap(const GlobalElementId& id, WeakFocusHandle handle, zoda::Window& window,
                                     zoda::App& cx) {
  // A read of the global queues no change notification, which a registration in every frame
  // would otherwise do.
  const FocusTrapManager* manager = cx.try_global<FocusTrapManager>();
  if (!manager) manager = &cx.default_global<FocusTrapManager>();
  zoda::RefMut<std::vector<Entry>> entries = manager->entries.borrow_mut();
  zoda::WindowId window_id = window.window_id();
  // The draw count grows when the frame being drawn is done.
  uint64_t frame = window.draw_count() + 1;
  auto same = std::find_if(entries->begin(), entries->end(),
                           [&](const Entry& entry) { return entry.window == window_id && entry.id == id; });
  if (same != entries->end()) {
    same->handle = std::move(handle);
    same->frame = frame;
  } else {
    entries->push_back(Entry{window_id, id, std::move(handle), frame});
  }
  std::erase_if(*entries, [](const Entry& entry) { return !entry.handle.upgrade(); });
}

std::optional<FocusHandle> active_focus_trap(const zoda::Window& window, const zoda::App& cx) {
  const FocusTrapManager* manager = cx.try_global<FocusTrapManager>();
  if (!manager) return std::nullopt;
  zoda::Ref<std::vector<FocusTrapManager::Entry>> entries = manager->entries.borrow();
  std::optional<FocusHandle> innermost;
  for (const FocusTrapManager::Entry& entry : *entries) {
    // Only the traps of the window's latest frame: a trap no longer drawn keeps no focus.
    if (entry.window != window.window_id() || entry.frame != window.draw_count()) continue;
    std::optional<FocusHandle> handle = entry.handle.upgrade();
    if (!handle || !handle->contains_focused(window, cx)) continue;
    // Every trap that holds focus lies on the focus path, so of two the inner one is inside the
    // other.
    if (!innermost || window.focus_contains(innermost->id(), handle->id(), cx)) innermost = std::move(handle);
  }
  return innermost;
}

std::pair<zoda::layout_engine::LayoutId, FocusTrapContainer::RequestLayoutState> FocusTrapContainer::request_layout(
    const GlobalElementId* global_id, const zoda::inspector::InspectorElementId*, zoda::Window& window, zoda::App& cx) {
  if (global_id) FocusTrapManager::register_trap(*global_id, handle_.downgrade(), window, cx);
  return {element_.request_layout(window, cx), {}};
}

FocusTrapContainer::PrepaintState FocusTrapContainer::prepaint(const GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Bounds<zoda::Pixels>, RequestLayoutState&,
                                                               zoda::Window& window, zoda::App& cx) {
  (void)element_.prepaint(window, cx);
  return {};
}

void FocusTrapContainer::paint(const GlobalElementId*, const zoda::inspector::InspectorElementId*,
                               zoda::Bounds<zoda::Pixels>, RequestLayoutState&, PrepaintState&, zoda::Window& window,
                               zoda::App& cx) {
  element_.paint(window, cx);
}

FocusTrapContainer focus_trap(zoda::element::Stateful<zoda::Div> element, ElementId trap_id, FocusHandle handle) {
  AnyElement tracked = zoda::element::into_any_element(std::move(element).track_focus(handle));
  return FocusTrapContainer(std::move(tracked), std::move(handle), std::move(trap_id));
}

}  // namespace dedo_rive::focus_trap
