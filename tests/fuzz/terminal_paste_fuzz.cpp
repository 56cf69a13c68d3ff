// Pasted text in both forms: bracketed output is the start marker, a body without any end
// marker, and the end marker; plain output holds no line feed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "src/vt/vt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static mirvo_app::vt::Vt plain(20, 4);
  static mirvo_app::vt::Vt& bracketed = *[] {
    auto* v = new mirvo_app::vt::Vt(20, 4);
    v->write("\x1b[?2004h");
    return v;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view start = "\x1b[200~", end = "\x1b[201~";
  if (data[0] & 1) {
    std::string out = bracketed.paste_bytes(text);
    if (!out.starts_with(start) || !out.ends_with(end)) std::abort();
    std::string_view body = std::string_view(out).substr(start.size(), out.size() - start.size() - end.size());
    if (body.find(end) != std::string_view::npos) {
      std::fputs("an end marker inside a bracketed paste\n", stderr);
      std::abort();
    }
  } else {
    std::string out = plain.paste_bytes(text);
    if (out.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
