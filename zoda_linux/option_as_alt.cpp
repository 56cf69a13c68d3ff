/*
 * Stores the setting per thread for reading back, while option_as_alt() answers without looking at
 * it.
 */
#include "zoda_linux/option_as_alt.h"

namespace zoda_linux::events {

namespace {
thread_local uint8_t option_as_alt_setting = 0;
}

void set_option_as_alt(uint8_t value) { option_as_alt_setting = value; }
uint8_t stored_option_as_alt() { return option_as_alt_setting; }
uint8_t option_as_alt() { return 1; }

}  // namespace zoda_linux::events
