// The replacement pipeline: several ranges at once, the carets it leaves, what the history
// records and how steps merge, the single-line field's normalisation, validation and mask, the
// programmatic variants, the edit counter and outside text that is not valid UTF-8.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kit/text/state/state_fixture.h"

namespace kit_text_state_test {
namespace {

using dedo_rive::input::LastLayout;
using dedo_rive::input::MaskPattern;
using dedo_rive::input::ValidateInput;

TEST(TextPipeline, TypingAtTwoCaretsIsOneUndoStep) {
  StateFixture<TextareaMode> f;
  f.set_value("abcd");
  // The carets are at 1 and 3. After one x at each, the first is at 2 and the second at 3 + 1 + 1
  // = 5, because it also moves by the text inserted before it.
  f.set_selections({caret(1, 1), caret(2, 3)});
  f.type("x");
  EXPECT_EQ(f.text(), "axbcxd");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{2, 2}, {5, 5}}));
  f.type("y");
  EXPECT_EQ(f.text(), "axybcxyd");
  // Both rounds of typing, four insertions in all, merge into one step, and undo returns to the
  // carets from before the first of them.
  EXPECT_EQ(f.undo_steps(), 1u);
  f.undo();
  EXPECT_EQ(f.text(), "abcd");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{1, 1}, {3, 3}}));
  f.redo();
  EXPECT_EQ(f.text(), "axybcxyd");
}

TEST(TextPipeline, EditOrderDoesNotMatter) {
  // All ranges refer to the original text. They cover a replacement, a deletion, an insertion at
  // an empty range and a replacement by a character of several bytes.
  const std::vector<TextEdit> ascending = {{{0, 1}, "X"}, {{2, 4}, ""}, {{5, 5}, "--"}, {{7, 8}, "é"}};
  std::vector<TextEdit> descending(ascending.rbegin(), ascending.rend());
  std::string results[2];
  int i = 0;
  for (const auto& edits : {ascending, descending}) {
    StateFixture<TextareaMode> f;
    f.set_value("abcdefgh");
    f.with([&](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges(edits, w, cx); });
    // The first pass gives the edits in ascending order and the second in descending order. Both
    // must reach the same text.
    results[i++] = f.text();
    EXPECT_EQ(f.sels().size(), 4u);
    EXPECT_EQ(f.undo_steps(), 1u);
    f.undo();
    EXPECT_EQ(f.text(), "abcdefgh");
  }
  // From "abcdefgh", a becomes X, cd goes, the dashes land before f and h becomes é.
  EXPECT_EQ(results[0], "Xbe--fgé");
  EXPECT_EQ(results[0], results[1]);
}

TEST(TextPipeline, OverlappingEditsBecomeOne) {
  // Applied one after the other, the second range would cut into text the first one already
  // replaced (and the trailing "f" would be lost).
  StateFixture<TextareaMode> f;
  f.set_value("abcdef");
  // The ranges 1..4 and 2..5 merge into 1..5 and the text of the later edit is used, so only a and
  // f are left around the Y.
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges({{{1, 4}, "X"}, {{2, 5}, "Y"}}, w, cx); });
  EXPECT_EQ(f.text(), "aYf");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{2, 2}}));
}

TEST(TextPipeline, ReversedAndOutOfRangeRangesAreOrderedAndClipped) {
  StateFixture<TextareaMode> f;
  f.set_value("a€b");
  // The euro sign takes bytes 1..4. The range is put in order as 1..3, which ends inside the sign,
  // so the end moves out to 4.
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges({{{3, 1}, "x"}}, w, cx); });
  EXPECT_EQ(f.text(), "axb");  // the range took the whole euro sign
  // This call counts in UTF-16 units. In "axb" the ordered range 1..3 covers x and b.
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(Utf16Range{3, 1}, "yz", w, cx); });
  EXPECT_EQ(f.text(), "ayz");
  // Both ends lie past the text and are clipped to its end at 3, so the call appends.
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(Utf16Range{50, 90}, "!", w, cx); });
  EXPECT_EQ(f.text(), "ayz!");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{4, 4}}));
}

