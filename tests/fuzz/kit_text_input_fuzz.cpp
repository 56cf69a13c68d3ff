// Arbitrary UTF-16 ranges and texts through the platform text input of each kind of text field:
// the first byte picks the mode, the rest is a list of operations (typed text, marked text with a
// selected range, the end of a composition, undo, redo, paste, a new value), each with its ranges
// in UTF-16 units and texts of arbitrary bytes. Nothing crashes, and after every operation the
// selections are a non-empty list of ranges inside the text on character boundaries, a marked
// range lies inside the text, and a single-line field holds no line break.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "kit/base/input/base/state.h"
#include "tests/fuzz/field_under_fuzz.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

using dedo_rive::input::EditorMode;
using dedo_rive::input::InputBaseState;
using dedo_rive::input::InputMode;
using dedo_rive::input::Selection;
using dedo_rive::input::TextareaMode;

struct TextInputFuzzRoot : zoda_test::DrawsNothing<TextInputFuzzRoot> {};

void text_input_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

struct TextInputFuzzReader : fuzz::FuzzBytes {
  size_t units() { return byte() % 48; }
  std::optional<zoda::Utf16Range> range() {
    if (byte() % 3 == 0) return std::nullopt;
    const size_t a = units();
    return zoda::Utf16Range{a, units()};  // may be reversed
  }
  std::string text() { return FuzzBytes::text(12); }
};

template <class M>
void text_input_fuzz_invariants(const InputBaseState<M>& s) {
  const size_t len = s.text.len();
  text_input_fuzz_check(s.selections.size() >= 1);
  for (const Selection& x : s.selections.all()) {
    text_input_fuzz_check(x.start <= x.end && x.end <= len);
    text_input_fuzz_check(s.text.is_char_boundary(x.start) && s.text.is_char_boundary(x.end));
  }
  if (s.marked_range) text_input_fuzz_check(s.marked_range->start <= s.marked_range->end && s.marked_range->end <= len);
  if constexpr (std::is_same_v<M, InputMode>) {
    const std::string all = s.text.to_string();
    text_input_fuzz_check(all.find_first_of("\r\n") == std::string::npos);
  }
}

template <class M>
void text_input_fuzz_run(zoda_test::TestApp& t, zoda::WindowHandle<TextInputFuzzRoot> window, std::string_view input) {
  using State = InputBaseState<M>;
  TextInputFuzzReader r{{input}};
  auto field = fuzz::field_under_fuzz<State>(t, window, [](State& s) { text_input_fuzz_invariants(s); });
  auto in_state = [&](auto&& f) { field.run(f); };
  in_state([](State&, zoda::Window&, auto&) {});
  for (size_t ops = 0; !r.in.empty() && ops < 64; ++ops) {
    const uint8_t op = r.byte() % 9;
    in_state([&](State& s, zoda::Window& w, auto& cx) {
      switch (op) {
        case 0:
        case 1: s.replace_text_in_range(r.range(), r.text(), w, cx); break;
        case 2: {
          const std::optional<zoda::Utf16Range> range = r.range();
          const std::string text = r.text();
          s.replace_and_mark_text_in_range(range, text, r.range(), w, cx);
          break;
        }
        case 3: s.unmark_text(w, cx); break;
        case 4: s.replay_history(true, w, cx); break;
        case 5: s.replay_history(false, w, cx); break;
        case 6: s.paste(zoda::platform::ClipboardItem::new_string(r.text()), w, cx); break;
        case 7: s.set_value(r.text(), w, cx); break;
        default: {
          const size_t a = r.units();
          s.set_selected_range(s.range_from_utf16({a, r.units()}), w, cx);
        }
      }
    });
    t.run_until_parked();
  }
  field.state.reset();
  t.run_until_parked();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zoda_test::TestApp t;
  static zoda::WindowHandle<TextInputFuzzRoot> window = t.open_window<TextInputFuzzRoot>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<TextInputFuzzRoot>([](zoda::Context<TextInputFuzzRoot>&) { return TextInputFuzzRoot{}; });
  });
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: text_input_fuzz_run<InputMode>(t, window, input); break;
    case 1: text_input_fuzz_run<TextareaMode>(t, window, input); break;
    default: text_input_fuzz_run<EditorMode>(t, window, input); break;
  }
  return 0;
}
