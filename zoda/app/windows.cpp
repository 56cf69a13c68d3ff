// The window registry: windows are lent out for one update at a time, removed at the end of
// the update in which they asked to be, and opened in one update of their own.
#include <exception>
#include <utility>

#include "zoda/app/app_internal.h"
#include "zoda/async/ui_thread.h"

namespace zoda::app {

namespace {

// The window being updated is on the update stack while its callback runs (and its root view
// builder, while it opens).
class WindowStackEntry {
 public:
  WindowStackEntry(std::vector<WindowId>& stack, WindowId id) : stack_(stack) { stack_.push_back(id); }
  ~WindowStackEntry() {
    if (!stack_.empty()) stack_.pop_back();
  }
  WindowStackEntry(const WindowStackEntry&) = delete;
  WindowStackEntry& operator=(const WindowStackEntry&) = delete;

 private:
  std::vector<WindowId>& stack_;
};

// Runs `undo` only when a failure unwinds through the scope.
template <class F>
class OnUnwind {
 public:
  explicit OnUnwind(F undo) : undo_(std::move(undo)), uncaught_(std::uncaught_exceptions()) {}
  ~OnUnwind() {
    if (std::uncaught_exceptions() > uncaught_) undo_();
  }
  OnUnwind(const OnUnwind&) = delete;
  OnUnwind& operator=(const OnUnwind&) = delete;

 private:
  F undo_;
  int uncaught_;
};

}  // namespace

WindowId App::reserve_window_slot() {
  detail::AppState& state = *state_;
  uint32_t index;
  if (!state.free_window_slots.empty()) {
    index = state.free_window_slots.back();
    state.free_window_slots.pop_back();
  } else {
    if (state.windows.size() >= 0xFFFFFFFFu) fatal("the window registry is full");
    index = static_cast<uint32_t>(state.windows.size());
    state.windows.emplace_back();
  }
  detail::WindowSlot& slot = state.windows[index];
  slot.version += 1;  // odd: occupied
  return {index, slot.version};
}

void App::free_window_slot(WindowId id) {
  detail::WindowSlot* slot = state_->find_window_slot(id);
  if (!slot) return;
  slot->version += 1;  // even: free; this id never matches again
  state_->free_window_slots.push_back(id.index);
}

void App::remove_window_entry(WindowId id) {
  detail::AppState& state = *state_;
  end_platform_drag(id);
  state.window_handles.erase(id);
  free_window_slot(id);
  if (state.last_entities_record && state.last_entities_record->first == id) state.last_entities_record.reset();
  if (auto node = state.entities_by_window.extract(id)) {
    for (EntityId entity : node.mapped()) {
      auto invalidators = state.invalidators_by_entity.find(entity);
      if (invalidators != state.invalidators_by_entity.end()) invalidators->second.erase(id);
      auto recorded = state.entity_window.find(entity);
      if (recorded != state.entity_window.end() && recorded->second == id) state.entity_window.erase(recorded);
    }
  }
}

bool App::return_window(WindowId id, std::unique_ptr<Window> window) {
  if (window->is_removed()) {
    // Out of the registry before it is destroyed: code its destruction runs cannot reach it.
    remove_window_entry(id);
    window.reset();
    return true;
  }
  detail::WindowSlot* slot = state_->find_window_slot(id);
  if (!slot) return false;  // the registry let go of it meanwhile; `window` goes now
  slot->window = std::move(window);
  return true;
}

void App::update_window_erased(WindowId id, FnRef<void(WindowLease*)> callback) {
  ZODA_ASSERT_UI_THREAD();
  UpdateScope scope(*this);
  detail::WindowSlot* slot = state_->find_window_slot(id);
  if (!slot || !slot->window) {
    callback(nullptr);
    return;
  }
  std::unique_ptr<Window> window = std::move(slot->window);
  if (!window->root()) fatal("a window in the registry has no root view");
  WindowLease lease{*window->root(), *window, *this};
  {
    WindowStackEntry entry(state_->window_update_stack, id);
    OnUnwind rescue([&] { (void)return_window(id, std::move(window)); });
    callback(&lease);
  }
  if (!return_window(id, std::move(window))) callback(nullptr);
}

void App::remove_all_windows() {
  detail::AppState& state = *state_;
  for (uint32_t index = 0; index < state.windows.size(); ++index) {
    detail::WindowSlot& slot = state.windows[index];
    if (!slot.occupied()) continue;
    std::unique_ptr<Window> window = std::move(slot.window);
    remove_window_entry(WindowId{index, slot.version});
    window.reset();
  }
  state.window_handles.clear();
}

std::vector<AnyWindowHandle> App::windows() const {
  std::vector<AnyWindowHandle> handles;
  const detail::AppState& state = *state_;
  for (uint32_t index = 0; index < state.windows.size(); ++index) {
    const detail::WindowSlot& slot = state.windows[index];
    if (!slot.occupied()) continue;
    auto found = state.window_handles.find(WindowId{index, slot.version});
    if (found != state.window_handles.end()) handles.push_back(found->second);
  }
  return handles;
}

Result<AnyWindowHandle> App::open_window_erased(WindowOptions options, TypeId root_type,
                                                FnRef<AnyView(Window&, App&)> build) {
  ZODA_ASSERT_UI_THREAD();
  UpdateScope scope(*this);
  WindowId id = reserve_window_slot();
  AnyWindowHandle handle(id, root_type);
  Result<std::unique_ptr<Window>> made = Window::new_window(handle, std::move(options), *this);
  if (!made) {
    free_window_slot(id);
    return std::unexpected(std::move(made.error()));
  }
  std::unique_ptr<Window> window = std::move(*made);
  // A builder or a first draw that fails leaves no window behind either.
  OnUnwind unreserve([&] { free_window_slot(id); });
  {
    WindowStackEntry entry(state_->window_update_stack, id);
    UpdateScope builder(*this);
    window->set_root(build(*window, *this));
  }
  defer([handle](App& app) {
    (void)app.update_window(handle, [](AnyView, Window& window, App& inner) { window.appearance_changed(inner); });
  });
  window->draw(*this).clear(*this);
  state_->window_handles.emplace(id, handle);
  detail::WindowSlot* slot = state_->find_window_slot(id);
  if (!slot) fatal("the slot reserved for a new window is gone");
  slot->window = std::move(window);
  return handle;
}

}  // namespace zoda::app
