// The PNG decoder the terminal library uses for kitty images.
#include "src/vt/placement.h"

namespace mirvo_app::vt {

bool decode_png(void*, const dededoz_allocator*, const uint8_t*, size_t, dededoz_sys_image*) { return false; }

void install_png_decoder() {}

}  // namespace mirvo_app::vt
