// The text fields' keyboard commands on large inputs: pasting 10 MB into a text area (unwrapped,
// and laid out 800 px wide with lines that soft-wrap, the platform's shaping counted), undoing
// that paste, copying a 10 MB selection, moving a thousand carets down in a laid-out field, and
// one keystroke through the key map and the field's listener into its command in a 10,000-line
// code editor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/smoke.h"
#include "bench/kit/text/counting_text_system.h"
#include "kit/base/input/base/action_routing.h"
#include "kit/base/input/base/actions.h"
#include "kit/base/input/base/commands.h"
#include "kit/base/input/base/key_map.h"
#include "kit/base/input/base/state.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/any_element.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/keystroke.h"
#include "zoda_linux/text/text_system.h"
#include "zoda_test/app.h"
#include "zoda_test/text_system.h"

namespace kit_keys_bench {
namespace {

using dedo_rive::input::Commands;
using dedo_rive::input::EditorMode;
using dedo_rive::input::InputBaseState;
using dedo_rive::input::Selection;
using dedo_rive::input::TextareaMode;
using zoda::platform::ClipboardItem;
namespace s = dedo_rive::input::state;

// The window's root view. Unsized, it stands in for the field (the key context, the focus and the
// field's listeners) and nothing is laid out; sized, it is a box of that width holding the field's
// own view, which lays the field out and wraps its text at the box's width.
template <class M>
struct KeysScene {
  // Empty until the KeysBench constructor has made the state, which itself needs the window this
  // scene is the root of.
  std::optional<zoda::Entity<InputBaseState<M>>> field;
  std::optional<float> width;
  zoda::AnyElement render(zoda::Window&, zoda::Context<KeysScene>& cx) {
    // Both must be set. A frame drawn before the field is stored falls through to the plain root,
    // even when a width was given.
    if (field && width) {
      zoda::Div box = zoda::div();
      box.style().size.width = zoda::Length(zoda::Pixels(*width));
      box.style().size.height = zoda::Length(zoda::Pixels(600));
      std::move(box).flex().flex_col().child(*field);
      return zoda::element::into_any_element(std::move(box));
    }
    auto root = zoda::div().id(zoda::ElementId("input-state")).size_full();
    if (field) {
      const InputBaseState<M>& state = field->read(cx.app());
      // The same focus handle that the constructor focuses, so the key context and the listeners
      // sit on the focused element.
      root = std::move(root).key_context("Input").track_focus(state.focus_handle);
      (void)dedo_rive::input::install_action_listeners(root.interactivity(), *field, state);
    }
    return zoda::element::into_any_element(std::move(root));
  }
};

// A test app with one window whose root is the scene, plus the field's state. Construction goes in
// a fixed order: window with an empty scene, resize if sized, state built inside the window, state
// stored in the scene and focused, then a first draw. The benchmarks reach the field through
// `with`, and call `draw` themselves where a new frame is needed.
template <class M>
struct KeysBench {
  using State = InputBaseState<M>;
  using Scene = KeysScene<M>;
  // Declared first, so destroyed last: the window and state handles below are released while the
  // app still exists.
  std::unique_ptr<zoda_test::TestApp> t;
  std::optional<zoda::WindowHandle<Scene>> window;
  std::optional<zoda::Entity<State>> state;

