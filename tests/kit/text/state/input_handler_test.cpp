// The platform text input of the text state: typed text at several carets, input-method
// composition as one undo step, marked ranges in UTF-16, the platform's paste; and the
// subscriptions that drive the caret blink and the focus events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/text/state/state_fixture.h"
#include "zoda/window/window.h"

namespace kit_text_state_test {
namespace {

// Goes through with() and not read(), because the platform call needs the window and a mutable
// context.
template <class M>
std::optional<Utf16Range> marked(StateFixture<M>& f) {
  std::optional<Utf16Range> out;
  f.with([&](auto& s, Window& w, auto& cx) { out = s.marked_text_range(w, cx); });
  return out;
}

// Marked ranges are in UTF-16 units and selections in bytes. The two agree while the text is ASCII
// and part ways at the kana.
TEST(TextInputHandler, ACompositionIsOneUndoStep) {
  StateFixture<TextareaMode> f;
  f.type_each("x");
  f.mark("k");
  EXPECT_EQ(f.text(), "xk");
  EXPECT_EQ(marked(f), (Utf16Range{1, 2}));
  f.mark("ka");  // the marked text, not the selection, is replaced
  EXPECT_EQ(f.text(), "xka");
  EXPECT_EQ(marked(f), (Utf16Range{1, 3}));
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{3, 3}}));
  // The one event so far comes from the typed x. The composition adds its single event when it is
  // committed.
  EXPECT_EQ(f.change_events(), 1u);  // marking emits nothing
  // Typing while text is marked replaces the marked range 1..3 and ends the composition. The kana
  // takes three bytes, so the caret lands at 1 + 3 = 4.
  f.type("か");
  EXPECT_EQ(f.text(), "xか");
  EXPECT_EQ(marked(f), std::nullopt);
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{4, 4}}));
  EXPECT_EQ(f.change_events(), 2u);
  EXPECT_EQ(f.undo_steps(), 2u);  // the composition never merged with the x
  f.undo();
  EXPECT_EQ(f.text(), "x");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{1, 1}}));
  f.redo();
  EXPECT_EQ(f.text(), "xか");
}

TEST(TextInputHandler, EmptyMarkedTextCancelsTheComposition) {
  StateFixture<TextareaMode> f;
  f.set_value("ab");
  // The caret is put at 1 so the composition runs in the middle of the text: "ab" becomes "axyzb"
  // and then "ab" again, and the caret has to come back to 1.
  f.with([](auto& s, Window& w, auto& cx) { s.set_selected_range({1, 1}, w, cx); });
  f.mark("xyz");
  f.mark("");
  EXPECT_EQ(f.text(), "ab");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{1, 1}}));
  EXPECT_EQ(marked(f), std::nullopt);
  EXPECT_EQ(f.undo_steps(), 0u);  // no net effect: no step
  // A depth of 0 means no transaction is left open. One left open would swallow later edits into
  // its step.
  EXPECT_EQ(f.read([](const auto& s) { return s.history.depth(); }), 0u);
  // Empty marked text while idle opens and closes its step in the same call.
  f.mark("");
  EXPECT_EQ(f.read([](const auto& s) { return s.history.depth(); }), 0u);
}

TEST(TextInputHandler, SelectedRangeInsideTheMarkedText) {
  struct Case {
    Utf16Range selected;
    Sel expected;
  };
  // The selected range counts from the start of the marked text, which sits at 1. So 1..1 gives 2,
  // 9..9 is clipped to the two marked characters and gives 3, and the reversed 2..0 is put in
  // order and gives 1..3.
  for (const Case& c : std::vector<Case>{{{1, 1}, {2, 2}}, {{9, 9}, {3, 3}}, {{0, 2}, {1, 3}}, {{2, 0}, {1, 3}}}) {
    StateFixture<TextareaMode> f;
    f.set_value("_");
    f.with([](auto& s, Window& w, auto& cx) { s.set_selected_range({1, 1}, w, cx); });
    f.mark("ab", c.selected);
    EXPECT_EQ(f.sels(), (std::vector<Sel>{c.expected})) << c.selected.start << ".." << c.selected.end;
    EXPECT_EQ(marked(f), (Utf16Range{1, 3}));
  }
}

