// The editing keys: the six deletions as undo steps, Enter in each mode, Escape in its order,
// and undo and redo from the keyboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/text/keys/field_window.h"

namespace kit_text_keys_test {
namespace {

using dedo_rive::input::EditKind;

template <class M>
size_t undo_steps(FieldWindow<M>& f) {
  return f.read([](const auto& s) { return s.history.undo_stack().size(); });
}

TEST(TextEditing, BackspaceDeletesAtEveryCaretInOneStep) {
  FieldWindow<TextareaMode> f;
  f.set_value("abcd");
  f.set_selections({caret(1, 1), caret(2, 3)});
  f.press("backspace");
  EXPECT_EQ(f.text(), "bd");
  EXPECT_EQ(undo_steps(f), 1u);
  f.press("ctrl-z");
  EXPECT_EQ(f.text(), "abcd");
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{1, 1}, {3, 3}}));

  // A selection and a caret: both go, as a step that merges with nothing.
  f.set_value("abcd");
  f.set_selections({span(1, 1, 3), caret(2, 4)});
  f.press("backspace");
  EXPECT_EQ(f.text(), "a");
  EXPECT_EQ(f.read([](const auto& s) { return s.history.undo_stack().back().kind; }), EditKind::NoMerge);

  // A line break of CR LF goes whole.
  f.set_value("ab\r\ncd");
  f.select(4, 4);
  f.press("backspace");
  EXPECT_EQ(f.text(), "abcd");
}

// Arrows, Backspace and Delete take a whole grapheme cluster: a letter with its accents or points,
// a flag, an emoji with its skin tone or joined family. Offsets stay in bytes.
TEST(TextEditing, CaretStepsAndDeletionsTakeWholeGraphemeClusters) {
  const std::string accented = "ae\xCC\x81" "b";                                               // a, e, U+0301, b
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman ZWJ woman ZWJ girl
  const std::string japan = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";                             // two regional indicators
  const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";                             // thumbs up, medium skin tone
  const std::string shin = "\xD7\xA9\xD6\xB8\xD7\x81";                                      // shin, qamats, shin dot
  const std::string shalom = shin + "\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D";                     // ... lamed, vav, holam, final mem
  const std::string bism = "\xD8\xA8\xD9\x90\xD8\xB3\xD9\x92\xD9\x85\xD9\x90";              // beh kasra, seen sukun, meem kasra
  struct Case {
    std::string text;
    size_t caret;
    std::string key;
    std::string after;
    size_t caret_after;
  };
  const Case cases[] = {
      {accented, 1, "delete", "ab", 1},  // the accent goes with its e, not onto the a
      {accented, 4, "backspace", "ab", 1},
      {accented, 1, "right", accented, 4},
      {family, family.size(), "backspace", "", 0},  // no dangling joiner
      {family, family.size(), "left", family, 0},
      {japan, japan.size(), "backspace", "", 0},  // not half a flag
      {japan + japan, 0, "right", japan + japan, 8},
      {thumb, thumb.size(), "backspace", "", 0},  // not the thumb without its tone
      {shalom, shin.size(), "backspace", shalom.substr(shin.size()), 0},  // the letter with both its points
      {shalom, 0, "delete", shalom.substr(shin.size()), 0},
      {shalom, 0, "right", shalom, shin.size()},
      {bism, bism.size(), "backspace", bism.substr(0, 8), 8},  // meem with its kasra
      {bism, 0, "right", bism, 4},
      {bism, 4, "delete", bism.substr(0, 4) + bism.substr(8), 4},
  };
  FieldWindow<InputMode> f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " at " + std::to_string(c.caret) + " in " + c.text);
    f.set_value(c.text);
    f.select(c.caret, c.caret);
    f.press(c.key);
    EXPECT_EQ(f.text(), c.after);
    EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{c.caret_after, c.caret_after}}));
  }
}

TEST(TextEditing, DeleteAtTheEndChangesNothingAndStopsThere) {
  FieldWindow<InputMode> f;
  f.set_value("ab");
  f.clear_trail();
  f.press("delete");
  EXPECT_EQ(f.text(), "ab");
  EXPECT_EQ(undo_steps(f), 0u);
  EXPECT_TRUE(f.trail->travelled.empty());
}

