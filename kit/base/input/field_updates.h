// The updates behind a scripted field's "set_masked()", "set_loading()", "set_rows()" and
// "set_auto_grow()": each runs the state's setter in one update of its entity, which repaints it.
// UI thread only.
#pragma once

#include <cstdint>

#include "zoda/app/entity_map.h"
#include "kit/base/input/base/state_fwd.h"
#include "zoda/fwd.h"

namespace dedo_rive::input {


void update_masked(zoda::App& app, const zoda::Entity<InputBaseState<InputMode>>& state, bool masked);
void update_loading(zoda::App& app, const zoda::Entity<InputBaseState<InputMode>>& state, bool loading);
void update_rows(zoda::App& app, const zoda::Entity<InputBaseState<TextareaMode>>& state, uint32_t rows);
// A maximum under the minimum becomes the minimum.
void update_auto_grow(zoda::App& app, const zoda::Entity<InputBaseState<TextareaMode>>& state, uint32_t min_rows,
                      uint32_t max_rows);

}  // namespace dedo_rive::input