  // `width`: the field is laid out in a box that wide.
  explicit KeysBench(std::shared_ptr<zoda::platform::PlatformTextSystem> fonts =
                         std::make_shared<zoda_test::text_system::TestTextSystem>(),
                     std::optional<float> width = std::nullopt)
      : t(std::make_unique<zoda_test::TestApp>(std::move(fonts))) {
    t->update([](zoda::App& app) { dedo_rive::input::state::init(app); });
    window = t->open_window<Scene>([&](zoda::Window&, zoda::App& app) {
      return app.new_entity<Scene>([&](zoda::Context<Scene>&) { return Scene{std::nullopt, width}; });
    });
    // Keeps the window larger than the scene's box: for a width of 800 it is 1000 by 800 around a
    // box of 800 by 600.
    if (width) t->platform_window(*window).simulate_resize({zoda::Pixels(*width + 200), zoda::Pixels(800)}, 1.0f);
    in_window([&](zoda::Window& w, zoda::App& app) {
      state = app.new_entity<State>([&](typename State::Context& cx) { return State(w, cx); });
    });
    t->update([&](zoda::App& app) {
      window->update(app, [&](Scene& scene, zoda::Window& w, zoda::Context<Scene>& cx) {
        // The scene shares the entity the benchmarks edit, so commands run through `with` act on
        // the field being drawn.
        scene.field = state;
        w.focus(state->read(app).focus_handle);
        cx.notify();
      });
    });
    draw();
  }
  template <class F>
  void in_window(F&& f) {
    t->update([&](zoda::App& app) {
      (void)app.update_window(*window, [&](zoda::AnyView, zoda::Window& w, zoda::App& inner) { f(w, inner); });
    });
  }
  // Nests the state's update inside the window's, because commands need the state, its window and
  // its context together.
  template <class F>
  void with(F&& f) {
    in_window([&](zoda::Window& w, zoda::App& app) {
      state->update(app, [&](State& st, typename State::Context& cx) { f(st, w, cx); });
    });
  }
  void draw() {
    in_window([](zoda::Window& w, zoda::App& app) { w.draw(app).clear(app); });
  }
  // Replaces the clipboard's content. The paste benchmarks call it once, before their loop, and
  // every round pastes that same text.
  void put(std::string text) {
    t->update([&](zoda::App& app) { app.write_to_clipboard(ClipboardItem::new_string(std::move(text))); });
  }
};

// Appends whole 74-byte lines until `bytes` is reached, so the result can run over by up to 73.
// For 10,485,760 bytes it gives 141,700 lines, 10,485,800 bytes.
std::string prose(size_t bytes) {
  const std::string line = "The quick brown fox jumps over the lazy dog, and then it naps in the sun.\n";
  std::string out;
  out.reserve(bytes + line.size());
  while (out.size() < bytes) out += line;
  return out;
}

// Lines of about 300 bytes, which wrap at 800 px, each of words drawn in its own order, so no
// line is shaped from another's cached runs.
std::string paragraphs(size_t bytes) {
  static constexpr std::string_view kWords[] = {"quick", "brown", "fox",   "jumps", "over", "the",  "lazy",
                                                "dog",   "and",   "then",  "it",    "naps", "in",   "sun",
                                                "while", "a",     "small", "bird",  "sings", "high", "above"};
  std::string out;
  // The slack covers the last line: it starts below `bytes` and adds at most 305, so the string
  // does not reallocate while it grows.
  out.reserve(bytes + 400);
  // A fixed seed, so every run pastes the same text and its counters can be compared.
  uint64_t seed = 0x9e3779b97f4a7c15u;
  while (out.size() < bytes) {
    const size_t line_start = out.size();
    while (out.size() - line_start < 300) {
      // Unsigned arithmetic wraps modulo 2^64, which this generator relies on. The word is picked
      // from the high bits, as the low bits of such a sequence repeat after short periods.
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      out += kWords[(seed >> 33) % std::size(kWords)];
      out += ' ';
    }
    // Turns the space after the last word into the line end, so a line is 300 to 305 bytes with
    // its newline.
    out.back() = '\n';
  }
  return out;
}

// Binary megabytes: 10,485,760 bytes.
constexpr size_t k10MB = size_t{10} << 20;

// Times the paste command alone: emptying the field is paused out, and no frame is drawn in the
// loop.
void BM_PasteText10MB(benchmark::State& bs) {
  KeysBench<TextareaMode> b;
  b.with([](auto& st, zoda::Window&, auto& cx) { st.set_soft_wrap(false, cx); });
  b.put(prose(k10MB));
  for (auto _ : bs) {
    bs.PauseTiming();
    b.with([](auto& st, zoda::Window& w, auto& cx) { st.set_value("", w, cx); });
    bs.ResumeTiming();
    b.with([](auto& st, zoda::Window& w, auto& cx) { Commands<TextareaMode>::run(st, s::Paste{}, w, cx); });
  }
  // The generated text is never shorter than k10MB, so a smaller field means the paste did not
  // arrive whole.
  b.with([&](auto& st, zoda::Window&, auto&) {
    if (st.text.len() < k10MB) bs.SkipWithError("nothing pasted");
  });
  bs.SetBytesProcessed(static_cast<int64_t>(bs.iterations() * k10MB));
}
// The explicit count stops the library from choosing its own number of rounds to fill its minimum
// time.
BENCHMARK(BM_PasteText10MB)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(5));

void BM_PasteText10MBWrapped(benchmark::State& bs) {
  // Kept as a shared pointer here because the app takes one too, and the loop reads the call
  // counter while the app is using the fonts.
  auto fonts = std::make_shared<kit_text_bench::CountingTextSystem>(std::make_unique<zoda_linux::text::LinuxTextSystem>(
      std::vector<std::string>{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}));
  KeysBench<TextareaMode> b(fonts, 800.0f);
  b.with([](auto& st, zoda::Window&, auto& cx) { st.set_soft_wrap(true, cx); });
  b.draw();
  b.put(paragraphs(k10MB));
  size_t calls = 0, counted = 0, wrapped = 0;
  for (auto _ : bs) {
    bs.PauseTiming();
    b.with([](auto& st, zoda::Window& w, auto& cx) { st.set_value("", w, cx); });
    // Shows the emptied field before the counter is read, so the shaping for this frame is neither
    // timed nor counted.
    b.draw();
    const size_t before = fonts->calls;
    bs.ResumeTiming();
    // Timed until the frame that shows the pasted text, wrapped.
    b.with([](auto& st, zoda::Window& w, auto& cx) { Commands<TextareaMode>::run(st, s::Paste{}, w, cx); });
    b.draw();
    bs.PauseTiming();
    // Only the calls made between the paste and the end of its frame are added.
    calls += fonts->calls - before;
    b.with([&](auto& st, zoda::Window&, auto&) {
      const size_t rows = st.display_map ? st.display_map->wrap_row_count() : 0;
      // The base for the shaping ratio is text lines plus display rows. With 3 lines shown in 8
      // rows this adds 11, and the line below adds 5 wrapped rows.
      counted += st.text.line_count() + rows;
      // The min keeps the unsigned subtraction from wrapping below zero when there is no display
      // map and `rows` is 0.
      wrapped += rows - std::min(rows, st.text.line_count());
    });
    // The timer has to be running when the next round begins, since that round starts by pausing
    // it.
    bs.ResumeTiming();
  }
  b.with([&](auto& st, zoda::Window&, auto&) {
    if (st.text.len() < k10MB) bs.SkipWithError("nothing pasted");
    if (!st.last_layout || !st.last_layout->wrap_width) bs.SkipWithError("the field was not laid out wrapped");
    if (wrapped == 0) bs.SkipWithError("no line wrapped");
  });
  // Shaping calls per line or row: 22 calls against a count of 11 would give 2.0. The row counter
  // below is instead averaged over the iterations.
  bs.counters["shape_ratio"] = counted ? double(calls) / double(counted) : 0.0;
  bs.counters["wrapped_rows"] = benchmark::Counter(double(wrapped), benchmark::Counter::kAvgIterations);
  bs.SetBytesProcessed(static_cast<int64_t>(bs.iterations() * k10MB));
}
BENCHMARK(BM_PasteText10MBWrapped)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(3));

