// Styles and text: refining, the styling vocabulary and its reflection table, font ids, the
// line layout cache, shaping cached text and wrapping, over the headless text system.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "zoda/style/style.h"
#include "zoda/style/styled.h"
#include "zoda/style/styled_reflection.h"
#include "zoda/text_system/text_system.h"
#include "zoda_test/text_system.h"

namespace {

using namespace zoda;
using namespace zoda::style;
using zoda::text_system::LineLayoutCache;
using zoda::text_system::WrapFragment;

// The least that the styling methods need: style() hands them the refinement to write into, and
// the benchmark reads the result from base.
struct Refined : Styled<Refined> {
  StyleRefinement base;
  StyleRefinement& style() { return base; }
};

std::shared_ptr<TextSystem> text_system() {
  return TextSystem::create(std::make_shared<zoda_test::text_system::TestTextSystem>());
}

// Prose of the given size in lines of about 80 bytes.
std::string prose(size_t bytes, bool newlines) {
  static const char* words[] = {"the", "quick", "terminal", "renders", "every", "frame", "of", "text,", "while",
                                "agents", "wait", "for", "input", "and", "panes", "split."};
  std::string text;
  size_t line = 0;
  // The size is checked only between whole words, so the text can pass the requested size by a few
  // bytes. Callers that need an exact length cut it themselves.
  for (size_t i = 0; text.size() < bytes; ++i) {
    // 7 and 16 share no factor, so the index visits all 16 words before repeating: 0, 7, 14, 5, 12
    // and so on. The text is the same on each run.
    std::string word = words[(i * 7) % 16];
    // The 1 is the separating space. At 76 bytes a three-letter word still fits, making exactly
    // 80; a four-letter one starts a new line.
    if (newlines && line + word.size() + 1 > 80) {
      text += '\n';
      line = 0;
    } else if (!text.empty()) {
      text += ' ';
      ++line;
    }
    text += word;
    line += word.size();
  }
  return text;
}

void BM_StyleRefine(benchmark::State& state) {
  StyleRefinement r;
  r.display = Display::Flex;
  r.flex_direction = FlexDirection::Column;
  r.size.width = Length(px(200));
  r.size.height = Length::fraction(1);
  r.padding.left = r.padding.right = DefiniteLength(rems(0.5f));
  r.gap.height = DefiniteLength(rems(0.25f));
  r.align_items = AlignItems::Center;
  r.border_color = hsla(0.5f, 0.5f, 0.5f, 1);
  r.corner_radii.top_left = AbsoluteLength(rems(0.375f));
  r.text.color = hsla(0, 0, 0.1f, 1);
  r.mouse_cursor = CursorStyle::Pointer;
  for (auto _ : state) {
    // A fresh Style each time, so the refinement is applied to defaults and not to its own earlier
    // result. Constructing it is part of the measured time.
    Style s;
    s.refine(r);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_StyleRefine);

void BM_StyledChain(benchmark::State& state) {
  // Lives outside the loop, so after the first pass the setters overwrite values that are already
  // set.
  Refined element;
  for (auto _ : state) {
    element.flex().flex_col().gap_2().px_2().py_1().rounded_md().w_full().h_8().items_center().cursor_pointer();
    benchmark::DoNotOptimize(element.base);
  }
}
BENCHMARK(BM_StyledChain);

void BM_ReflectionApplyByName(benchmark::State& state) {
  std::vector<FunctionReflection> methods = styled_reflection::methods();
  std::unordered_map<std::string_view, const FunctionReflection*> by_name;
  // The map points into the vector, which must therefore outlive it and not be resized.
  for (const FunctionReflection& m : methods) by_name.emplace(m.name, &m);
  Box value = Box::make<StyleRefinement>();
  const std::string_view names[] = {"flex", "gap_2", "rounded_md", "px_4"};
  size_t i = 0;
  for (auto _ : state) {
    // The box is moved in and the returned one takes its place, so a single value passes through
    // all the calls. The mask 3 cycles through the names only because there are four of them. The
    // hash lookup is timed too.
    value = by_name.at(names[i++ & 3])->invoke(std::move(value));
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ReflectionApplyByName);

void BM_FontIdHit(benchmark::State& state) {
  auto ts = text_system();
  Font font = zoda::font(".VavMono");
  (void)ts->font_id(font);
  for (auto _ : state) benchmark::DoNotOptimize(ts->font_id(font));
}
BENCHMARK(BM_FontIdHit);

void BM_LineLayoutCacheHit(benchmark::State& state) {
  auto ts = text_system();
  LineLayoutCache cache(ts->platform(), ts->font_generation());
  // Cut to exactly 80 bytes because prose can overshoot. The words are ASCII, so the cut cannot
  // split a character.
  std::string line = prose(80, false).substr(0, 80);
  FontRun run{line.size(), ts->resolve_font(zoda::font(".VavMono"))};
  (void)cache.layout_line(line, px(14), std::span(&run, 1));
  for (auto _ : state) benchmark::DoNotOptimize(cache.layout_line(line, px(14), std::span(&run, 1)));
}
BENCHMARK(BM_LineLayoutCacheHit);

void BM_ShapeTextCached(benchmark::State& state) {
  auto ts = text_system();
  WindowTextSystem window(ts);
  // The newlines give many short lines, which are then wrapped at 400 px as well. The same call
  // runs once before the loop, so the timed ones repeat known text.
  SharedString text(prose(10 * 1024, true));
  TextRun run;
  run.len = text.size();
  run.font = zoda::font(".VavSans");
  run.color = hsla(0, 0, 0, 1);
  (void)window.shape_text(text, px(14), std::span(&run, 1), px(400), std::nullopt);
  for (auto _ : state) benchmark::DoNotOptimize(window.shape_text(text, px(14), std::span(&run, 1), px(400), std::nullopt));
  // Uses the real text size, which can be slightly above 10 KiB.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ShapeTextCached)->Unit(benchmark::kMicrosecond);

void BM_WrapBoundaries(benchmark::State& state) {
  auto ts = text_system();
  LineWrapperHandle wrapper = ts->line_wrapper(zoda::font(".VavSans"), px(14));
  // Without newlines this is one long line, so the breaks have to come from the wrapper.
  std::string text = prose(64 * 1024, false);
  WrapFragment fragment = WrapFragment::text_of(text);
  size_t rows = 0;
  // An untimed pass over the same text, drained to the end like the timed ones. The count it
  // leaves in rows is only a sink for the results.
  for (auto warm = wrapper->wrap_boundaries(std::span(&fragment, 1), px(400)); warm.next();) ++rows;
  for (auto _ : state) {
    // Boundaries are handed out one by one and a drained sequence is spent, so each iteration asks
    // for a new one.
    auto boundaries = wrapper->wrap_boundaries(std::span(&fragment, 1), px(400));
    while (auto b = boundaries.next()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_WrapBoundaries);

}  // namespace
