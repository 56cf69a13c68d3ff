// A script code editor's window while the shell's highlighter reads a heavy text, drawn in a
// headless window (bench/kit/text/field_window.h). The text is set and the caret put at its end,
// on screen (Ctrl+End); then, until the highlighter has nothing left to read, the main thread's
// queue runs one item at a time (a piece of reading, a redraw) with the window's frame after each,
// and every fourth time a key is typed at the caret before the frame:
//   BM_EditorFramesWhileHighlighting/<text>: `max_frame_ms` the longest frame, `max_item_ms` the
//     longest other item, `p99_key_ms` and `max_key_ms` a key and its frame, `s_to_colour` the
//     wall time until the lines on screen were read (the highlighter's last redraw), `keys`,
//     `open_ms` the text set and the first frames drawn (the window's own work, not timed above);
//   BM_KeyInLongLines: a key typed in the middle of a 9,990-byte line of `a<b‹b…` (the editor
//     highlights lines up to 10,000 bytes), and its frame, once the screen is coloured;
//   BM_BlinkOverLongLines/<text>: the frame of a caret's blink (the editor drawn again, nothing
//     changed) over those lines once coloured, and over one plain line of 10 MB.
// A smoke run (bench/common/smoke.h) reads a twentieth of each text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/smoke.h"
#include "bench/kit/text/field_window.h"
#include "kit/base/input/base/mode.h"
#include "kit/shell/syntax/syntax_highlighter.h"
#include "kit/shell/syntax/syntax_styles.h"

namespace editor_highlight_bench {
namespace {

namespace fs = std::filesystem;
using dedo_rive::input::EditorMode;
using field_window::FieldWindow;

// The repository's C++ sources (zoda/) in name order, repeated until `bytes` or `lines`.
std::string cpp_sources(size_t lines, size_t bytes) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(MIRVO_SOURCE_DIR) / "zoda"))
    if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::string out;
  size_t n = 0;
  while (n < lines && out.size() < bytes) {
    for (const fs::path& p : files) {
      std::ifstream in(p, std::ios::binary);
      std::string line;
      while (n < lines && out.size() < bytes && std::getline(in, line)) {
        out += line + "\n";
        ++n;
      }
    }
  }
  return out;
}

