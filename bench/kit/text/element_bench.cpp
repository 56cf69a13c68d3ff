// Text fields drawn by their element in a headless window (the Linux text system with DejaVu
// Sans and DejaVu Sans Mono; frames drawn and handed to the test platform, never presented):
//   - BM_EditToFrame*: a character typed through the window's input handler (and taken away
//     again at the next iteration), then the window's frame. The code editors have line
//     numbers, folding, indent guides and the demo's highlighter styling every visible line;
//     `p50_us` and `p99_us` are percentiles of the edit-to-frame times, `p50_cpu_us` and
//     `p99_cpu_us` of the thread's CPU time in them (apart from waits for a core);
//     BM_EditToFrameEditor10kProviders types into the 10,000-line editor with every language
//     service installed;
//   - BM_TypeWithTokens200: the same in a text area holding 200 inline token chips;
//   - BM_ScrollPageFrame: a text area scrolled down by a page (every visible line new), then
//     the frame;
//   - BM_PointerToOffset10k: a window point mapped to an offset from the last layout of a
//     10,000-line code editor; BM_DragSelectFrame10k: a drag step in it, then the frame
//     (percentiles as above);
//   - BM_IdleFocusedField: the frames a focused field nobody touches asks for in 10 s of virtual
//     time, in an active window (`frames`) and in an inactive one (`frames_inactive`).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/smoke.h"
#include "bench/kit/text/field_window.h"
#include "kit/base/init.h"
#include "kit/base/input/base/state.h"
#include "tools/zoda_demo/fields_highlighter.h"
#include "tools/zoda_demo/fields_language_services.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/input/input_handler.h"
#include "zoda/window/window.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