TEST(TextInputHandler, MarkedRangeCountsUtf16Units) {
  StateFixture<TextareaMode> f;
  f.type("😀");
  f.mark("é");
  // The emoji takes two UTF-16 units, so the marked text starts at 2. The accented letter is one
  // unit, although it takes more than one byte.
  EXPECT_EQ(marked(f), (Utf16Range{2, 3}));
  EXPECT_EQ(f.text(), "😀é");
}

TEST(TextInputHandler, TypingAtThreeCaretsAndComposingCollapsesThem) {
  StateFixture<TextareaMode> f;
  f.set_value("abc");
  // The carets stand at 0, 1 and 3 of "abc", so typing puts one a before the first letter, one
  // after it and one at the end.
  f.set_selections({caret(1, 0), caret(2, 1), caret(3, 3)});
  f.type("a");
  EXPECT_EQ(f.text(), "aaabca");
  f.undo();
  EXPECT_EQ(f.text(), "abc");

  f.set_selections({caret(1, 1), caret(2, 2), caret(3, 3)});
  // Composition works at one place only: the text goes in at offset 1, the other two carets are
  // dropped, and one caret is left behind the k.
  f.mark("k");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{2, 2}}));
  EXPECT_EQ(f.text(), "akbc");
}

TEST(TextInputHandler, TypedTextReplacesEachSelection) {
  StateFixture<TextareaMode> f;
  f.set_value("one two three");
  f.set_selections({range_sel(1, 0, 3), range_sel(2, 8, 13)});
  f.type("X");
  EXPECT_EQ(f.text(), "X two X");
  // Both selections become one byte. The second started at 8 and the first replacement shortened
  // the text by two, so its X is at 6 and its caret at 7.
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{1, 1}, {7, 7}}));
  f.undo();
  EXPECT_EQ(f.text(), "one two three");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{0, 3}, {8, 13}}));
}

TEST(TextInputHandler, UndoWhileComposingClosesTheCompositionFirst) {
  StateFixture<TextareaMode> f;
  f.type("x");
  f.mark("k");
  f.mark("ka");
  // The first undo takes back the open composition as a whole and clears the mark. The typed x is
  // a step of its own and needs a second undo.
  f.undo();
  EXPECT_EQ(f.text(), "x");
  EXPECT_EQ(marked(f), std::nullopt);
  f.undo();
  EXPECT_EQ(f.text(), "");
}

TEST(TextInputHandler, UnmarkKeepsTheText) {
  StateFixture<TextareaMode> f;
  f.mark("ka");
  // Unmarking accepts the composed text as it stands and closes its transaction, so the depth
  // returns to 0.
  f.with([](auto& s, Window& w, auto& cx) { s.unmark_text(w, cx); });
  EXPECT_EQ(f.text(), "ka");
  EXPECT_EQ(marked(f), std::nullopt);
  EXPECT_EQ(f.read([](const auto& s) { return s.history.depth(); }), 0u);
  f.type("z");  // a new step: the composition's step is closed
  EXPECT_EQ(f.undo_steps(), 2u);
  f.with([](auto& s, Window& w, auto& cx) { s.unmark_text(w, cx); });  // nothing open: nothing
  EXPECT_EQ(f.text(), "kaz");
}

TEST(TextInputHandler, SingleLineRefusedMarkedTextStaysIdle) {
  StateFixture<InputMode> f;
  f.with([](auto& s, Window&, auto&) { (void)s.set_pattern("^[0-9]*$"); });
  f.type("1");
  // The pattern refuses the letter, so neither a marked range nor an open transaction may remain.
  // A leftover transaction would also take in the edits that follow.
  f.mark("k");
  EXPECT_EQ(f.text(), "1");
  EXPECT_EQ(marked(f), std::nullopt);
  EXPECT_EQ(f.read([](const auto& s) { return s.history.depth(); }), 0u);
  f.mark("2\n3");  // line breaks removed from marked text too
  EXPECT_EQ(f.text(), "123");
}

