// The Linux text system on outside bytes: font buffers through `add_fonts` (what it cannot read
// is an error, nothing half-registered), and random UTF-8 shaped in runs split at character
// boundaries over the named test fonts, with every glyph rasterised: nothing crashes, every glyph
// index lies on a character boundary of its line, and the line's pieces of one script and
// direction cover it once.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zoda/base/utf8.h"
#include "zoda_linux/text/itemize.h"
#include "zoda_linux/text/text_system.h"

namespace {

using namespace zoda;

void check(bool ok) {
  if (!ok) std::abort();
}

zoda_linux::text::LinuxTextSystem& fonts() {
  static zoda_linux::text::LinuxTextSystem system(std::vector<std::string>{
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"});
  return system;
}

std::vector<FontId> font_ids() {
  static std::vector<FontId> ids = [] {
    std::vector<FontId> out;
    Font mono = font("DejaVu Sans Mono");
    mono.fallbacks = text_system::FontFallbacks({"Noto Color Emoji"});
    for (Font f : {font("DejaVu Sans"), mono, font(".SystemUIFont")}) {
      auto id = fonts().font_id(f);
      check(id.has_value());
      out.push_back(*id);
    }
    return out;
  }();
  return ids;
}

bool on_boundary(std::string_view text, size_t index) {
  for (size_t i = 0; i < text.size(); i += utf8::decode(text, i).len)
    if (i == index) return true;
  return index == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<FontId> ids = font_ids();
  if (data[0] & 1) {
    std::vector<platform::text_system::FontData> buffers;
    buffers.push_back(platform::text_system::FontData::owned(std::vector<uint8_t>(data + 1, data + size)));
    (void)fonts().add_fonts(std::move(buffers));
    return 0;
  }
  uint8_t selector = data[0];
  std::string text(data + 1, data + size);
  // Runs end at character boundaries: every few characters, in the next font.
  std::vector<FontRun> runs;
  size_t start = 0, n = 0;
  for (size_t i = 0; i < text.size();) {
    i += utf8::decode(text, i).len;
    if (++n % (1 + selector % 7) == 0 || i == text.size()) {
      runs.push_back({i - start, ids[(runs.size() + selector / 8) % ids.size()]});
      start = i;
    }
  }
  std::vector<bool> covered(text.size());
  for (const zoda_linux::text::TextItem& item : zoda_linux::text::itemize_line(text)) {
    check(item.start < item.end && item.end <= text.size() && on_boundary(text, item.start) &&
          on_boundary(text, item.end));
    for (size_t i = item.start; i < item.end; ++i) {
      check(!covered[i]);
      covered[i] = true;
    }
  }
  check(std::find(covered.begin(), covered.end(), false) == covered.end());
  float size_px = 6 + float(selector % 40);
  auto line = fonts().layout_line(text, Pixels(size_px), runs);
  check(line.len == text.size());
  for (const auto& run : line.runs) {
    for (const auto& glyph : run.glyphs) {
      check(on_boundary(text, glyph.index));
      platform::text_system::GlyphRenderParams params;
      params.font_id = run.font_id;
      params.glyph_id = glyph.id;
      params.font_size = size_px;
      params.scale_factor = 1 + float(selector % 3);
      params.subpixel_variant_x = selector % 4;
      params.is_emoji = glyph.is_emoji;
      auto bounds = fonts().glyph_raster_bounds(params);
      if (!bounds) continue;
      auto pixels = fonts().rasterize_glyph(params, *bounds);
      if (!pixels) continue;
      size_t per_pixel = glyph.is_emoji ? 4 : 1;
      check(pixels->bytes.size() ==
            size_t(pixels->size.width.value) * size_t(pixels->size.height.value) * per_pixel);
    }
  }
  return 0;
}
