// Shaping, wrapping and truncation over the headless text system, on random UTF-8 with random
// runs: nothing crashes, every glyph, wrap point and boundary lies on a character boundary of its
// text, and after truncation the runs cover the new text exactly when they covered the old.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/text.h"
#include "zoda/text_system/text_system.h"
#include "zoda/base/utf8.h"
#include "zoda_test/text_system.h"

namespace {

using namespace zoda;
using namespace zoda::text_system;

void check(bool ok) {
  if (!ok) std::abort();
}

// Hands out the leading bytes as settings. Once they run out it answers 0, so a short input still
// goes through every step, and what is left over becomes the text.
struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t take() {
    if (!size) return 0;
    --size;
    return *data++;
  }
};

size_t covered(std::span<const TextRun> runs) {
  size_t n = 0;
  for (const TextRun& r : runs) n += r.len;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // These statics outlive one input, so whatever they cache for one text is still there when the
  // next is shaped.
  static auto platform = std::make_shared<zoda_test::text_system::TestTextSystem>();
  static std::shared_ptr<TextSystem> text_system = TextSystem::create(platform);
  static WindowTextSystem window(text_system);

  Input in{data, size};
  const char* families[] = {".VavMono", ".VavSans", "Missing"};
  // Up to 5 runs of 0 to 23 bytes, chosen without looking at the text: they may fall short of it,
  // reach past it or end inside a character.
  std::vector<TextRun> runs(in.take() % 6);
  for (TextRun& r : runs) {
    r.len = in.take() % 24;
    r.font = font(families[in.take() % 3]);
    r.color = hsla(float(in.take() % 3) / 3, 1, 0.5f, 1);
    if (in.take() & 1) r.background_color = hsla(0, 0, 0, 1);
  }
  float wrap = float(in.take());
  // One byte steers three choices: its low bit the optional 8 px for `shape_line`, its remainder
  // by 4 the optional count for `shape_text` (0 means none), its remainder by 5 the count for
  // `truncate_wrapped_line`, where 0 is passed on as it is.
  uint8_t clamp = in.take();
  std::string text = support::text::from_utf8_lossy(std::string_view(reinterpret_cast<const char*>(in.data), in.size));
  SharedString shared(text);

  auto glyphs_on_boundaries = [&](const LineLayout& layout, std::string_view line) {
    for (const GlyphRun& run : layout.runs)
      for (const PositionedGlyph& g : run.glyphs) check(g.index < line.size() && utf8::is_char_boundary(line, g.index));
  };
  ShapedLine line = window.shape_line(shared, px(16), runs, (clamp & 1) ? std::optional(px(8)) : std::nullopt);
  glyphs_on_boundaries(*line.layout, text);
  for (const WrappedLine& wrapped : window.shape_text(shared, px(16), runs, px(wrap), clamp % 4 ? std::optional<size_t>(clamp % 4) : std::nullopt)) {
    glyphs_on_boundaries(*wrapped.layout->unwrapped_layout, wrapped.text);
    for (WrapPoint p : wrapped.layout->wrap_boundaries)
      check(p.run_ix < wrapped.layout->unwrapped_layout->runs.size() &&
            p.glyph_ix < wrapped.layout->unwrapped_layout->runs[p.run_ix].glyphs.size());
  }
  window.line_layout_cache().finish_frame();

  LineWrapperHandle wrapper = text_system->line_wrapper(font(".VavSans"), px(16));
  std::vector<WrapFragment> fragments{WrapFragment::text_of(text), WrapFragment::inline_of(px(12), 3),
                                      WrapFragment::text_of(text)};
  size_t last = 0;
  // The width runs from -20 to 235, so negative widths are tried too.
  auto boundaries = wrapper->wrap_boundaries(fragments, px(wrap - 20));
  while (auto b = boundaries.next()) {
    check(b->ix > last && b->next_indent <= 256);
    // Indices count through all three fragments: with a text of 5 bytes the inline piece takes 5
    // to 7 and the second text starts at 8, so index 10 is its byte 2. Indices on the inline piece
    // have no character to check.
    size_t ix = b->ix;
    if (ix < text.size()) check(utf8::is_char_boundary(text, ix));
    else if (ix >= text.size() + 3) check(utf8::is_char_boundary(text, ix - text.size() - 3));
    last = b->ix;
  }

  // Taken from the original runs: if they did not add up to the text's bytes, nothing is asked of
  // the truncated ones.
  bool covers = covered(runs) == text.size();
  for (TruncationSide side : {TruncationSide::Start, TruncationSide::End, TruncationSide::Middle}) {
    for (const TruncatedLine& t : {wrapper->truncate_line(shared, px(wrap), "\u2026", runs, side),
                                   wrapper->truncate_wrapped_line(shared, clamp % 5, "\u2026", runs, side, px(wrap))}) {
      check(support::text::is_utf8(t.text.view()));
      if (covers) check(covered(t.runs_or(runs)) == t.text.size());
    }
  }
  return 0;
}