TEST(TextPipeline, MalformedUtf8EntersAsReplacementCharacters) {
  StateFixture<TextareaMode> f;
  // The explicit length takes exactly two bytes, the second of which can never occur in UTF-8.
  f.type(std::string("a\xff", 2));
  EXPECT_EQ(f.text(), "a\xEF\xBF\xBD");
  // The replacement character takes three bytes where the bad input had one, so the caret is at 1
  // + 3 = 4. Counting the bytes of the input would put it at 2, inside that character.
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{4, 4}}));  // after the repaired text
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges({{{0, 0}, std::string("\xc3", 1)}}, w, cx); });
  // The literal is split because the letter a is also a hex digit and would otherwise be read as
  // part of the escape before it.
  EXPECT_EQ(f.text(), "\xEF\xBF\xBD" "a\xEF\xBF\xBD");
  // A three-byte sequence cut short after two bytes gives two replacement characters.
  f.set_value(std::string("\xe2\x82", 2));
  EXPECT_EQ(f.text(), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextPipeline, TheEditCounterGrowsOncePerAppliedEdit) {
  StateFixture<TextareaMode> f;
  auto version = [&] { return f.read([](const auto& s) { return s.text_version; }); };
  f.type_each("abc");
  EXPECT_EQ(version(), 3u);
  f.set_selections({caret(1, 0), caret(2, 1), caret(3, 2)});
  // Three carets mean three applied edits, so one keystroke takes the counter from 3 to 6.
  f.type("x");
  EXPECT_EQ(version(), 6u);
  f.undo();  // three changes replayed
  EXPECT_EQ(version(), 9u);
  // Setting the value counts as one edit, whatever the length of the text.
  f.set_value("v");
  EXPECT_EQ(version(), 10u);
  // Recording alone changes nothing.
  f.with([](auto& s, Window&, auto&) {
    const auto before = s.text;
    // push_history only records a change against the given text. The text itself is not touched,
    // so the counter stays at 10.
    s.push_history(before, {0, 0}, "q", EditKind::Unspecified, s.selections.active(), std::nullopt);
  });
  EXPECT_EQ(version(), 10u);

  StateFixture<InputMode> input;
  input.with([](auto& s, Window&, auto&) { (void)s.set_pattern("^[0-9]*$"); });
  input.type("1");
  input.type("a");  // refused
  // Only the accepted 1 was counted. A refused edit must leave the counter alone, as the text is
  // still the same.
  EXPECT_EQ(input.read([](const auto& s) { return s.text_version; }), 1u);
}

TEST(TextPipeline, HistorySteps) {
  {  // abc typed: one step with one change
    StateFixture<TextareaMode> f;
    f.type_each("abc");
    EXPECT_EQ(f.undo_steps(), 1u);
    EXPECT_EQ(f.read([](const auto& s) { return s.history.undo_stack()[0].changes.size(); }), 1u);
    f.undo();
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.sels(), (std::vector<Sel>{{0, 0}}));
  }
  {  // ab, Enter, cd: three steps
    StateFixture<TextareaMode> f;
    f.type_each("ab");
    // The line break neither joins the typing before it nor lets the typing after it join.
    f.type("\n");
    f.type_each("cd");
    EXPECT_EQ(f.undo_steps(), 3u);
    f.undo();
    EXPECT_EQ(f.text(), "ab\n");
  }
  {  // three Backspaces merge; a Delete after them does not
    StateFixture<TextareaMode> f;
    f.set_value("abcdef");
    // From offset 4 the three Backspaces remove d, c and b and leave the caret at 1, where Delete
    // removes the e.
    f.set_selections({caret(1, 4)});
    f.backspace();
    f.backspace();
    f.backspace();
    EXPECT_EQ(f.text(), "aef");
    EXPECT_EQ(f.undo_steps(), 1u);
    f.delete_forward();
    EXPECT_EQ(f.text(), "af");
    EXPECT_EQ(f.undo_steps(), 2u);
    // The first undo brings back the e and the second the three letters before it, together with
    // the caret at 4.
    f.undo();
    f.undo();
    EXPECT_EQ(f.text(), "abcdef");
    EXPECT_EQ(f.sels(), (std::vector<Sel>{{4, 4}}));
  }
  {  // typing at three carets merges; a fourth caret starts a new step
    StateFixture<TextareaMode> f;
    f.set_value("abc");
    f.set_selections({caret(1, 0), caret(2, 1), caret(3, 2)});
    f.type("x");
    f.type("y");
    EXPECT_EQ(f.undo_steps(), 1u);
    f.with([](auto& s, Window&, auto&) {
      // The new caret takes its id from the selection set, so it cannot clash with the three
      // already there. With four carets the typing no longer lines up with the open step, so it
      // cannot merge.
      Selection c = caret(s.selections.take_id(), s.text.len());
      s.selections.push(c);
    });
    f.type("z");
    EXPECT_EQ(f.undo_steps(), 2u);
  }
  {  // redo after a new edit does nothing
    StateFixture<TextareaMode> f;
    f.type_each("ab");
    // The two letters are one step, so this empties the field. Typing c then discards the undone
    // step, and the redo finds nothing.
    f.undo();
    f.type("c");
    f.redo();
    EXPECT_EQ(f.text(), "c");
  }
}

