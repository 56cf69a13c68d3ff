// The window root's copy action: the selected text of the window, trimmed, to the clipboard
// (`TextSelection::copy`); with nothing selected the action goes on to the next handler.
#pragma once

#include "zoda/fwd.h"
#include "zoda/keymap/action.h"

namespace dedo_rive::text_selection {

ZODA_UNIT_ACTION(Copy, "text_selection::Copy");

}  // namespace dedo_rive::text_selection
