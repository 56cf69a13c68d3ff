// The key bindings of a host view that declares the key context "Root": Tab and Shift-Tab
// dispatch `root::Tab` and `root::TabPrev` (the kit handles neither; the host may), and
// Ctrl+Shift+C copies the focused text field's selection.
#pragma once

#include "zoda/fwd.h"
#include "zoda/keymap/action.h"

namespace dedo_rive::root {

ZODA_UNIT_ACTION(Tab, "root::Tab");
ZODA_UNIT_ACTION(TabPrev, "root::TabPrev");

// Adds the bindings of the context "Root", one call of App::bind_keys.
void init(zoda::App& cx);

}  // namespace dedo_rive::root