// Redo puts the carets where the whole step left them, not where its first change did.
template <class M>
void expect_redo_restores_the_last_carets() {
  // Typing is checked first and a composition second, because each builds its step from several
  // edits and only the last one has the right carets. After the first edit of "abc" the caret was
  // at 1, but redo must give 3.
  StateFixture<M> f;
  f.type_each("abc");
  f.undo();
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{0, 0}}));
  f.redo();
  EXPECT_EQ(f.text(), "abc");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{3, 3}}));

  f.mark("k");
  f.mark("ka");
  f.type("か");  // the composition's commit
  f.undo();
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{3, 3}}));
  f.redo();
  EXPECT_EQ(f.text(), "abcか");
  // The kana takes three bytes after "abc", so the caret belongs at 6.
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{6, 6}}));
}

TEST(TextPipeline, RedoRestoresTheCaretsAfterTheWholeStep) {
  // The three field modes run the same checks, and the pair of carets below is tried in the
  // multi-line field alone.
  expect_redo_restores_the_last_carets<InputMode>();
  expect_redo_restores_the_last_carets<TextareaMode>();
  expect_redo_restores_the_last_carets<EditorMode>();
  {  // two carets typing
    StateFixture<TextareaMode> f;
    f.set_value("abcd");
    f.set_selections({caret(1, 1), caret(2, 3)});
    f.type("x");
    f.type("y");
    f.undo();
    f.redo();
    // In "axybcxyd" the first caret follows the y at 3 and the second the y at 7. The carets after
    // the x round were 2 and 5.
    EXPECT_EQ(f.sels(), (std::vector<Sel>{{3, 3}, {7, 7}}));
  }
}

TEST(TextPipeline, TheThousandAndFirstKeystrokeStartsANewStep) {
  StateFixture<TextareaMode> f;
  f.with([](auto& s, Window& w, auto& cx) {
    // All keystrokes run inside one update of the field, one edit each.
    for (int i = 0; i < 1001; ++i) s.replace_text_in_range(std::nullopt, "a", w, cx);
  });
  EXPECT_EQ(f.undo_steps(), 2u);
  f.undo();
  // The first step holds 1000 characters and the second only the last one, so a single undo leaves
  // 1000.
  EXPECT_EQ(f.text().size(), 1000u);
}

TEST(TextPipeline, AnAccentReplacingTheCharacterBeforeTheCaretMergesWithTyping) {
  StateFixture<TextareaMode> f;
  f.type_each("cafe");
  // The accent menu replaces the e before the caret with é.
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(Utf16Range{3, 4}, "é", w, cx); });
  f.type("s");
  EXPECT_EQ(f.text(), "cafés");
  EXPECT_EQ(f.undo_steps(), 1u);
  f.undo();
  EXPECT_EQ(f.text(), "");
}

