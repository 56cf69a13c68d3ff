// Whether the Alt keys act as Alt for terminals. The setting exists for keyboards whose Option key
// types characters; under X11 Alt (Mod1) is always Alt and AltGr (ISO_Level3_Shift) types the
// layout's characters, so the setting is kept as given and the answer is always "both act as Alt".
// UI thread: the value lives per thread.
#pragma once

#include <cstdint>

namespace zoda_linux::events {

// 0 off, 1 on, 2 only the left Alt, 3 only the right Alt, 4 automatic (the application's "auto",
// "off", "on", "left", "right").
void set_option_as_alt(uint8_t value);
// The value last set on this thread; 0 before any.
uint8_t stored_option_as_alt();
// What key encoding uses: 1 (both Alt keys act as Alt) whatever was stored.
uint8_t option_as_alt();

}  // namespace zoda_linux::events
