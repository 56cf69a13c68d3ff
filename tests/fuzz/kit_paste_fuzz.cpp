// Arbitrary clipboard items pasted into each kind of text field: the first byte picks the mode
// and whether reads finish later, the rest builds a starting text, a set of carets and
// selections, and an item of any entries (strings of any bytes, with or without metadata, file
// paths, images). Nothing crashes; afterwards the selections are a non-empty list of ranges on
// character boundaries inside valid UTF-8 text, a single-line field holds no line break, and one
// undo brings the starting text back.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/commands.h"
#include "kit/base/input/base/state.h"
#include "tests/fuzz/field_under_fuzz.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/image/image.h"
#include "zoda_test/app.h"
#include "zoda_test/draws_nothing.h"

namespace {

using dedo_rive::input::Commands;
using dedo_rive::input::EditorMode;
using dedo_rive::input::InputBaseState;
using dedo_rive::input::InputMode;
using dedo_rive::input::Selection;
using dedo_rive::input::TextareaMode;
using zoda::platform::ClipboardItem;

struct PasteFuzzRoot : zoda_test::DrawsNothing<PasteFuzzRoot> {};

void paste_fuzz_check(bool ok) {
  if (!ok) std::abort();
}

struct PasteFuzzReader : fuzz::FuzzBytes {
  std::string bytes(size_t max) { return text(max); }
  // Builds zero to three entries, so an empty item is possible. Two of the four kinds are strings,
  // which makes them the most frequent.
  ClipboardItem item() {
    ClipboardItem out;
    const size_t entries = byte() % 4;
    for (size_t i = 0; i < entries; ++i) {
      switch (byte() % 4) {
        case 0:
        case 1: out.entries.push_back(zoda::platform::ClipboardString{bytes(40), std::nullopt}); break;
        case 2: out.entries.push_back(zoda::ExternalPaths{{bytes(12), bytes(12)}}); break;
        default: {
          std::string raw = bytes(8);
          // The bytes are labelled Png whatever they are, so the field meets images that need not
          // decode.
          out.entries.push_back(
              zoda::image::Image::from_bytes(zoda::image::ImageFormat::Png, std::vector<uint8_t>(raw.begin(), raw.end())));
        }
      }
    }
    return out;
  }
};

template <class M>
void paste_fuzz_invariants(const InputBaseState<M>& s) {
  const size_t len = s.text.len();
  paste_fuzz_check(s.selections.size() >= 1);
  for (const Selection& x : s.selections.all()) {
    // This comes before the boundary checks: once start <= end <= len holds, both offsets passed
    // to them lie inside the text.
    paste_fuzz_check(x.start <= x.end && x.end <= len);
    paste_fuzz_check(s.text.is_char_boundary(x.start) && s.text.is_char_boundary(x.end));
  }
  const std::string all = s.text.to_string();
  paste_fuzz_check(dedo_rive::input::Rope(all).to_string() == all);  // already valid UTF-8
  if constexpr (std::is_same_v<M, InputMode>) paste_fuzz_check(all.find_first_of("\r\n") == std::string::npos);
}

// Sets up text and selections, pastes, then undoes. The order is fixed: the read mode and the
// clipboard must be in place before the paste, and pending reads answered before the undo.
template <class M>
void paste_fuzz_run(zoda_test::TestApp& t, zoda::WindowHandle<PasteFuzzRoot> window, bool late, std::string_view input) {
  using State = InputBaseState<M>;
  PasteFuzzReader r{{input}};
  auto field = fuzz::field_under_fuzz<State>(t, window, [](State& s) { paste_fuzz_invariants(s); }, true);
  auto in_state = [&](auto&& f) { field.run(f); };
  std::string start;
  in_state([&](State& s, zoda::Window& w, auto& cx) {
    s.set_value(r.bytes(64), w, cx);
    // Read back from the field instead of kept from the input, since the field may store something
    // other than the raw bytes, and undo can only restore what it stored.
    start = s.text.to_string();
    std::vector<Selection> list;
    const size_t n = 1 + r.byte() % 5;
    for (size_t i = 0; i < n; ++i) {
      Selection x;
      x.id = i + 1;
      // The + 1 makes the end of the text reachable and avoids a modulo by zero on an empty one.
      // With 4 bytes of text, a byte of 9 gives 9 % 5 = 4, the end.
      const size_t a = r.byte() % (s.text.len() + 1);
      const size_t b = r.byte() % (s.text.len() + 1);
      // Both ends are clipped in the same direction after sorting, so start stays at or before end
      // and neither falls inside a character. Selections may still overlap or come out of order.
      x.start = s.text.clip_offset(std::min(a, b), dedo_rive::input::Bias::Left);
      x.end = s.text.clip_offset(std::max(a, b), dedo_rive::input::Bias::Left);
      list.push_back(x);
    }
    // A single-line field gets one selection. The list has at least one entry, so this only ever
    // shortens it.
    if constexpr (std::is_same_v<M, InputMode>) list.resize(1);
    s.selections.replace_all(std::move(list));
  });
  t.platform().set_async_clipboard_reads(late);
  t.update([&](zoda::App& app) { app.write_to_clipboard(r.item()); });
  in_state([&](State& s, zoda::Window& w, auto& cx) {
    Commands<M>::run(s, dedo_rive::input::state::Paste{}, w, cx);
  });
  // With late reads the clipboard's answer arrives only here, and the run below lets the paste
  // finish before its result is judged.
  t.platform().answer_clipboard_reads();
  t.run_until_parked();
  // The app outlives this input, so the setting is put back for the next one.
  t.platform().set_async_clipboard_reads(false);
  in_state([&](State& s, zoda::Window& w, auto& cx) {
    // Compared before the undo. If the paste changed nothing, there is no edit of its own to take
    // back, so the text after the undo is not judged.
    const bool changed = s.text.to_string() != start;
    s.replay_history(true, w, cx);
    if (changed) paste_fuzz_check(s.text.to_string() == start);
  });
  // Dropping the field and letting the app settle keeps fields from piling up in the shared app.
  field.state.reset();
  t.run_until_parked();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // App and window are built once and shared by all inputs, which is why each run has to clean up
  // after itself.
  static zoda_test::TestApp t;
  static zoda::WindowHandle<PasteFuzzRoot> window = t.open_window<PasteFuzzRoot>([](zoda::Window&, zoda::App& app) {
    return app.new_entity<PasteFuzzRoot>([](zoda::Context<PasteFuzzRoot>&) { return PasteFuzzRoot{}; });
  });
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Independent of the mode: a first byte of 4 gives a textarea (4 % 3 = 1) with late reads, 1 the
  // same with immediate ones.
  const bool late = (data[0] & 4) != 0;
  switch (data[0] % 3) {
    case 0: paste_fuzz_run<InputMode>(t, window, late, input); break;
    case 1: paste_fuzz_run<TextareaMode>(t, window, late, input); break;
    default: paste_fuzz_run<EditorMode>(t, window, late, input); break;
  }
  return 0;
}