TEST(TextPipeline, UndoIgnoredInADisabledOrReadOnlyField) {
  // The first pass disables the field and the second makes it read-only.
  for (int which = 0; which < 2; ++which) {
    StateFixture<TextareaMode> f;
    f.type("ab");
    f.with([&](auto& s, Window&, auto&) { (which ? s.read_only : s.disabled) = true; });
    f.undo();
    EXPECT_EQ(f.text(), "ab");
    // The step has to stay on the undo stack. If it moved to redo while the text stayed, the
    // history and the text would no longer match.
    EXPECT_EQ(f.undo_steps(), 1u);
  }
}

TEST(TextPipeline, UndoClampsRecordedSelectionsToTheText) {
  StateFixture<TextareaMode> f;
  f.type("hello");
  // The history's selections after the step lie far beyond any text.
  f.with([](auto& s, Window&, auto&) {
    std::vector<Selection> far = {range_sel(1, 50, 90)};
    s.history.record_selections(nullptr, std::make_shared<const std::vector<Selection>>(far));
  });
  // Undo moves the step over and redo then applies the recorded 50..90. "hello" has five bytes, so
  // both ends become 5.
  f.undo();
  f.redo();
  EXPECT_EQ(f.text(), "hello");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{5, 5}}));
}

TEST(TextPipeline, SingleLineFieldStripsLineBreaks) {
  StateFixture<InputMode> f;
  // The line feed and the CR LF pair are all removed before insertion, and the caret is placed by
  // the cleaned text, at 6.
  f.with([](auto& s, Window& w, auto& cx) { s.paste(zoda::platform::ClipboardItem::new_string("one\ntwo\r\n"), w, cx); });
  EXPECT_EQ(f.text(), "onetwo");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{6, 6}}));
  f.set_value("a\nb");
  EXPECT_EQ(f.text(), "ab");
}

TEST(TextPipeline, SingleLineFieldTouchesOnlyItsActiveSelection) {
  StateFixture<InputMode> f;
  f.set_value("abcd");
  f.set_selections({caret(1, 1), caret(2, 3)});
  // Two carets are forced onto the field, but only the one at 1 inserts. The other keeps its
  // offset 3.
  f.type("x");
  EXPECT_EQ(f.text(), "axbcd");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{2, 2}, {3, 3}}));
}

TEST(TextPipeline, SingleLinePatternValidation) {
  StateFixture<InputMode> f;
  f.with([](auto& s, Window&, auto&) {
    // set_pattern answers with a value only when the expression compiles.
    EXPECT_FALSE(s.set_pattern("[0-9").has_value());  // does not compile: refused
    EXPECT_TRUE(s.set_pattern("^[0-9]*$").has_value());
  });
  f.type_each("12");
  // The events and the step count are reset here, so the checks below speak only of the refused
  // letter.
  f.events.clear();
  const size_t steps = f.undo_steps();
  f.type("a");
  EXPECT_EQ(f.text(), "12");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{2, 2}}));
  EXPECT_EQ(f.change_events(), 0u);
  EXPECT_EQ(f.undo_steps(), steps);
  // A value the pattern refuses is refused to set_value too, while the text is valid.
  f.set_value("x1");
  EXPECT_EQ(f.text(), "12");
  // Text that is already invalid (from before the pattern) takes anything.
  f.with([](auto& s, Window&, auto&) { s.pattern.reset(); });
  f.set_value("x1");
  f.with([](auto& s, Window&, auto&) { EXPECT_TRUE(s.set_pattern("^[0-9]*$").has_value()); });
  f.type("b");
  EXPECT_EQ(f.text(), "x1b");
  // Deleting everything is always accepted.
  f.set_value("12");
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(Utf16Range{0, 2}, "", w, cx); });
  EXPECT_EQ(f.text(), "");
  // The predicate is asked too.
  f.with([](auto& s, Window&, auto&) {
    // The pattern goes first, so the predicate alone decides. It takes up to three bytes, and the
    // d would be the fourth.
    s.pattern.reset();
    s.validate = std::make_shared<const zoda::Callback<bool(std::string_view) const>>(
        [](std::string_view v) { return v.size() <= 3; });
  });
  f.type_each("abcd");
  EXPECT_EQ(f.text(), "abc");
}

