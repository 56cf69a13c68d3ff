// Random sequences of bound keys, typed text, clipboard operations, undo and redo in each kind of
// field: after every step the selections are a non-empty list of ranges on character boundaries
// of the text, and undoing everything brings the starting text back.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/kit/text/keys/field_window.h"

namespace kit_text_keys_test {
namespace {

using dedo_rive::input::state::linux_key_map;

// Called after each step of run_model, so a broken state is reported at the step that caused it.
// Offsets count bytes, so a range end can be within the text and still split a character.
template <class M>
void check_invariants(FieldWindow<M>& f) {
  f.read([](const auto& s) {
    const size_t len = s.text.len();
    EXPECT_GE(s.selections.size(), 1u);
    for (const Selection& x : s.selections.all()) {
      EXPECT_LE(x.start, x.end);
      EXPECT_LE(x.end, len);
      EXPECT_TRUE(s.text.is_char_boundary(x.start) && s.text.is_char_boundary(x.end));
    }
    // A single-line field has to drop line breaks from whatever source: the start value, typed
    // "\n" and "\r\n", and pasted clips all carry them.
    if constexpr (std::is_same_v<M, InputMode>) EXPECT_EQ(s.text.to_string().find_first_of("\r\n"), std::string::npos);
    return 0;
  });
}

template <class M>
void run_model(uint32_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  FieldWindow<M> f;
  std::mt19937 rng(seed);
  f.set_value("héllo wörld\nsecond (line) {x}\n\tthird 😀 line");
  // Read back from the field instead of reusing the literal, because a single-line field does not
  // keep the line breaks it was given.
  const std::string start = f.text();
  const std::vector<std::string> typed = {"a", "é", "\n", "(", "}", "word ", "😀", "\r\n", "  "};
  // The empty clip pastes nothing, and the byte 0xff in the last one can't occur in valid UTF-8.
  const std::vector<std::string> clips = {"one\ntwo", "x", "", "tail\n", "ü\xff"};
  for (int step = 0; step < 120; ++step) {
    switch (rng() % 6) {
      case 0:
      case 1:
      case 2: {
        const auto& key = linux_key_map()[rng() % linux_key_map().size()];
        f.press(key.keystroke);
        break;
      }
      case 3:
        f.with([&](auto& s, Window& w, auto& cx) {
          s.replace_text_in_range(std::nullopt, typed[rng() % typed.size()], w, cx);
        });
        break;
      case 4: {
        // This only fills the clipboard; the clip reaches the text when a later step happens to
        // press a paste key.
        const std::string clip = clips[rng() % clips.size()];
        f.t.update([&](App& app) { app.write_to_clipboard(zoda::platform::ClipboardItem::new_string(clip)); });
        break;
      }
      default: {
        const size_t len = f.text().size();
        // The + 1 makes the end of the text reachable and avoids a modulo by zero when the text is
        // empty. Offsets may fall inside a character: in "héllo" the é takes bytes 1 and 2, so
        // offset 2 has to be moved to a boundary by the field.
        const size_t a = rng() % (len + 1), b = rng() % (len + 1);
        f.with([&](auto& s, Window& w, auto& cx) { s.set_selected_range({std::min(a, b), std::max(a, b)}, w, cx); });
      }
    }
    check_invariants(f);
  }
  // The limit of 1000 ends the loop if undoing never runs out, and the comparison below then
  // judges the text.
  for (int i = 0; i < 1000 && f.read([](const auto& s) { return s.history.can_undo(); }); ++i) f.press("ctrl-z");
  EXPECT_EQ(f.text(), start);
}

TEST(TextKeyModel, RandomKeysKeepTheStateSoundAndUndoBringsTheStartBack) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    run_model<InputMode>(seed);
    run_model<TextareaMode>(seed);
    run_model<EditorMode>(seed);
  }
}

}  // namespace
}  // namespace kit_text_keys_test
