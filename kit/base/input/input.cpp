/*
 * Moves the builder's presentation into its state, then gives up the state handle; that order
 * matters because the update still needs the handle.
 */
#include "kit/base/input/input.h"

#include "kit/base/input/base/state.h"
#include "zoda/app/app.h"

namespace dedo_rive::input {

template <class M>
zoda::Entity<InputBaseState<M>> FieldBuilder<M>::render(zoda::Window&, zoda::App& app) && {
  app.update_entity(state_, [&](State& state, typename State::Context&) {
    state.token_presentation = std::move(presentation_);
  });
  return std::move(state_);
}

template class FieldBuilder<InputMode>;
template class FieldBuilder<TextareaMode>;

}  // namespace dedo_rive::input
