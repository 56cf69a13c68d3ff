// A code editor placed in a view: its text state's entity, drawn by that state's own render.
#pragma once

#include <utility>

#include "kit/base/input/base/state.h"
#include "zoda/element/view_element.h"

namespace dedo_rive::input {

class Editor {
 public:
  using State = InputBaseState<EditorMode>;

  explicit Editor(zoda::Entity<State> state) : state_(std::move(state)) {}

  const zoda::Entity<State>& state() const { return state_; }

  // The entity's view element, in the frame's arena like every element.
  zoda::ViewElement<zoda::Entity<State>> into_element() && {
    const zoda::EntityId id = state_.entity_id();
    return zoda::ViewElement<zoda::Entity<State>>(std::nullopt, std::move(state_), id);
  }

 private:
  zoda::Entity<State> state_;
};

}  // namespace dedo_rive::input