TEST(TextEditing, LineDeletionsJoinLinesAtTheirEnds) {
  struct Case {
    const char* mode;
    std::string key;
    size_t caret;
    std::string after;
  };
  const Case cases[] = {
      {"T", "ctrl-shift-backspace", 3, "abcd"},  // at the start of the second line: the line break
      {"T", "ctrl-shift-backspace", 4, "ab\nd"},
      {"T", "ctrl-shift-delete", 2, "abcd"},     // at the end of the first line: the line break
      {"T", "ctrl-shift-delete", 5, "ab\ncd"},   // at the end of the text: nothing
      {"T", "ctrl-shift-delete", 3, "ab\n"},
      {"I", "ctrl-shift-backspace", 3, "d"},     // a single line: everything before the caret
      {"T", "ctrl-backspace", 5, "ab\n"},
      {"T", "ctrl-delete", 0, "\ncd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.key + " at " + std::to_string(c.caret));
    if (std::string(c.mode) == "T") {
      FieldWindow<TextareaMode> f;
      f.set_value("ab\ncd");
      f.select(c.caret, c.caret);
      f.press(c.key);
      EXPECT_EQ(f.text(), c.after);
    } else {
      FieldWindow<InputMode> f;
      f.set_value("abcd");
      f.select(c.caret, c.caret);
      f.press(c.key);
      EXPECT_EQ(f.text(), c.after);
    }
  }
}

TEST(TextEditing, EnterInsertsLineBreaksOrSubmits) {
  {
    FieldWindow<InputMode> f;
    f.set_value("ab");
    f.clear_trail();
    f.press("shift-enter");
    EXPECT_EQ(f.text(), "ab");
    ASSERT_EQ(f.events.size(), 1u);
    EXPECT_EQ(f.events[0], (InputEvent{InputEvent::Kind::Submit, false, true}));
    f.press("ctrl-enter");
    EXPECT_EQ(f.events.back(), (InputEvent{InputEvent::Kind::Submit, true, false}));

    // The Linux window types the line break of an Enter that travelled on: the selection stays.
    f.select(0, 2);
    f.events.clear();
    for (const char* typed : {"\n", "\r", "\r\n"})
      f.with([&](auto& s, Window& w, auto& cx) { s.replace_text_in_range(std::nullopt, typed, w, cx); });
    EXPECT_EQ(f.text(), "ab");
    EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{0, 2}}));
    EXPECT_TRUE(f.events.empty());
  }
  {
    FieldWindow<TextareaMode> f;
    f.set_value("abcd");
    f.set_selections({caret(1, 1), caret(2, 3)});
    f.clear_trail();
    f.press("enter");
    EXPECT_EQ(f.text(), "a\nbc\nd");
    EXPECT_EQ(f.submits(), 1u);
    EXPECT_EQ(undo_steps(f), 1u);
    EXPECT_TRUE(f.trail->travelled.empty());

    // Submitting on Enter: the plain key inserts nothing and travels on, shift-Enter still breaks.
    f.with([](auto& s, Window&, auto&) { s.enter_submits = true; });
    f.set_value("ab");
    f.select(1, 1);
    f.clear_trail();
    f.press("enter");
    EXPECT_EQ(f.text(), "ab");
    EXPECT_EQ(f.trail->travelled, std::vector<std::string>{"input::Enter()"});
    f.press("shift-enter");
    EXPECT_EQ(f.text(), "a\nb");
    EXPECT_EQ(f.submits(), 2u);
  }
}

TEST(TextEditing, TheCodeEditorSplitsBracketsAndDeletesPairsTogether) {
  FieldWindow<EditorMode> f;
  f.set_value("  {}");
  f.select(3, 3);
  f.press("enter");
  EXPECT_EQ(f.text(), "  {\n    \n  }");
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{8, 8}}));
  f.press("ctrl-z");
  EXPECT_EQ(f.text(), "  {}");
  f.press("ctrl-shift-z");
  EXPECT_EQ(f.text(), "  {\n    \n  }");
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{8, 8}})) << "redo puts the caret back between the brackets";

  struct Case {
    std::string text;
    size_t caret;
    std::string after;
  };
  for (const Case& c : {Case{"()", 1, ""}, Case{"\\()", 2, "\\)"}, Case{"\\\\()", 3, "\\\\"}}) {
    SCOPED_TRACE(c.text);
    f.set_value(c.text);
    f.select(c.caret, c.caret);
    f.press("backspace");
    EXPECT_EQ(f.text(), c.after);
  }
  // A single-line field deletes only the opener.
  FieldWindow<InputMode> line;
  line.set_value("()");
  line.select(1, 1);
  line.press("backspace");
  EXPECT_EQ(line.text(), ")");
}

TEST(TextEditing, EscapeDropsExtraCaretsThenClearsOrTravelsOn) {
  FieldWindow<TextareaMode> f;
  f.set_value("abcdef");
  f.set_selections({caret(1, 1), caret(2, 3), caret(3, 5)});
  f.clear_trail();
  f.press("escape");
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{1, 1}}));
  EXPECT_TRUE(f.trail->travelled.empty());
  f.press("escape");
  EXPECT_EQ(f.trail->travelled, std::vector<std::string>{"input::Escape"});

  // An open composition ends and is one undo step; the key still travels on.
  f.with([](auto& s, Window& w, auto& cx) { s.replace_and_mark_text_in_range(std::nullopt, "xy", std::nullopt, w, cx); });
  f.clear_trail();
  f.press("escape");
  EXPECT_FALSE(f.read([](const auto& s) { return s.marked_range.has_value(); }));
  EXPECT_EQ(f.trail->travelled, std::vector<std::string>{"input::Escape"});
  EXPECT_EQ(f.text(), "axybcdef");
  f.press("ctrl-z");
  EXPECT_EQ(f.text(), "abcdef");

  f.with([](auto& s, Window&, auto&) { s.clear_on_escape = true; });
  f.select(2, 4);
  f.clear_trail();
  f.press("escape");
  EXPECT_EQ(f.text(), "");
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{0, 0}}));
  EXPECT_TRUE(f.trail->travelled.empty());
  f.press("ctrl-z");
  EXPECT_EQ(f.text(), "abcdef");
}

TEST(TextEditing, UndoAndRedoFromTheKeyboard) {
  FieldWindow<EditorMode> f;
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(std::nullopt, "hello", w, cx); });
  f.press("ctrl-z");
  EXPECT_EQ(f.text(), "");
  f.press("ctrl-y");
  EXPECT_EQ(f.text(), "hello");
  f.press("ctrl-z");
  f.press("ctrl-shift-z");
  EXPECT_EQ(f.text(), "hello");
}

}  // namespace
}  // namespace kit_text_keys_test
