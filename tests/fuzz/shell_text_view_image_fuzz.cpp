// A text view image's body from any bytes, and SVG-shaped text: the pre-scan for references to
// files and the decode by signature never crash, a decoded image stays within the text view's
// pixel limit, and a refused SVG is never drawn. SVGs are decoded without a renderer, so only the
// scan and the refusals run here.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "kit/shell/materialize/text_view/image_decode.h"

namespace {

void text_view_image_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace tv = rizi_vivuz::materialize::text_view;
  const std::span<const uint8_t> bytes(data, size);
  auto refers = tv::svg_references_files(bytes);
  auto decoded = tv::decode_image(bytes, nullptr);
  if (decoded) {
    size_t pixels = 0;
    for (const auto& frame : (*decoded)->frames()) {
      text_view_image_fuzz_check(frame.pixels.size() == size_t{frame.width} * frame.height * 4);
      pixels += frame.pixels.size();
    }
    text_view_image_fuzz_check(pixels <= tv::MAX_DECODED_BYTES);
    text_view_image_fuzz_check((*decoded)->frame_count() > 0);
  }
  // An SVG reaching outside itself is never drawn.
  if (refers && *refers) text_view_image_fuzz_check(!decoded);
  return 0;
}
