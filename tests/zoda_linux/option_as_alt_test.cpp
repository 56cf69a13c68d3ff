// The Alt setting under X11: stored as given, answered as "both Alt keys act as Alt".
#include "zoda_linux/option_as_alt.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(OptionAsAlt, StoredButAltIsAlwaysAlt) {
  const uint8_t before = zoda_linux::events::stored_option_as_alt();
  for (uint8_t value : {0, 1, 2, 3, 4}) {
    zoda_linux::events::set_option_as_alt(value);
    EXPECT_EQ(zoda_linux::events::stored_option_as_alt(), value);
    EXPECT_EQ(zoda_linux::events::option_as_alt(), 1);
  }
  zoda_linux::events::set_option_as_alt(before);
}

}  // namespace
