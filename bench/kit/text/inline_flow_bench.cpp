// Laying out one 2 KB paragraph (prose with inline code, links and an image) at three widths in
// the Linux text system (DejaVu Sans at 16 px), as the inline flow does when its content changes,
// against the framework's own styled text wrapping the same text at the same widths. Every
// iteration changes the text, so neither side finds its lines already shaped.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kit/base/text/inline_flow_layout.h"
#include "kit/base/text/text_runs.h"
#include "zoda/element/any_element.h"
#include "zoda/elements/text.h"
#include "zoda/text_system/text_system.h"
#include "zoda/window/frame/element_arena.h"
#include "zoda/window/window.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace inline_flow_bench {

using dedo_rive::text::MeasureItem;
using dedo_rive::text::inline_text::HighlightRange;
using dedo_rive::text::inline_text::InlineHighlight;
using zoda::App;
using zoda::Pixels;
using zoda::px;
using zoda::Window;

constexpr float kWidths[3] = {320, 480, 720};

struct Root : zoda_test::DrawsNothing<Root> {};

struct Paragraph {
  std::string text;
  std::vector<HighlightRange> highlights;  // inline code and links, ordered
  size_t image_at = 0;                      // the text is split around the image here
};

// About 2 KB of words, every eighth one inline code, every eleventh a link.
Paragraph make_paragraph() {
  Paragraph p;
  std::mt19937 rng(7);
  InlineHighlight code;
  code.size = 0.875f;
  code.font_family = zoda::SharedString("DejaVu Sans Mono");
  code.style.background_color = zoda::Hsla{0, 0, 0.9f, 1};
  InlineHighlight link;
  link.style.color = zoda::Hsla{0.6f, 0.8f, 0.5f, 1};
  link.style.underline = zoda::UnderlineStyle{px(1), std::nullopt, false};
  for (size_t word = 0; p.text.size() < 2048; ++word) {
    size_t start = p.text.size();
    for (int n = 1 + int(rng() % 9); n-- > 0;) p.text.push_back(char('a' + rng() % 26));
    if (word % 8 == 7) p.highlights.push_back({{start, p.text.size()}, code});
    else if (word % 11 == 10) p.highlights.push_back({{start, p.text.size()}, link});
    p.text.push_back(' ');
    if (word == 120) p.image_at = p.text.size();
  }
  return p;
}

struct Setup {
  std::unique_ptr<zoda_test::app::TestApp> app;
  zoda::AnyWindowHandle window;
  Paragraph paragraph = make_paragraph();
  zoda::TextStyle style;

  Setup() {
    app = std::make_unique<zoda_test::app::TestApp>(std::make_shared<zoda_linux::text::LinuxTextSystem>(
        std::vector<std::string>{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"}));
    window = app->open_window<Root>(
        [](Window&, App& app) { return app.new_entity<Root>([](zoda::Context<Root>&) { return Root{}; }); });
    style.font_family = zoda::SharedString("DejaVu Sans");
    style.font_size = px(16);
  }

  // `f(Window&, App&)` as one frame's work, the window's line cache moving on after it.
  template <class F>
  void frame(F&& f) {
    app->update([&](App& app) {
      (void)app.update_window(window, [&](zoda::AnyView, Window& w, App& a) {
        zoda::window::ElementArenaScope scope = zoda::window::ElementArenaScope::enter(a);
        f(w, a);
        std::move(scope).exit(a).clear(a);
        w.text_system().line_layout_cache().finish_frame();
      });
    });
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

// The paragraph's text with its first eight bytes replaced by the iteration number, so that no
// line of it was shaped before.
std::string fresh_text(const std::string& text, uint64_t iteration) {
  std::string out = text;
  std::string stamp = std::to_string(iteration);
  stamp.resize(8, 'x');
  out.replace(0, 8, stamp);
  return out;
}

std::vector<HighlightRange> cut(const std::vector<HighlightRange>& highlights, size_t start, size_t end) {
  return dedo_rive::text::inline_flow::slice_ranges(highlights, start, end);
}

void BM_inline_flow_layout(benchmark::State& state) {
  Setup& s = setup();
  const Paragraph& p = s.paragraph;
  std::vector<std::optional<zoda::Size<Pixels>>> image_sizes{std::nullopt, zoda::Size<Pixels>{px(24), px(24)},
                                                             std::nullopt};
  std::vector<std::optional<dedo_rive::text::MeasuredInlineObject>> objects(3);
  uint64_t iteration = 0;
  size_t rows = 0;
  for (auto _ : state) {
    std::string text = fresh_text(p.text, ++iteration);
    std::vector<MeasureItem> items{
        {MeasureItem::Text{{}, cut(p.highlights, 0, p.image_at), zoda::SharedString(text.substr(0, p.image_at))}},
        {MeasureItem::Image{zoda::element::img::ImageSource("bench.png"), {}, {}}},
        {MeasureItem::Text{{}, cut(p.highlights, p.image_at, text.size()), zoda::SharedString(text.substr(p.image_at))}},
    };
    s.frame([&](Window& w, App&) {
      for (float width : kWidths) {
        dedo_rive::text::InlineFlowLayout layout =
            dedo_rive::text::layout_measured_flow(items, image_sizes, objects, s.style, px(width), w);
        rows += layout.fragments.size();
        benchmark::DoNotOptimize(layout);
      }
    });
  }
  state.counters["pieces"] = double(rows) / double(iteration) / 3.0;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.text.size()) * 3);
}
BENCHMARK(BM_inline_flow_layout)->Name("inline_flow_layout")->Unit(benchmark::kMicrosecond);

void BM_inline_flow_peer(benchmark::State& state) {
  Setup& s = setup();
  const Paragraph& p = s.paragraph;
  uint64_t iteration = 0;
  for (auto _ : state) {
    std::string text = fresh_text(p.text, ++iteration);
    std::vector<zoda::style::TextRun> runs = dedo_rive::text::inline_text::text_runs(text.size(), s.style, p.highlights);
    s.frame([&](Window& w, App& app) {
      zoda::style::TextStyleRefinement r;
      r.font_family = s.style.font_family;
      r.font_size = s.style.font_size;
      w.with_text_style(&r, [&](Window& styled) {
        for (float width : kWidths) {
          zoda::AnyElement element =
              zoda::element::into_any(zoda::StyledText(zoda::SharedString(text)).with_runs(runs));
          using Space = zoda::layout_engine::AvailableSpace;
          benchmark::DoNotOptimize(element.layout_as_root({Space::definite(px(width)), Space::max_content()}, styled, app));
        }
      });
    });
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.text.size()) * 3);
}
BENCHMARK(BM_inline_flow_peer)->Name("inline_flow_peer")->Unit(benchmark::kMicrosecond);

}  // namespace inline_flow_bench
