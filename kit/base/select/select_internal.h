// Shared by the select and the combobox, which differ only in their key context.
#pragma once

#include <string_view>

#include "zoda/fwd.h"

namespace dedo_rive::select {

// The select's key bindings, in `context`.
void bind_select_keys(zoda::App& cx, std::string_view context);

}  // namespace dedo_rive::select