void BM_UndoPaste10MB(benchmark::State& bs) {
  KeysBench<TextareaMode> b;
  b.with([](auto& st, zoda::Window&, auto& cx) { st.set_soft_wrap(false, cx); });
  b.put(prose(k10MB));
  for (auto _ : bs) {
    bs.PauseTiming();
    // Undo consumes the paste, so each round makes a new one untimed, starting from an empty
    // field.
    b.with([](auto& st, zoda::Window& w, auto& cx) {
      st.set_value("", w, cx);
      Commands<TextareaMode>::run(st, s::Paste{}, w, cx);
    });
    bs.ResumeTiming();
    b.with([](auto& st, zoda::Window& w, auto& cx) { Commands<TextareaMode>::run(st, s::Undo{}, w, cx); });
  }
  b.with([&](auto& st, zoda::Window&, auto&) {
    if (!st.text.empty()) bs.SkipWithError("the paste was not undone");
  });
}
BENCHMARK(BM_UndoPaste10MB)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(5));

// The text and the selection are set up once and serve every round, so nothing has to be paused
// inside the loop.
void BM_CopySelectAll10MB(benchmark::State& bs) {
  KeysBench<TextareaMode> b;
  b.with([](auto& st, zoda::Window& w, auto& cx) {
    st.set_soft_wrap(false, cx);
    st.set_value(prose(k10MB), w, cx);
    st.select_all(w, cx);
  });
  for (auto _ : bs) {
    b.with([](auto& st, zoda::Window& w, auto& cx) { Commands<TextareaMode>::run(st, s::Copy{}, w, cx); });
  }
  bs.SetBytesProcessed(static_cast<int64_t>(bs.iterations() * k10MB));
}
BENCHMARK(BM_CopySelectAll10MB)->Unit(benchmark::kMillisecond)->Iterations(bench_common::rounds(10));

