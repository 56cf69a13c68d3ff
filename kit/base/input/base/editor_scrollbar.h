// `EditorScrollbar`: the scrollbar of a text area or a code editor, the second child of the field's
// root after its text element. It shows the kit's `Scrollbar` over the field, measured from the
// scroll geometry the text element's last layout left in the state (`scrollbar_layout`) and
// driving the state's scroll handle; before the field's first layout it draws nothing.
//
// UI thread only, inside the window's frame.
#pragma once

#include <optional>
#include <utility>

#include "kit/base/input/base/mode.h"
#include "zoda/app/entity_map.h"
#include "zoda/base/geometry.h"
#include "zoda/element/any_element.h"
#include "zoda/element/drawable.h"

namespace dedo_rive::input {

template <class M>
class InputBaseState;

template <class M>
class EditorScrollbar : public zoda::element::ElementDefaults {
 public:
  using State = InputBaseState<M>;
  using RequestLayoutState = zoda::element::NoState;
  // The prepared scrollbar, when the field was laid out.
  using PrepaintState = std::optional<zoda::AnyElement>;

  explicit EditorScrollbar(zoda::Entity<State> state) : state_(std::move(state)) {}
  EditorScrollbar(EditorScrollbar&&) noexcept = default;
  EditorScrollbar& operator=(EditorScrollbar&&) noexcept = default;

  const zoda::Entity<State>& state() const { return state_; }

  // The whole of the field's box, with no children.
  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId*,
                                                               const zoda::inspector::InspectorElementId*,
                                                               zoda::Window& window, zoda::App& app);
  PrepaintState prepaint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*,
                         zoda::Bounds<zoda::Pixels>, RequestLayoutState&, zoda::Window& window, zoda::App& app);
  void paint(const zoda::GlobalElementId*, const zoda::inspector::InspectorElementId*, zoda::Bounds<zoda::Pixels>,
             RequestLayoutState&, PrepaintState& prepainted, zoda::Window& window, zoda::App& app);

 private:
  zoda::Entity<State> state_;
};

}  // namespace dedo_rive::input
