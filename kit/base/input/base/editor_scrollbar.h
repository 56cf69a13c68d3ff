// `EditorScrollbar`: the scrollbar of a text area or a code editor, the second child of the field's
// root after its text element. It reads the scroll geometry the text element's last layout left
// in the state (`scrollbar_layout`); until the field's scrollbar is shown from it, the element is
// an empty box over the field that draws nothing.
//
// UI thread only, inside the window's frame.
#pragma once

#include <utility>

#include "kit/base/input/base/mode.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/geometry.h"
#include "zoda/element/drawable.h"

namespace dedo_rive::input {

template <class M>
class InputBaseState;

template <class M>
class EditorScrollbar : public zoda::element::ElementDefaults {
 public:
  using State = InputBaseState<M>;
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = zoda::element::NoState;

  explicit EditorScrollbar(zoda::Entity<State> state) : state_(std::move(state)) {}
  EditorScrollbar(EditorScrollbar&&) noexcept = default;
  EditorScrollbar& operator=(EditorScrollbar&&) noexcept = default;

  const zoda::Entity<State>& state() const { return state_; }

  // The whole of the field's box, with no children.
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         zoda::Bounds<zoda::Pixels>, RequestLayoutState&, zoda::Window&, zoda::App&) {
    return {};
  }
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels>,
             RequestLayoutState&, PrepaintState&, zoda::Window&, zoda::App&) {}

 private:
  zoda::Entity<State> state_;
};

}  // namespace dedo_rive::input
