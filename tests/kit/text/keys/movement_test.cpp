// Moving carets and extending selections from the keyboard, before and after a layout exists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/base/input/base/commands.h"
#include "tests/kit/text/element/field_page.h"
#include "tests/kit/text/keys/field_window.h"

namespace kit_text_keys_test {
namespace {

using dedo_rive::input::Commands;
using kit_text_element_test::FieldPage;

// A selection without its id, so expected values can be written as plain offsets. When reversed is
// set the head is at the start and the anchor at the end.
struct Sel {
  size_t start, end;
  bool reversed = false;
  friend bool operator==(const Sel&, const Sel&) = default;
  // Lets a failed comparison print offsets such as [4,5,rev].
  friend std::ostream& operator<<(std::ostream& os, const Sel& s) {
    return os << "[" << s.start << "," << s.end << (s.reversed ? ",rev" : "") << "]";
  }
};

template <class M>
std::vector<Sel> sels(FieldWindow<M>& f) {
  return f.read([](const auto& s) {
    std::vector<Sel> out;
    for (const Selection& x : s.selections.all()) out.push_back({x.start, x.end, x.reversed});
    return out;
  });
}

TEST(TextMovement, ArrowsCollapseSelectionsAndMergeCarets) {
  FieldWindow<TextareaMode> f;
  f.set_value("abcdef");
  // The first move gives 0 and 1. The second leaves the first caret at the edge and brings the
  // other onto it, and carets at the same offset become one.
  f.set_selections({caret(1, 1), caret(2, 2)});
  f.dispatch(s::MoveLeft{});
  f.dispatch(s::MoveLeft{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{0, 0}}));

  struct Case {
    Selection from;
    std::string action;
    Sel to;
  };
  const Case cases[] = {
      {span(0, 2, 5), "right", {5, 5}},
      {span(0, 2, 5), "left", {2, 2}},
      {span(0, 0, 3), "left", {0, 0}},
      {span(0, 2, 5), "word-right", {8, 8}},  // from the head, not from the start
      {span(0, 2, 5, true), "word-right", {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    f.set_value("ab cd ef gh");
    f.set_selections({c.from});
    if (c.action == "right") f.dispatch(s::MoveRight{});
    if (c.action == "left") f.dispatch(s::MoveLeft{});
    // In "ab cd ef gh" the head of 2 to 5 is at 5, and the next word end is 8. Reversed, the head
    // is at 2 and the next word end is 5, the selection's own end.
    if (c.action == "word-right") f.dispatch(s::MoveToNextWord{});
    EXPECT_EQ(sels(f), std::vector<Sel>{c.to});
  }
}

TEST(TextMovement, ExtendingKeepsTheAnchorAndTheDirection) {
  FieldWindow<InputMode> f;
  f.set_value("abcdefgh");
  f.select(5, 5);
  f.dispatch(ui::SelectLeft{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{4, 5, true}}));
  f.dispatch(ui::SelectRight{});
  // Back at the anchor the selection is empty but still marked reversed. The flag changes only
  // when the head passes the anchor, at the next step.
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 5, true}}));
  f.dispatch(ui::SelectRight{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 6, false}}));
  f.dispatch(s::SelectToStart{});
  // The anchor is 5 in all these steps, so going to the start swaps the sides: 5 to 6 becomes 0 to
  // 5 reversed, not 0 to 6.
  EXPECT_EQ(sels(f), (std::vector<Sel>{{0, 5, true}}));
  f.dispatch(s::SelectToEndOfLine{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 8, false}}));
  EXPECT_TRUE(f.read([](const auto& s) { return s.cursor_affinity; }));
}

TEST(TextMovement, SingleLineHomeAndTextEndsLeaveOneCaret) {
  FieldWindow<InputMode> f;
  f.set_value("hello world");
  f.set_selections({caret(1, 3), caret(2, 8)});
  f.dispatch(s::MoveHome{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{0, 0}}));
  f.set_selections({caret(7, 1), caret(8, 4), span(9, 6, 8)});
  f.dispatch(s::MoveToEnd{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{11, 11}}));
  // Carets that meet are merged into one, and here the id 7 of the first is the one that remains.
  EXPECT_EQ(f.read([](const auto& s) { return s.selections.active().id; }), 7u);
}

TEST(TextMovement, WithoutALayoutVerticalMovesOnlyCollapseAndPageMovesDoNothing) {
  FieldWindow<TextareaMode> f;
  f.set_value("abc\ndef\nghi");
  f.select(5, 9);
  // Cleared by hand so that the check below can see whether the page move sets it.
  f.with([](auto& s, Window&, auto&) { s.history.break_coalescing = false; });
  f.dispatch(s::MovePageDown{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 9}}));
  EXPECT_FALSE(f.read([](const auto& s) { return s.history.break_coalescing; })) << "not even a new undo step";
  // Without rows to move by, up still collapses to the start, 5, and down to the end, 9. Extending
  // has nothing to collapse, so it leaves the range alone.
  f.dispatch(s::MoveUp{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 5}}));
  f.select(5, 9);
  f.dispatch(s::MoveDown{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{9, 9}}));
  f.select(5, 9);
  f.dispatch(ui::SelectUp{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 9}}));
}

// The field laid out and painted (8 px a character, 20 px rows), then an action run on it and
// the frame drawn again.
template <class M, class A>
void run_laid_out(FieldPage<M>& page, A action) {
  // Runs the command directly, so neither the key map nor the field's listeners take part.
  page.with([&](auto& st, Window& w, auto& cx) { Commands<M>::run(st, action, w, cx); });
  page.draw();
}

