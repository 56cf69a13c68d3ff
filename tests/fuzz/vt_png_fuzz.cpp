// The kitty PNG decoder on untrusted bytes: any outcome but a crash, a leak or a runaway
// allocation is fine; a decoded image holds exactly width x height RGBA pixels.
#include <cstdint>
#include <cstdlib>

#include "src/vt/placement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dededoz_sys_image out{};
  if (!mirvo_app::vt::decode_png(nullptr, nullptr, data, size, &out)) {
    if (out.data || out.width || out.height || out.data_len) std::abort();  // a failure leaves the output alone
    return 0;
  }
  if (!out.data || out.width == 0 || out.height == 0 || out.data_len != size_t(out.width) * out.height * 4)
    std::abort();
  dededoz_free(nullptr, out.data, out.data_len);
  return 0;
}