TEST(TextPipeline, UndoIsNotRefusedByTheFieldsChecks) {
  // The pattern came after the typing: undoing to text it refuses must still undo, or the
  // history would move the step to redo while the text kept it.
  StateFixture<InputMode> f;
  f.type("a");
  // Without this break the two characters would merge into one step, and undo would skip the
  // refused text "a" that this test is about.
  f.with([](auto& s, Window&, auto&) { s.history.break_transaction_coalescing(); });
  f.type("1");
  // The pattern is not anchored, so "a1" matches because it contains a 1, while "a" does not.
  f.with([](auto& s, Window&, auto&) { EXPECT_TRUE(s.set_pattern("1").has_value()); });
  f.undo();
  EXPECT_EQ(f.text(), "a");
  f.redo();
  EXPECT_EQ(f.text(), "a1");
  f.undo();
  f.undo();
  EXPECT_EQ(f.text(), "");
}

TEST(TextPipeline, SingleLineMaskLaysOutTheText) {
  StateFixture<InputMode> f;
  // Each 9 takes a digit and the other characters are filled in. Five digits give "(123) 45" with
  // the caret at its end, and unmask_value takes the filled-in characters out again.
  f.with([](auto& s, Window&, auto&) { s.mask_pattern = MaskPattern::parse("(999) 999"); });
  f.type_each("12345");
  EXPECT_EQ(f.text(), "(123) 45");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{8, 8}}));
  EXPECT_EQ(f.read([](const auto& s) { return s.unmask_value(); }), "12345");
  f.undo();
  EXPECT_LT(f.text().size(), 8u);

  StateFixture<InputMode> number;
  // The mask allows two fraction digits and groups thousands with a comma. Further digits are cut,
  // not rounded: 1234.567 gives .56.
  number.with([](auto& s, Window&, auto&) { s.mask_pattern = MaskPattern::number(2, U','); });
  number.type("１２３４.５６７");  // full-width forms are made plain first
  EXPECT_EQ(number.text(), "1,234.56");
  EXPECT_EQ(number.read([](const auto& s) { return s.unmask_value(); }), "1234.56");
}

TEST(TextPipeline, ReadOnlyFieldTakesSetValueButNotTyping) {
  StateFixture<TextareaMode> f;
  f.with([](auto& s, Window&, auto&) { s.read_only = true; });
  // Setting the value works on a read-only field and emits no change event.
  f.set_value("abc");
  EXPECT_EQ(f.text(), "abc");
  EXPECT_EQ(f.change_events(), 0u);
  f.type("x");
  f.mark("k");
  EXPECT_EQ(f.text(), "abc");
  EXPECT_EQ(f.change_events(), 0u);
  EXPECT_FALSE(f.read([](const auto& s) { return s.marked_range.has_value(); }));
  // The programmatic doors still open.
  f.with([](auto& s, Window& w, auto& cx) { s.with_edits_allowed(Utf16Range{3, 3}, "d", w, cx); });
  EXPECT_EQ(f.text(), "abcd");
  EXPECT_TRUE(f.read([](const auto& s) { return s.read_only; }));
}

TEST(TextPipeline, ReplaceLeavesOneCaretAfterTheText) {
  StateFixture<TextareaMode> f;
  f.set_value("hello world");
  f.with([](auto& s, Window& w, auto& cx) { s.set_selected_range({6, 11}, w, cx); });
  f.with([](auto& s, Window& w, auto& cx) {
    // The field is disabled in the same update to show that replace works regardless and leaves
    // the flag as it found it.
    s.disabled = true;
    s.replace("there", w, cx);
  });
  EXPECT_EQ(f.text(), "hello there");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{11, 11}}));
  EXPECT_EQ(f.change_events(), 1u);
  EXPECT_TRUE(f.read([](const auto& s) { return s.disabled; }));
  f.undo();  // a disabled field does not undo
  EXPECT_EQ(f.text(), "hello there");
}

