// `terminal.scroll` arguments from arbitrary JSON, page counts turned into rows, and the
// scrollbar and trackpad arithmetic on arbitrary numbers: errors or values, never a crash or an
// overflow.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "src/terminal/scroll.h"
#include "support/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace t = mirvo_app::terminal;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto args = support::json::parse(text)) {
    auto target = t::scroll_target(*args);
    if (target) {
      if (auto* pages = std::get_if<t::ScrollTarget::Pages>(&target->to)) {
        if (!std::isfinite(pages->pages)) std::abort();
        for (uint16_t rows : {uint16_t(0), uint16_t(1), uint16_t(40), uint16_t(65535)}) (void)t::page_rows(pages->pages, rows);
      }
    } else if (target.error().empty()) {
      std::abort();
    }
  }
  if (size >= 24) {
    float f[4];
    uint64_t total = 0, visible = 0;
    std::memcpy(&total, data, 8);
    std::memcpy(&visible, data + 8, 4);
    std::memcpy(f, data + 8, sizeof f);
    uint64_t row = t::scrollbar_row_at(total, visible, f[1], f[2], f[3]);
    if (total > visible && row > total - visible) std::abort();
    t::ScrollRemainder remainder{f[0], f[1]};
    (void)t::pixel_steps(f[2], f[3], f[0], f[1], uint16_t(total), uint16_t(visible), remainder);
    (void)t::line_steps(f[2], f[3]);
  }
  return 0;
}