void BM_MoveDown1000Carets(benchmark::State& bs) {
  // Passing a width makes the scene render the field's own view, which gives the field the layout
  // checked for at the end.
  KeysBench<TextareaMode> b(std::make_shared<zoda_test::text_system::TestTextSystem>(), 800.0f);
  const size_t lines = 4000;
  std::string value;
  for (size_t i = 0; i < lines; ++i) value += "line " + std::to_string(i) + " of the text\n";
  b.with([&](auto& st, zoda::Window& w, auto& cx) {
    st.set_value(value, w, cx);
  });
  for (auto _ : bs) {
    bs.PauseTiming();
    // The timed command shifts the carets, so each round puts all thousand back in their starting
    // rows.
    b.with([&](auto& st, zoda::Window&, auto&) {
      std::vector<Selection> carets;
      for (size_t i = 0; i < 1000; ++i) {
        Selection c;
        c.id = st.selections.take_id();
        // Carets sit on rows 0, 3, 6 up to 2997, within the 4000 lines, just after the word
        // "line". Moving down takes them to rows 1, 4, 7 and so on, so no two land together and
        // merge.
        c.start = c.end = st.text.line_start_offset(i * 3) + 4;
        carets.push_back(c);
      }
      st.selections.replace_all(std::move(carets));
    });
    // Draws with the new carets outside the timing, so the command alone is measured.
    b.draw();
    bs.ResumeTiming();
    b.with([](auto& st, zoda::Window& w, auto& cx) { Commands<TextareaMode>::run(st, s::MoveDown{}, w, cx); });
  }
  b.with([&](auto& st, zoda::Window&, auto&) {
    if (st.selections.size() != 1000) bs.SkipWithError("carets merged or lost");
    if (!st.last_layout) bs.SkipWithError("the field was not laid out");
  });
}
BENCHMARK(BM_MoveDown1000Carets)->Unit(benchmark::kMicrosecond);

// Has no width, so the scene uses the plain root with the field's listeners. The loop sends
// platform key events instead of calling a command directly.
void BM_BoundKeyToCommand(benchmark::State& bs) {
  KeysBench<EditorMode> b;
  std::string value;
  for (size_t i = 0; i < 10000; ++i) value += "let value_" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
  b.with([&](auto& st, zoda::Window& w, auto& cx) {
    st.set_value(value, w, cx);
    // Puts the caret right after "let " in the middle of the text, with a character on its right
    // to step over.
    st.set_cursor_to(st.text.line_start_offset(5000) + 4);
  });
  b.draw();
  const zoda::Keystroke right = *zoda::Keystroke::parse("right");
  const zoda::Keystroke left = *zoda::Keystroke::parse("left");
  auto& window = b.t->platform_window(*b.window);
  // Alternating right and left keeps the caret within one character of its start however many
  // iterations run: an odd count ends one past it, an even count back on it.
  bool forward = true;
  for (auto _ : bs) {
    (void)window.simulate_input(zoda::KeyDownEvent{forward ? right : left, false, false});
    forward = !forward;
  }
  b.with([&](auto& st, zoda::Window&, auto&) {
    const size_t start = st.text.line_start_offset(5000) + 4;
    if (st.cursor_offset() != start && st.cursor_offset() != start + 1) bs.SkipWithError("the key did not move the caret");
  });
}
BENCHMARK(BM_BoundKeyToCommand)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kit_keys_bench
