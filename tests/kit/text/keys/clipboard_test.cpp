// Copy, Cut and Paste: what goes to the clipboard, how pasted lines spread over carets, and a
// read that finishes later applying only to the field as it was left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/text/keys/field_window.h"

namespace kit_text_keys_test {
namespace {

using zoda::platform::ClipboardItem;

// Gives std::nullopt both when nothing is on the clipboard and when the item there holds no text,
// so comparing the result with a string fails in either case.
template <class M>
std::optional<std::string> clipboard(FieldWindow<M>& f) {
  const std::optional<ClipboardItem>& item = f.t.platform().clipboard();
  return item ? item->text() : std::nullopt;
}

template <class M>
void put(FieldWindow<M>& f, std::string text) {
  f.t.update([&](App& app) { app.write_to_clipboard(ClipboardItem::new_string(std::move(text))); });
}

TEST(TextClipboard, CopyJoinsTheSelectionsInTextOrder) {
  FieldWindow<TextareaMode> f;
  f.set_value("xy---ab");
  put(f, "before");
  f.set_selections({caret(1, 3), caret(2, 4)});
  f.press("ctrl-c");
  EXPECT_EQ(clipboard(f), "before") << "carets copy nothing";
  // The list is out of text order: id 1 holds "ab" at 5 to 7 and id 2 holds "xy" at 0 to 2. The
  // copy follows the offsets, and the caret adds neither text nor a line feed.
  f.set_selections({span(1, 5, 7), span(2, 0, 2), caret(3, 3)});
  f.press("ctrl-insert");
  EXPECT_EQ(clipboard(f), "xy\nab");
  f.set_selections({span(1, 2, 4), caret(2, 0), caret(3, 6)});
  f.press("ctrl-c");
  EXPECT_EQ(clipboard(f), "--");
}

TEST(TextClipboard, AMaskedFieldNeverCopiesButTakesPastes) {
  FieldWindow<InputMode> f;
  f.with([](auto& s, Window&, auto& cx) { s.set_masked(true, cx); });
  f.set_value("secret");
  put(f, "before");
  // The whole value is selected, so both keys have something they could take. The text must also
  // survive ctrl-x: a cut that may not copy must not delete either.
  f.select(0, 6);
  f.press("ctrl-c");
  f.press("ctrl-x");
  EXPECT_EQ(clipboard(f), "before");
  EXPECT_EQ(f.text(), "secret");
  // The selection 0 to 6 still stands, so the paste replaces "secret" instead of inserting beside
  // it.
  f.press("ctrl-v");
  EXPECT_EQ(f.text(), "before");
}

TEST(TextClipboard, CutIsOneUndoStep) {
  FieldWindow<TextareaMode> f;
  f.set_value("abcdef");
  f.set_selections({span(1, 0, 2), span(2, 4, 6)});
  f.press("ctrl-x");
  EXPECT_EQ(f.text(), "cd");
  EXPECT_EQ(clipboard(f), "ab\nef");
  f.press("ctrl-z");
  EXPECT_EQ(f.text(), "abcdef");
  // Undo brings back both selections as well as the text, not just a single caret.
  EXPECT_EQ(f.ranges(), (std::vector<ByteRange>{{0, 2}, {4, 6}}));
}

TEST(TextClipboard, PastedLinesSpreadOverAsManyCarets) {
  struct Case {
    std::string clip;
    std::vector<size_t> carets;
    std::string after;
  };
  // Two lines over two carets give one line to each: a, one, bc, two, d. With three carets the
  // counts differ, so each caret gets the whole text, line feed included.
  const Case cases[] = {
      {"one\ntwo", {1, 3}, "aonebctwod"},
      {"one\ntwo", {1, 2, 3}, "aone\ntwobone\ntwocone\ntwod"},
      {"one\n", {1, 3}, "aonebcd"},  // a trailing line feed: the later caret gets the empty line
      {"x", {4}, "abcdx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip + " at " + std::to_string(c.carets.size()));
    FieldWindow<TextareaMode> f;
    f.set_value("abcd");
    std::vector<Selection> list;
    // For the offsets {1, 3} this makes id 1 at 3 and id 2 at 1, so handing out lines by id or by
    // list position would swap "one" and "two".
    for (size_t i = 0; i < c.carets.size(); ++i) list.push_back(caret(i + 1, c.carets[c.carets.size() - 1 - i]));
    f.set_selections(list);  // in reverse order: lines go in text order
    put(f, c.clip);
    f.press("ctrl-v");
    EXPECT_EQ(f.text(), c.after);
    // However many carets take part, the paste is one undo step. The field is new in each round
    // and set_value adds no step, so the count starts from zero.
    EXPECT_EQ(f.read([](const auto& s) { return s.history.undo_stack().size(); }), 1u);
  }
  FieldWindow<InputMode> line;
  // A single-line field drops the line breaks, LF and CR LF alike, and joins what is left.
  put(line, "one\ntwo\r\nthree");
  line.press("shift-insert");
  EXPECT_EQ(line.text(), "onetwothree");
}

TEST(TextClipboard, AnItemWithoutTextIsReportedAndBadBytesArriveReplaced) {
  FieldWindow<TextareaMode> f;
  f.set_value("ab");
  f.t.update([](App& app) {
    app.write_to_clipboard(ClipboardItem{{zoda::image::Image::from_bytes(zoda::image::ImageFormat::Png, {1, 2})}});
  });
  f.clear_trail();
  f.press("ctrl-v");
  EXPECT_EQ(f.text(), "ab");
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].kind, InputEvent::Kind::PasteOther);

