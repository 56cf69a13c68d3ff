// Layout results that reach scripts after the frame: an element's laid-out size
// (`on_size_change`), compared at every prepaint and reported through a call the window runs once
// the frame is done, and the panel sizes of a resizable group.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "kit/shell/materialize/handlers.h"
#include "kit/shell/materialize/materialize.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"
#include "zoda/window/frame/element_id.h"

namespace rizi_vivuz::materialize {

// What an element reported last: the application generation it was reported under, and the size.
struct SizeReport {
  std::optional<uint64_t> application_generation;
  zoda::Size<zoda::Pixels> size;
};
using SizeRecord = zoda::Rc<std::optional<SizeReport>>;

// Wraps one element; lays out, prepaints and paints as it does, and after its prepaint compares
// its size with the record kept under its id. A change (a first size, another generation, any
// difference of width or height, compared exactly) asks the window for a call after the frame,
// which reports the size unless the window or the runtime is gone by then.
class SizeObserver : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  SizeObserver(std::optional<uint64_t> application_generation, zoda::AnyElement inner, SizeRecord record,
               WeakRuntime runtime, CallbackId callback)
      : application_generation_(application_generation), inner_(std::move(inner)), record_(std::move(record)),
        runtime_(std::move(runtime)), callback_(callback) {}

  std::pair<zoda::LayoutId, zoda::element::NoState> request_layout(const zoda::GlobalElementId*,
                                                                   const zoda::inspector::InspectorElementId*,
                                                                   zoda::Window& window, zoda::App& app) {
    return {inner_.request_layout(window, app), {}};
  }
  zoda::element::NoState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                                  Bounds bounds, zoda::element::NoState&, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, Bounds, zoda::element::NoState&,
             zoda::element::NoState&, zoda::Window& window, zoda::App& app) {
    inner_.paint(window, app);
  }

 private:
  std::optional<uint64_t> application_generation_;
  zoda::AnyElement inner_;
  SizeRecord record_;
  WeakRuntime runtime_;
  CallbackId callback_;
};

// The element itself without an `on_size_change` handler or during a trial; otherwise a
// `SizeObserver` around it.
zoda::AnyElement observe_size(zoda::AnyElement element, const zoda::ElementId& id,
                              std::optional<CallbackId> on_size_change, const RuntimeRef& runtime,
                              zoda::Window& window, zoda::App& app);

// The delivery of a retained dock area's layout changes to a script's "layout_changed" handler:
// the handler gets only `cx`; nothing once the runtime is gone.
entities::DockHandler dock_layout_delivery(WeakRuntime runtime, engine::quickjs::Kept handler,
                                           engine::quickjs::HandlerRegistration owner);

// A resizable group's panel sizes after a drag, when the runtime still lives.
void dispatch_resize(const WeakRuntime& runtime, CallbackId callback, std::span<const float> sizes,
                     zoda::Window& window, zoda::App& app);

}  // namespace rizi_vivuz::materialize
