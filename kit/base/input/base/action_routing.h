// Which actions a field handles in which mode: the listeners its render installs on the field's
// root element every frame. Each holds the state weakly and runs the mode's command in an update
// of it, in the bubble phase only; the editing keys are left to the field's ancestors while the
// field is disabled or read-only.
#pragma once

#include <cstddef>

#include "kit/base/input/base/state.h"

namespace zoda::element::interactivity {
struct Interactivity;
}

namespace dedo_rive::input {

// Installs the listeners for the state as it is now and answers how many.
template <class M>
size_t install_action_listeners(zoda::element::interactivity::Interactivity& root,
                                const zoda::Entity<InputBaseState<M>>& self, const InputBaseState<M>& state);

extern template size_t install_action_listeners<InputMode>(zoda::element::interactivity::Interactivity&,
                                                           const zoda::Entity<InputBaseState<InputMode>>&,
                                                           const InputBaseState<InputMode>&);
extern template size_t install_action_listeners<TextareaMode>(zoda::element::interactivity::Interactivity&,
                                                              const zoda::Entity<InputBaseState<TextareaMode>>&,
                                                              const InputBaseState<TextareaMode>&);
extern template size_t install_action_listeners<EditorMode>(zoda::element::interactivity::Interactivity&,
                                                            const zoda::Entity<InputBaseState<EditorMode>>&,
                                                            const InputBaseState<EditorMode>&);

}  // namespace dedo_rive::input