namespace kit_element_bench {
namespace {

using field_window::FieldWindow;
using field_window::Samples;
using field_window::set_percentiles;
using field_window::kLineHeight;
using field_window::kWidth;
using field_window::kHeight;

using dedo_rive::input::EditorMode;
using dedo_rive::input::InputBaseState;
using dedo_rive::input::InputMode;
using dedo_rive::input::TextareaMode;
using zoda::px;

// C-family source of about 40 bytes a line: functions of ten lines with a comment, a string,
// keywords and nested braces, as many as make `lines`.
std::string program(size_t lines) {
  static const char* const body[] = {
      "// Adds the step to every element.\n",
      "static int step_%(int* items, int n) {\n",
      "  int total = 0; /* running sum */\n",
      "  for (int i = 0; i < n; ++i) {\n",
      "    if (items[i] > 0) {\n",
      "      items[i] += 7; total += i;\n",
      "    }\n",
      "  }\n",
      "  return total + sizeof(\"done\");\n",
      "}\n",
  };
  std::string out;
  for (size_t i = 0; i < lines; ++i) {
    std::string line = body[i % 10];
    if (size_t at = line.find('%'); at != std::string::npos) line.replace(at, 1, std::to_string(i / 10));
    out += line;
  }
  return out;
}

// Prose of about 40 bytes a line.
std::string prose(size_t lines) {
  static const char* const words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dogs "};
  std::string out;
  for (size_t i = 0; i < lines; ++i) {
    size_t bytes = 0;
    for (size_t w = i; bytes < 36; ++w) {
      out += words[w % 8];
      bytes += std::char_traits<char>::length(words[w % 8]);
    }
    out += "line " + std::to_string(i) + "\n";
  }
  return out;
}

// Types and takes away a character at the caret, each followed by the frame.
template <class M>
void edit_to_frame(benchmark::State& bs, FieldWindow<M>& w, size_t caret_utf16) {
  Samples samples;
  bool typed = false;
  for (auto _ : bs) {
    samples.start();
    if (typed)
      w.type(zoda::Utf16Range{caret_utf16, caret_utf16 + 1}, "");
    else
      w.type(zoda::Utf16Range{caret_utf16, caret_utf16}, "x");
    w.frame();
    samples.stop();
    typed = !typed;
  }
  set_percentiles(bs, std::move(samples));
}

// A code editor holding `lines` of the program with the caret in the middle of the middle line;
// with `services`, the demo's language services installed.
void editor_edit_to_frame(benchmark::State& bs, size_t lines, bool services = false) {
  const std::string text = program(lines);
  FieldWindow<EditorMode> w("DejaVu Sans Mono", [&](auto& s, zoda::Window& window, auto& cx) {
    dedo_rive::input::CodeEditorLayout& layout = *s.layout_mode.editor_mut();
    layout.language.set_name(zoda::SharedString(zoda_demo::fields::kLanguage));
    layout.line_number = layout.folding = layout.indent_guides = true;
    s.layout_mode.set_highlighter_factory(zoda_demo::fields::demo_highlighter_factory());
    s.base_editor_style.highlight_styles = zoda_demo::fields::demo_highlight_styles();
    s.soft_wrap = false;
    s.set_value(text, window, cx);
    if (services) zoda_demo::fields::install_language_services(s, [](const std::string&) {});
  });
  size_t caret = 0;
  w.with_field([&](auto& s, zoda::Window& window, auto& cx) {
    const size_t line = lines / 2 + 3;  // inside a loop body
    const size_t offset = s.text.line_to_offset(line) + 6;
    s.set_selected_range({offset, offset}, window, cx);
    caret = s.text.offset_to_utf16(offset);
  });
  w.frame();
  w.frame();
  edit_to_frame(bs, w, caret);
}

void BM_EditToFrameEditor10k(benchmark::State& bs) { editor_edit_to_frame(bs, 10'000); }
BENCHMARK(BM_EditToFrameEditor10k)->Unit(benchmark::kMicrosecond)->Iterations(bench_common::rounds(1000));

// The same with every language service installed: each keystroke cancels and restarts the
// requests, which wait for a pause the benchmark never makes, so no service is reached.
void BM_EditToFrameEditor10kProviders(benchmark::State& bs) { editor_edit_to_frame(bs, 10'000, true); }
BENCHMARK(BM_EditToFrameEditor10kProviders)->Unit(benchmark::kMicrosecond)->Iterations(bench_common::rounds(1000));

void BM_EditToFrameEditor100(benchmark::State& bs) { editor_edit_to_frame(bs, 100); }
BENCHMARK(BM_EditToFrameEditor100)->Unit(benchmark::kMicrosecond)->Iterations(bench_common::rounds(1000));

void BM_EditToFrameTextarea10k(benchmark::State& bs) {
  const std::string text = prose(10'000);
  FieldWindow<TextareaMode> w("DejaVu Sans", [&](auto& s, zoda::Window& window, auto& cx) {
    s.set_rows(4, cx);
    s.set_value(text, window, cx);
  });
  size_t caret = 0;
  w.with_field([&](auto& s, zoda::Window& window, auto& cx) {
    const size_t offset = s.text.line_to_offset(5'000) + 10;
    s.set_selected_range({offset, offset}, window, cx);
    caret = s.text.offset_to_utf16(offset);
  });
  w.frame();
  w.frame();
  edit_to_frame(bs, w, caret);
}
BENCHMARK(BM_EditToFrameTextarea10k)->Unit(benchmark::kMicrosecond)->Iterations(bench_common::rounds(1000));

void BM_EditToFrameInput(benchmark::State& bs) {
  FieldWindow<InputMode> w("DejaVu Sans", [&](auto& s, zoda::Window& window, auto& cx) {
    s.set_value("someone@example.com, with a note after it", window, cx);
  });
  edit_to_frame(bs, w, 12);
}
BENCHMARK(BM_EditToFrameInput)->Unit(benchmark::kMicrosecond)->Iterations(bench_common::rounds(1000));

// A page down per iteration, back to the top past the end.
void BM_ScrollPageFrame(benchmark::State& bs) {
  const size_t lines = size_t(bs.range(0));
  const std::string text = prose(lines);
  FieldWindow<TextareaMode> w("DejaVu Sans", [&](auto& s, zoda::Window& window, auto& cx) {
    s.set_rows(4, cx);
    s.set_value(text, window, cx);
  });
  const float page = kHeight;
  const float bottom = float(lines) * kLineHeight - kHeight;
  float y = 0;
  Samples samples;
  for (auto _ : bs) {
    samples.start();
    y = y + page > bottom ? 0 : y + page;
    w.with_field([&](auto& s, zoda::Window&, auto& cx) {
      s.scroll_handle.set_offset({px(0), px(-y)});
      cx.notify();
    });
    w.frame();
    samples.stop();
  }
  set_percentiles(bs, std::move(samples));
}
BENCHMARK(BM_ScrollPageFrame)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond)->Iterations(bench_common::rounds(500));

// A code editor of `lines` lines of the program, scrolled to its middle, drawn.
std::unique_ptr<FieldWindow<EditorMode>> middle_of_editor(size_t lines) {
  const std::string text = program(lines);
  auto w = std::make_unique<FieldWindow<EditorMode>>("DejaVu Sans Mono", [&](auto& s, zoda::Window& window, auto& cx) {
    dedo_rive::input::CodeEditorLayout& layout = *s.layout_mode.editor_mut();
    layout.language.set_name(zoda::SharedString(zoda_demo::fields::kLanguage));
    s.layout_mode.set_highlighter_factory(zoda_demo::fields::demo_highlighter_factory());
    s.base_editor_style.highlight_styles = zoda_demo::fields::demo_highlight_styles();
    s.soft_wrap = false;
    s.set_value(text, window, cx);
  });
  w->with_field([&](auto& s, zoda::Window&, auto& cx) {
    s.scroll_handle.set_offset({px(0), px(-float(lines / 2) * kLineHeight)});
    cx.notify();
  });
  w->frame();
  w->frame();
  return w;
}

// A window point mapped to an offset in a 10,000-line editor, from its last layout: the points
// walk over the visible rows and columns.
void BM_PointerToOffset10k(benchmark::State& bs) {
  std::unique_ptr<FieldWindow<EditorMode>> w = middle_of_editor(10'000);
  size_t i = 0, lowest = SIZE_MAX, highest = 0;
  for (auto _ : bs) {
    const zoda::Point<zoda::Pixels> at{px(40.0f + float(i * 37 % 400)), px(5.0f + float(i * 7 % 29) * kLineHeight)};
    const size_t offset = w->read_field([&](const auto& s) { return s.resolve_mouse_position(at).offset; });
    benchmark::DoNotOptimize(offset);
    lowest = std::min(lowest, offset);
    highest = std::max(highest, offset);
    ++i;
  }
  // The offsets the points met, to show they lie in the middle of the text.
  bs.counters["lowest"] = double(lowest);
  bs.counters["highest"] = double(highest);
}
BENCHMARK(BM_PointerToOffset10k)->Unit(benchmark::kMicrosecond);

// A drag step with the button held in a 10,000-line editor (the selection extended to the
// pointer, alternately one and ten rows below the press), then the frame.
void BM_DragSelectFrame10k(benchmark::State& bs) {
  std::unique_ptr<FieldWindow<EditorMode>> w = middle_of_editor(10'000);
  const zoda::Point<zoda::Pixels> start{px(120), px(5 * kLineHeight + 5)};
  (void)w->platform().simulate_input(zoda::MouseDownEvent{zoda::MouseButton::Left, start, {}, 1, false});
  w->app().run_until_parked();
  Samples samples;
  bool far = false;
  for (auto _ : bs) {
    samples.start();
    const float rows = far ? 10.0f : 1.0f;
    const zoda::Point<zoda::Pixels> at{px(far ? 300.0f : 60.0f), px(start.y.value + rows * kLineHeight)};
    (void)w->platform().simulate_input(zoda::MouseMoveEvent{at, zoda::MouseButton::Left, {}});
    w->app().run_until_parked();
    w->frame();
    samples.stop();
    far = !far;
  }
  set_percentiles(bs, std::move(samples));
  bs.counters["selected"] = double(w->read_field([](const auto& s) { return s.selections.active().range().size(); }));
}
BENCHMARK(BM_DragSelectFrame10k)->Unit(benchmark::kMicrosecond)->Iterations(bench_common::rounds(1000));

// Frames drawn while `seconds` of virtual time pass in 16 ms steps, a frame drawn whenever the
// window wants one.
template <class M>
size_t frames_in(FieldWindow<M>& w, int seconds) {
  size_t frames = 0;
  for (int step = 0; step < seconds * 1000 / 16; ++step) {
    w.app().advance_clock(zoda::Duration::milliseconds(16));
    w.app().run_until_parked();
    if (!w.in_window([](zoda::Window& window) { return window.needs_frame(); })) continue;
    w.frame();
    ++frames;
  }
  return frames;
}

void BM_IdleFocusedField(benchmark::State& bs) {
  size_t active = 0, inactive = 0;
  for (auto _ : bs) {
    FieldWindow<InputMode> w("DejaVu Sans", [&](auto& s, zoda::Window& window, auto& cx) {
      s.set_value("nobody types here", window, cx);
    });
    frames_in(w, 1);  // the focus settles
    active = frames_in(w, 10);
    w.platform().simulate_activation(false);
    frames_in(w, 1);  // the deactivation's own frame
    inactive = frames_in(w, 10);
  }
  bs.counters["frames"] = double(active);
  bs.counters["frames_inactive"] = double(inactive);
}
BENCHMARK(BM_IdleFocusedField)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(1));

// A text area holding 200 inline token chips (five on each of 40 lines), a character typed in
// its middle line and taken away again, each followed by the frame.
void BM_TypeWithTokens200(benchmark::State& bs) {
  dedo_rive::input::InputContent content;
  for (size_t line = 0; line < 40; ++line) {
    for (size_t k = 0; k < 5; ++k) {
      const std::string name = "@user" + std::to_string(line * 5 + k);
      const size_t start = content.text.size();
      content.text += name;
      content.tokens.push_back({dedo_rive::input::InlineToken::make(name, name).with_label("User " + name.substr(5)),
                                start, content.text.size()});
      content.text += k + 1 < 5 ? " and " : "";
    }
    if (line + 1 < 40) content.text += "\n";
  }
  FieldWindow<TextareaMode> w("DejaVu Sans", [&](auto& s, zoda::Window& window, auto& cx) {
    s.set_rows(10, cx);
    s.set_value(content, window, cx);
  });
  size_t caret = 0;
  w.with_field([&](auto& s, zoda::Window& window, auto& cx) {
    // Just after the space that follows the line's first chip.
    const size_t offset = s.text.line_to_offset(20) + std::string("@user100 ").size();
    s.set_selected_range({offset, offset}, window, cx);
    caret = s.text.offset_to_utf16(offset);
  });
  w.frame();
  w.frame();
  edit_to_frame(bs, w, caret);
}
BENCHMARK(BM_TypeWithTokens200)->Unit(benchmark::kMicrosecond)->Iterations(bench_common::rounds(1000));

}  // namespace
}  // namespace kit_element_bench