  // The byte 0xFF cannot occur in UTF-8. It arrives as the three bytes EF BF BD, which encode
  // U+FFFD.
  put(f, std::string("x\xff" "y"));
  f.select(2, 2);
  f.press("ctrl-v");
  EXPECT_EQ(f.text(), "abx\xEF\xBF\xBDy");
}

TEST(TextClipboard, ALateReadAppliesOnlyToTheFieldAsItWasLeft) {
  FieldWindow<InputMode> f;
  // From here a read stays pending until the test answers it or lets it fail, which leaves room to
  // change the field in between.
  f.t.platform().set_async_clipboard_reads(true);
  put(f, "pasted");
  f.set_value("ab");
  f.press("ctrl-v");
  ASSERT_EQ(f.t.platform().pending_clipboard_reads(), 1u);
  f.t.platform().answer_clipboard_reads();
  f.t.run_until_parked();
  EXPECT_EQ(f.text(), "abpasted");

  // Typing meanwhile drops the content.
  f.press("ctrl-v");
  f.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(std::nullopt, "!", w, cx); });
  f.t.platform().answer_clipboard_reads();
  f.t.run_until_parked();
  EXPECT_EQ(f.text(), "abpasted!");

  // So does a moved caret, and a field that lost the focus.
  f.press("ctrl-v");
  // The caret moves from 9 to 8 while the text stays the same, so comparing the text alone would
  // not notice this change.
  f.press("left");
  f.t.platform().answer_clipboard_reads();
  f.t.run_until_parked();
  EXPECT_EQ(f.text(), "abpasted!");
  f.press("ctrl-v");
  f.in_window([](Window& w, App&) { w.blur(); });
  f.t.platform().answer_clipboard_reads();
  f.t.run_until_parked();
  EXPECT_EQ(f.text(), "abpasted!");

  // A failed read pastes nothing.
  f.in_window([&](Window& w, App& app) { w.focus(f.field->read(app).focus_handle); });
  // The field has the focus again, so the key reaches it and the unchanged text below comes from
  // the failed read.
  f.press("ctrl-v");
  f.t.platform().fail_clipboard_reads("no owner answered");
  f.t.run_until_parked();
  EXPECT_EQ(f.text(), "abpasted!");
  f.t.platform().set_async_clipboard_reads(false);
}

TEST(TextClipboard, SelectingOffersThePrimarySelectionExceptInAMaskedField) {
  FieldWindow<InputMode> f;
  f.set_value("hello");
  f.select(0, 0);
  // Two steps from the caret at 0 select 0 to 2, which is the "he" expected below.
  f.press("shift-right");
  f.press("shift-right");
  auto primary = [&] { return f.t.platform().read_from_primary(); };
  ASSERT_TRUE(primary());
  EXPECT_EQ(primary()->text(), "he");
  f.with([](auto& s, Window&, auto& cx) { s.set_masked(true, cx); });
  // This selects all five letters, yet the primary selection keeps the "he" from before the
  // masking.
  f.press("ctrl-a");
  EXPECT_EQ(primary()->text(), "he");
}

}  // namespace
}  // namespace kit_text_keys_test
