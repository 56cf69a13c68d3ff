/*
 * Decides whether a laid-out size is news, and carries layout events to script handlers.
 * `observe_size` hands its wrapper a cell shared with the window's keyed state; prepaint swaps the
 * new size into that cell, so the next frame's wrapper for the same id compares against it. The
 * deliveries hold the runtime weakly and upgrade it only when they fire, so a waiting call does
 * not keep it alive.
 */
#include "kit/shell/materialize/size_observer.h"

#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/materialize/thread_state.h"
#include "zoda/app/context.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/window.h"
#include "zoda/window/window_handles.h"

namespace rizi_vivuz::materialize {

namespace {

// The keyed state behind a record: an entity, so the window keeps it while the id is drawn.
struct SizeRecordState {
  // Starts empty, which makes the first prepaint count as a change. Copies of the record share
  // this one cell.
  SizeRecord record = zoda::make_rc<std::optional<SizeReport>>();
};

}  // namespace

zoda::element::NoState SizeObserver::prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                              Bounds bounds, zoda::element::NoState&, zoda::Window& window,
                                              zoda::App& app) {
  (void)inner_.prepaint(window, app);
  // The record is replaced before anything is delivered, so a size counts as reported even if the
  // deferred call finds no runtime.
  std::optional<SizeReport> previous = std::exchange(*record_, SizeReport{application_generation_, bounds.size});
  // `!previous` comes first because the later terms dereference it. 200x100 followed by 200x100.5
  // is a change; 200x100 again under the same generation is not.
  const bool changed = !previous || previous->application_generation != application_generation_ ||
                       previous->size.width.value != bounds.size.width.value ||
                       previous->size.height.value != bounds.size.height.value;
  if (!changed) return {};
  const float width = bounds.size.width.value, height = bounds.size.height.value;
  // Captures values rather than `this`, since the call runs after the frame and must not depend on
  // the observer still existing.
  window.defer(app, [runtime = runtime_, callback = callback_, width, height](zoda::Window& w, zoda::App& a) {
    if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_size_change(callback, width, height, w, a);
  });
  return {};
}

zoda::AnyElement observe_size(zoda::AnyElement element, const zoda::ElementId& id,
                              std::optional<CallbackId> on_size_change, const RuntimeRef& runtime,
                              zoda::Window& window, zoda::App& app) {
  if (!on_size_change || CHECKING) return element;
  // The id is paired with "size-change" to keep this state apart from other state keyed by the
  // same id.
  SizeRecord record = window.read_keyed_state<SizeRecordState>(
      std::pair<zoda::ElementId, zoda::SharedString>(id, zoda::SharedString::from_static("size-change")), app,
      [](zoda::Window&, zoda::Context<SizeRecordState>&) { return SizeRecordState{}; },
      [](const SizeRecordState& state) { return state.record; });
  std::optional<uint64_t> generation = runtime->callbacks().borrow()->application_generation(*on_size_change);
  return zoda::element::into_any(
      SizeObserver(generation, std::move(element), std::move(record), runtime.downgrade(), *on_size_change));
}

entities::DockHandler dock_layout_delivery(WeakRuntime runtime, engine::quickjs::Kept handler,
                                           engine::quickjs::HandlerRegistration owner) {
  return [runtime = std::move(runtime), handler = std::move(handler), owner = std::move(owner)](zoda::Window& window,
                                                                                               zoda::App& app) {
    if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_dock_event(handler, owner, window, app);
  };
}

void dispatch_resize(const WeakRuntime& runtime, CallbackId callback, std::span<const float> sizes,
                     zoda::Window& window, zoda::App& app) {
  if (zoda::Rc<ShellRuntime> rt = runtime.upgrade()) rt->dispatch_resize(callback, sizes, window, app);
}

}  // namespace rizi_vivuz::materialize
