/*
 * Forwards four settings to the setters of an input state, each inside an update of its entity, so
 * that callers need only the forward-declared state types.
 */
#include "kit/base/input/field_updates.h"

#include "kit/base/input/base/state.h"
#include "zoda/app/app.h"

namespace dedo_rive::input {

using SingleLine = InputBaseState<InputMode>;
using TextArea = InputBaseState<TextareaMode>;

void update_masked(zoda::App& app, const zoda::Entity<SingleLine>& state, bool masked) {
  app.update_entity(state, [&](SingleLine& s, SingleLine::Context& cx) { s.set_masked(masked, cx); });
}

void update_loading(zoda::App& app, const zoda::Entity<SingleLine>& state, bool loading) {
  app.update_entity(state, [&](SingleLine& s, SingleLine::Context& cx) { s.set_loading(loading, cx); });
}

void update_rows(zoda::App& app, const zoda::Entity<TextArea>& state, uint32_t rows) {
  app.update_entity(state, [&](TextArea& s, TextArea::Context& cx) { s.set_rows(rows, cx); });
}

// Both bounds pass through as given, so raising a low maximum is left to the state's setter: 5 and
// 2 reach it as 5 and 2.
void update_auto_grow(zoda::App& app, const zoda::Entity<TextArea>& state, uint32_t min_rows, uint32_t max_rows) {
  app.update_entity(state, [&](TextArea& s, TextArea::Context& cx) { s.set_auto_grow(min_rows, max_rows, cx); });
}

}  // namespace dedo_rive::input