// The same as sels, for a field that has been laid out.
template <class M>
std::vector<Sel> page_sels(FieldPage<M>& page) {
  return page.read([](const auto& st) {
    std::vector<Sel> out;
    for (const Selection& x : st.selections.all()) out.push_back({x.start, x.end, x.reversed});
    return out;
  });
}

TEST(TextMovement, TheGoalColumnSurvivesAShortLine) {
  FieldPage<TextareaMode> page;
  page.set_value("abcdef\nab\nabcdef");
  page.draw();
  page.set_selection(5, 5);
  page.draw();
  // The lines start at 0, 7 and 10. Column 5 doesn't exist on the middle line, so the caret stops
  // at its end, 9; the next move returns to column 5, at 10 + 5 = 15.
  run_laid_out(page, s::MoveDown{});
  EXPECT_EQ(page_sels(page), (std::vector<Sel>{{9, 9}}));
  run_laid_out(page, s::MoveDown{});
  EXPECT_EQ(page_sels(page), (std::vector<Sel>{{15, 15}}));
  run_laid_out(page, s::MoveUp{});
  run_laid_out(page, s::MoveUp{});
  EXPECT_EQ(page_sels(page), (std::vector<Sel>{{5, 5}}));
  // A selection moves up from its start, down from its end.
  page.set_selection(7, 12);
  run_laid_out(page, s::MoveUp{});
  // The start, 7, is column 0 of the second line, so up gives 0. Moving from the end, column 2 of
  // the third line, would have given 9.
  EXPECT_EQ(page_sels(page), (std::vector<Sel>{{0, 0}}));
  page.set_selection(2, 8);
  run_laid_out(page, s::MoveDown{});
  // The end, 8, is column 1 of the second line, and 10 + 1 = 11.
  EXPECT_EQ(page_sels(page), (std::vector<Sel>{{11, 11}}));
  // The first row extends to the start, the last to the end.
  page.set_selection(3, 3);
  run_laid_out(page, ui::SelectUp{});
  EXPECT_EQ(page_sels(page), (std::vector<Sel>{{0, 3, true}}));
  page.set_selection(12, 12);
  run_laid_out(page, ui::SelectDown{});
  EXPECT_EQ(page_sels(page), (std::vector<Sel>{{12, 16}}));
}

TEST(TextMovement, EndOnAWrappedRowThenDownKeepsTheRowsX) {
  // 300 px hold 37 characters: the first line wraps.
  FieldPage<EditorMode> page;
  page.set_value(std::string(60, 'a') + "\n" + std::string(60, 'b'));
  page.draw();
  page.set_selection(3, 3);
  page.draw();
  run_laid_out(page, s::MoveEnd{});
  // The exact wrap offset is not fixed here; the bounds below only require that the caret moved
  // and stopped before the line's end.
  const size_t row_end = page_sels(page)[0].end;
  EXPECT_GT(row_end, 3u);
  EXPECT_LT(row_end, 60u) << "the end of the display row, not of the line";
  // The offset at a wrap is both the end of one row and the start of the next, and this flag tells
  // them apart. Taken as the start of the next row, the caret would have x 0, and down would lead
  // to the second line at 61.
  EXPECT_TRUE(page.read([](const auto& st) { return st.cursor_affinity; }));
  run_laid_out(page, s::MoveDown{});
  EXPECT_EQ(page_sels(page)[0].end, 60u) << "the next row's end, near the same x";
}

TEST(TextMovement, PagesMoveByTheRowsThatFit) {
  FieldPage<TextareaMode> page(300, 45);  // two rows and a bit
  page.set_value("a\nb\nc\nd\ne\nf");
  page.draw();
  page.set_selection(1, 1);
  page.draw();
  // Only whole rows count: 45 px hold two of 20 px. Each line is two bytes long, so two rows down
  // from 1 is 5, with the column kept.
  run_laid_out(page, s::MovePageDown{});
  EXPECT_EQ(page_sels(page), (std::vector<Sel>{{5, 5}}));
  run_laid_out(page, s::MovePageUp{});
  EXPECT_EQ(page_sels(page), (std::vector<Sel>{{1, 1}}));

  // Under one row high: no rows, the selection collapses onto its own row.
  FieldPage<TextareaMode> low;
  low.set_value("a\nb\nc\nd");
  low.draw();
  low.set_selection(2, 5);
  low.draw();
  // Set after the last draw, because the command reads the stored bounds; 12 px is less than one
  // row.
  low.with([](auto& st, Window&, auto&) { st.input_bounds.size.height = zoda::Pixels(12); });
  run_laid_out(low, s::MovePageDown{});
  EXPECT_EQ(page_sels(low), (std::vector<Sel>{{5, 5}}));
}

TEST(TextMovement, ExtendingToAnOffsetNeverShrinksBelowADoubleClickedWord) {
  FieldWindow<TextareaMode> f;
  f.set_value("0123456789abcdefghijklmnop");
  struct Case {
    size_t target;
    Sel expected;
  };
  for (const Case& c : {Case{12, {10, 15}}, Case{20, {10, 20}}, Case{3, {3, 15, true}}}) {
    SCOPED_TRACE(c.target);
    f.with([&](auto& s, Window& w, auto& cx) {
      s.selections.replace_all({span(0, 10, 15)});
      // The anchor is a whole word here, not a single offset. A target inside it, 12, leaves 10 to
      // 15; 20 extends the end; 3 extends the start and keeps the word's far end, 15, as the fixed
      // side.
      s.selection_anchor = span(0, 10, 15);
      s.select_to_with_affinity(c.target, false, w, cx);
      // Dropped again so that no word anchor outlives the step that uses it.
      s.selection_anchor.reset();
    });
    EXPECT_EQ(sels(f), std::vector<Sel>{c.expected});
  }
}

}  // namespace
}  // namespace kit_text_keys_test