TEST(TextInputHandler, PasteWithoutTextChangesNothing) {
  StateFixture<TextareaMode> f;
  f.set_value("abc");
  // An item with no entries stands for a clipboard without text.
  zoda::platform::ClipboardItem empty;
  f.with([&](auto& s, Window& w, auto& cx) { s.paste(empty, w, cx); });
  EXPECT_EQ(f.text(), "abc");
  EXPECT_EQ(f.change_events(), 0u);
  f.with([](auto& s, Window& w, auto& cx) { s.paste(zoda::platform::ClipboardItem::new_string("de"), w, cx); });
  // The pasted text comes first because set_value left the caret of this multi-line field at 0.
  EXPECT_EQ(f.text(), "deabc");
}

TEST(TextInputHandler, ANoEffectTransactionLeavesNoStep) {
  StateFixture<TextareaMode> f;
  f.with([](auto& s, Window& w, auto& cx) {
    s.history.begin_transaction();
    // The first call has no range and inserts at the caret, and the second deletes that same
    // character. The transaction ends with the text it began with, so the commit drops it.
    s.replace_text_in_range(std::nullopt, "a", w, cx);
    s.replace_text_in_range(Utf16Range{0, 1}, "", w, cx);
    s.history.commit_transaction();
  });
  EXPECT_EQ(f.undo_steps(), 0u);
}

TEST(TextInputHandler, ActivationAndKeystrokesDriveTheBlink) {
  StateFixture<TextareaMode> f;
  // Reads the blink state as a pair. An epoch of 0 is taken as stopped, and the second value tells
  // whether blinking is paused.
  auto blink = [&] {
    return f.t.read([&](const App& app) {
      const auto& b = f.state->read(app).blink_cursor.read(app);
      return std::pair{b.epoch, b.paused};
    });
  };
  const zoda::FocusHandle mine = f.read([](const auto& s) { return s.focus_handle; });
  zoda::FocusHandle other = f.t.update([](App& app) { return app.focus_handle(); });
  f.in_window([&](Window& w, App& app) { mine.focus(w, app); });
  // A test window opens active: activation is seen when it comes back.
  f.t.platform_window(f.window).simulate_activation(false);
  f.t.platform_window(f.window).simulate_activation(true);
  // The activation reaches the field through subscriptions, so pending work has to run before the
  // blink state is read.
  f.t.run_until_parked();
  EXPECT_NE(blink().first, 0u);  // an active window with this field focused: blinking

  zoda::KeystrokeEvent key;
  // Sends the key straight to the keystroke interceptors, so the caret pauses without any text
  // being typed.
  f.in_window([&](Window& w, App& app) { app.dispatch_keystroke_interceptors(key, w); });
  f.t.run_until_parked();
  EXPECT_TRUE(blink().second);
  // The clock is moved by hand. 400 ms is enough for the pause after a keystroke to run out.
  f.t.advance_clock(zoda::Duration::milliseconds(400));
  f.t.run_until_parked();
  EXPECT_FALSE(blink().second);

  f.t.platform_window(f.window).simulate_activation(false);
  f.t.run_until_parked();
  EXPECT_EQ(blink().first, 0u);  // an inactive window draws no caret: stopped
  f.t.platform_window(f.window).simulate_activation(true);
  f.t.run_until_parked();
  EXPECT_NE(blink().first, 0u);

  // A keystroke for another element leaves this caret alone.
  f.in_window([&](Window& w, App& app) { other.focus(w, app); });
  // Any pause still running is allowed to end first, so a pause seen after the next key could come
  // only from that key.
  f.t.advance_clock(zoda::Duration::milliseconds(400));
  f.t.run_until_parked();
  f.in_window([&](Window& w, App& app) { app.dispatch_keystroke_interceptors(key, w); });
  f.t.run_until_parked();
  EXPECT_FALSE(blink().second);
}

}  // namespace
}  // namespace kit_text_state_test