// Records what the pipeline tells the display map.
struct RecordingDisplayMap final : dedo_rive::input::StateDisplayMap {
  // The log belongs to the test. The map only appends to it.
  std::vector<std::string>* log;
  size_t wrapped = 1;
  explicit RecordingDisplayMap(std::vector<std::string>* l) : log(l) {}
  void adjust_folds_for_edit(const dedo_rive::input::Rope& old_text, ByteRange r, std::string_view t) override {
    // Folds are told of an edit with the text from before it, whereas on_text_changed gets the
    // text after it. The log writes out both texts, so a swapped order or a stale text would show.
    log->push_back("folds " + old_text.to_string() + " " + std::to_string(r.start) + ".." + std::to_string(r.end) + " " +
                   std::string(t));
  }
  void on_text_changed(const dedo_rive::input::Rope& text, ByteRange r, std::string_view t, App&) override {
    log->push_back("text " + text.to_string() + " " + std::to_string(r.start) + ".." + std::to_string(r.end) + " " +
                   std::string(t));
    // A made-up wrap count that differs from the line count, so the test can tell which of the two
    // the field uses for its height.
    wrapped = text.line_count() * 2;  // every line wraps once
  }
  void on_layout_changed(std::optional<zoda::Pixels> width, App&) override {
    // A missing width stands for no wrapping and is logged as "none".
    log->push_back("layout " + (width ? std::to_string(static_cast<int>(width->value)) : std::string("none")));
  }
  size_t wrap_row_count() const override { return wrapped; }
  void merge_candidates_for_edit(size_t, size_t, std::vector<dedo_rive::input::FoldRange>) override {}
  const dedo_rive::input::DisplayRows* rows() const override { return nullptr; }
};

TEST(TextPipeline, TheDisplayMapFollowsEveryEdit) {
  StateFixture<TextareaMode> f;
  std::vector<std::string> log;
  f.set_value("abcd");
  f.with([&](auto& s, Window&, auto& cx) {
    s.display_map = std::make_unique<RecordingDisplayMap>(&log);
    s.set_auto_grow(1, 10, cx);
  });
  // The edits are applied from the last to the first, so the offsets of those still to come stay
  // valid. The log shows 3..4 before 0..1, each with its fold call ahead of its text call.
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges({{{0, 1}, "X"}, {{3, 4}, "\nY"}}, w, cx); });
  EXPECT_EQ(log, (std::vector<std::string>{"folds abcd 3..4 \nY", "text abc\nY 3..4 \nY", "folds abc\nY 0..1 X",
                                           "text Xbc\nY 0..1 X"}));
  // The text has two lines and the map reports two rows for each. That makes 4, which lies within
  // the limits of 1 and 10.
  EXPECT_EQ(f.read([](const auto& s) { return s.layout_mode.auto_grow()->rows; }), 4u);  // the wrapped rows
  log.clear();
  f.with([](auto& s, Window&, auto& cx) {
    s.last_layout = LastLayout{};
    s.last_layout->wrap_width = zoda::Pixels(300);
    // The new bounds are 320 wide, but the map is told 300: the wrap width comes from the last
    // layout and not from the bounds.
    s.set_input_bounds({{}, {zoda::Pixels(320), zoda::Pixels(40)}}, cx);
    // Turning soft wrap off reports a layout without a width, so the map stops wrapping.
    s.set_soft_wrap(false, cx);
  });
  EXPECT_EQ(log, (std::vector<std::string>{"layout 300", "layout none"}));
}

TEST(TextPipeline, ChangeEventsFollowTheSwitch) {
  StateFixture<TextareaMode> f;
  f.type("a");
  EXPECT_EQ(f.change_events(), 1u);
  f.with([](auto& s, Window&, auto&) { s.emit_change_events = false; });
  f.type("b");
  EXPECT_EQ(f.change_events(), 1u);
  f.with([](auto& s, Window&, auto&) { s.emit_change_events = true; });
  // Undo changes the text as well, so with the switch back on it emits one event of its own. The b
  // typed while the switch was off is not reported later.
  f.undo();
  EXPECT_EQ(f.change_events(), 2u);
}

}  // namespace
}  // namespace kit_text_state_test
