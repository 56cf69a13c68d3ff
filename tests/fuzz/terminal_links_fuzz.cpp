// Link finding over arbitrary screen contents: program output fills a small emulator (with
// hyperlinks, wide characters and wraps), then links are looked up at every cell of a few rows
// and the pattern runs over the raw text. Every lookup ends, and every span lies on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "src/links/links.h"
#include "src/vt/vt.h"
#include "support/json.h"

namespace {

void links_fuzz_fail(const char* what) {
  std::fputs(what, stderr);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace vt = mirvo_app::vt;
  namespace links = mirvo_app::links;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t offset = 0; offset < text.size(); offset += 7) {
    if (auto m = links::find(text, offset); m && !(m->first <= offset && offset < m->second && m->second <= text.size()))
      links_fuzz_fail("a match does not hold its offset\n");
    (void)links::word(text, offset);
  }
  (void)links::resolve(text.substr(0, 256), std::string("/tmp"));

  static const support::json::Value terminals = *support::json::parse(R"([{"address": "m/t3"}, {"address": "t4"}])");
  vt::Vt emulator(24, 6);
  emulator.write(text);
  const std::optional<std::string> folder = std::string("/tmp");
  vt::LinkPane pane{"m/t1", &folder, &terminals};
  for (uint16_t row : {0, 2, 5})
    for (uint16_t col = 0; col < 24; ++col) {
      std::optional<links::LinkTarget> target;
      auto hit = emulator.link_at(col, row, pane, target);
      if (!hit) continue;
      for (const vt::LinkSpanCells& span : hit->spans)
        if (span.row >= 6 || span.first > span.last || span.last >= 24) links_fuzz_fail("a span leaves the screen\n");
    }
  return 0;
}
