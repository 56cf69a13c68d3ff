// Focus traps: regions keyboard focus should not leave. A trap wraps a div that carries an element
// id; every frame that draws it registers the trap's focus handle in the application-wide
// `FocusTrapManager`, under the trap's id path in the window. A host's Tab handling asks
// `active_focus_trap` which trap holds focus and keeps moving focus until it lands inside again.
//
//   focus_trap(div().id("panel"), "dialog-7", handle)
//
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "zoda/base/rc.h"
#include "zoda/element/any_element.h"
#include "zoda/element/identity.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/handle.h"
#include "zoda/window/input/focus.h"

namespace dedo_rive::focus_trap {

using zoda::AnyElement;
using zoda::ElementId;
using zoda::FocusHandle;
using zoda::GlobalElementId;
using zoda::WeakFocusHandle;

// The registry of drawn traps. Each entry keeps the window and the frame that last drew it, so a
// trap its owner stopped drawing (whose focus handle the owner may still hold) answers nothing.
struct FocusTrapManager {
  struct Entry {
    zoda::WindowId window;
    GlobalElementId id;
    WeakFocusHandle handle;
    // The window's draw count once the registering frame is done.
    uint64_t frame = 0;
  };
  // Registration happens during layout through a shared read of the global, so the entries sit
  // in their own borrow cell.
  zoda::RefCell<std::vector<Entry>> entries;

  // Installs the manager, emptied when it exists.
  static void init(zoda::App& cx);
  // Inserts or replaces the entry of (window, id) for the frame being drawn, then drops every
  // entry whose focus handle is gone. Installs the manager first when there is none.
  static void register_trap(const GlobalElementId& id, WeakFocusHandle handle, zoda::Window& window, zoda::App& cx);
  // The number of entries (registered and not yet pruned).
  size_t len() const { return entries.borrow()->size(); }
};

// The innermost trap that holds the window's focus, among those the window's latest frame drew;
// nothing when focus is in none of them (or nothing is focused). Asked between frames, as a Tab
// handler does.
std::optional<FocusHandle> active_focus_trap(const zoda::Window& window, const zoda::App& cx);

// The wrapped element, now tracking the trap's focus handle, drawn as itself; its layout registers
// the trap every frame.
class FocusTrapContainer : public zoda::element::ElementDefaults {
 public:
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  FocusTrapContainer(AnyElement element, FocusHandle handle, ElementId trap_id)
      : element_(std::move(element)), handle_(std::move(handle)), trap_id_(std::move(trap_id)) {}
  FocusTrapContainer(FocusTrapContainer&&) noexcept = default;
  FocusTrapContainer& operator=(FocusTrapContainer&&) noexcept = default;

  const FocusHandle& focus_handle() const { return handle_; }
  const ElementId& trap_id() const { return trap_id_; }

  // The trap's id names the element, so the registered path is the trap's own.
  std::optional<ElementId> id() const { return trap_id_; }
  std::pair<zoda::layout_engine::LayoutId, RequestLayoutState> request_layout(
      const GlobalElementId* global_id, const zoda::inspector::InspectorElementId*, zoda::Window& window,
      zoda::App& cx);
  PrepaintState prepaint(const GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels>,
                         RequestLayoutState&, zoda::Window& window, zoda::App& cx);
  void paint(const GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels>,
             RequestLayoutState&, PrepaintState&, zoda::Window& window, zoda::App& cx);

 private:
  AnyElement element_;
  FocusHandle handle_;
  ElementId trap_id_;
};

// Makes `element` track `handle` and wraps it as the trap `trap_id`.
FocusTrapContainer focus_trap(zoda::element::Stateful<zoda::Div> element, ElementId trap_id, FocusHandle handle);

}  // namespace dedo_rive::focus_trap

namespace dedo_rive {
using focus_trap::active_focus_trap;
using focus_trap::FocusTrapContainer;
using focus_trap::FocusTrapManager;
}  // namespace dedo_rive