std::string angle_lines(size_t count) {
  std::string line;
  while (line.size() + 7 <= 9'990) line += "a<b\u2039b";
  line.resize(9'990, 'b');
  std::string out;
  for (size_t i = 0; i < count; ++i) out += line + "\n";
  return out;
}

// A smoke run sees every benchmark run on a twentieth of its text.
size_t scaled(size_t n) { return bench_common::smoke_run() ? std::max<size_t>(n / 20, 2) : n; }

std::string text_for(int which) {
  switch (which) {
    case 0: return cpp_sources(scaled(24'000), SIZE_MAX);
    case 1: return cpp_sources(SIZE_MAX, scaled(10'000'000));
    case 2: {
      std::string out;
      for (size_t i = 0; i < scaled(100'000); ++i) out += "{\n";
      return out;
    }
    default: return angle_lines(scaled(40));
  }
}

const char* const kNames[] = {"cpp 24,000 lines", "cpp 10 MB", "100,000 nested braces", "9,990-byte lines"};

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A code editor for C++ holding `text`, with the shell's highlighter and colours.
std::unique_ptr<FieldWindow<EditorMode>> editor(const std::string& text) {
  return std::make_unique<FieldWindow<EditorMode>>("DejaVu Sans Mono", [&](auto& s, zoda::Window& window, auto& cx) {
    dedo_rive::input::CodeEditorLayout& layout = *s.layout_mode.editor_mut();
    layout.language.set_name(zoda::SharedString("cpp"));
    s.layout_mode.set_highlighter_factory(rizi_vivuz::syntax::highlighter_factory());
    s.base_editor_style.highlight_styles = std::make_shared<rizi_vivuz::syntax::SyntaxStyles>();
    s.soft_wrap = false;
    s.set_value(text, window, cx);
  });
}

// The caret at `offset` and its line on screen.
void put_caret(FieldWindow<EditorMode>& w, size_t line, size_t column) {
  w.with_field([&](auto& s, zoda::Window& window, auto& cx) {
    const size_t offset = std::min(s.text.line_to_offset(line) + column, s.text.len());
    s.set_selected_range({offset, offset}, window, cx);
    const float top = std::max(0.0f, float(line) * field_window::kLineHeight - field_window::kHeight / 2);
    s.scroll_handle.set_offset({zoda::px(0), zoda::px(-top)});
  });
}

// Whether the editor's highlighter has reading left for between frames.
bool reading(FieldWindow<EditorMode>& w) {
  bool out = false;
  w.with_field([&](auto& s, zoda::Window&, auto&) {
    dedo_rive::input::HighlighterCell::Borrow slot = s.layout_mode.editor_mut()->highlighter->borrow_mut();
    if (auto* h = dynamic_cast<rizi_vivuz::syntax::SyntaxHighlighter*>(slot->get())) out = h->reading();
  });
  return out;
}

void type_key(FieldWindow<EditorMode>& w) {
  auto handler = w.platform().take_input_handler();
  if (!handler) return;
  handler->replace_text_in_range(std::nullopt, "x");
  w.platform().set_input_handler(std::move(handler));
}

void BM_EditorFramesWhileHighlighting(benchmark::State& bs) {
  const std::string text = text_for(int(bs.range(0)));
  bs.SetLabel(kNames[bs.range(0)]);
  double max_frame = 0, max_item = 0, max_key = 0, to_colour = 0, open = 0;
  std::vector<double> keys;
  for (auto _ : bs) {
    const auto opening = std::chrono::steady_clock::now();
    std::unique_ptr<FieldWindow<EditorMode>> window = editor(text);
    open = ms_since(opening);
    FieldWindow<EditorMode>& w = *window;
    size_t lines = 0;
    w.with_field([&](auto& s, zoda::Window&, auto&) { lines = s.text.line_count(); });
    const auto start = std::chrono::steady_clock::now();
    put_caret(w, lines - 1, 0);
    for (size_t step = 0;; ++step) {
      auto t = std::chrono::steady_clock::now();
      const bool key = step % 4 == 3;
      if (key) type_key(w);
      w.platform().simulate_frame_request();
      const double frame = ms_since(t);
      if (key) keys.push_back(frame);
      else max_frame = std::max(max_frame, frame);
      if (key) max_key = std::max(max_key, frame);
      if (!reading(w)) break;
      t = std::chrono::steady_clock::now();
      if (!w.app().dispatcher().tick()) break;
      max_item = std::max(max_item, ms_since(t));
      to_colour = ms_since(start);
    }
  }
  std::ranges::sort(keys);
  bs.counters["max_frame_ms"] = max_frame;
  bs.counters["max_item_ms"] = max_item;
  bs.counters["max_key_ms"] = max_key;
  bs.counters["p99_key_ms"] = keys.empty() ? 0 : keys[std::min(keys.size() - 1, keys.size() * 99 / 100)];
  bs.counters["keys"] = double(keys.size());
  bs.counters["s_to_colour"] = to_colour / 1000;
  bs.counters["open_ms"] = open;
}
BENCHMARK(BM_EditorFramesWhileHighlighting)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KeyInLongLines(benchmark::State& bs) {
  const size_t lines = scaled(40);
  std::unique_ptr<FieldWindow<EditorMode>> window = editor(angle_lines(lines));
  FieldWindow<EditorMode>& w = *window;
  put_caret(w, lines / 2, 4'000);
  // The first frame's reading ends between frames; the second draws its colours.
  w.frame();
  w.frame();
  field_window::Samples samples;
  for (auto _ : bs) {
    samples.start();
    type_key(w);
    w.platform().simulate_frame_request();
    samples.stop();
    // What the key left to read is read before the next one, as between keys a person types.
    w.app().run_until_parked();
  }
  field_window::set_percentiles(bs, std::move(samples));
}
BENCHMARK(BM_KeyInLongLines)->Unit(benchmark::kMicrosecond)->Iterations(bench_common::rounds(50));

void BM_BlinkOverLongLines(benchmark::State& bs) {
  const bool ten_megabytes = bs.range(0) == 1;
  const std::string text = ten_megabytes ? std::string(scaled(10'000'000), 'a') : angle_lines(scaled(40));
  bs.SetLabel(ten_megabytes ? "one 10 MB line" : "9,990-byte lines");
  std::unique_ptr<FieldWindow<EditorMode>> window = editor(text);
  FieldWindow<EditorMode>& w = *window;
  put_caret(w, ten_megabytes ? 0 : scaled(40) / 2, 4'000);
  w.frame();
  w.app().run_until_parked();
  w.frame();
  field_window::Samples samples;
  for (auto _ : bs) {
    samples.start();
    w.with_field([](auto&, zoda::Window&, auto& cx) { cx.notify(); });
    w.platform().simulate_frame_request();
    samples.stop();
  }
  field_window::set_percentiles(bs, std::move(samples));
}
BENCHMARK(BM_BlinkOverLongLines)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond)->Iterations(bench_common::rounds(50));

}  // namespace
}  // namespace editor_highlight_bench
