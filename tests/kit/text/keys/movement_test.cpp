// Moving carets and extending selections from the keyboard, before and after a layout exists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kit/text/keys/field_window.h"
#include "tests/kit/text/selection/fake_display.h"

namespace kit_text_keys_test {
namespace {

using dedo_rive::input::LastLayout;
using selection_test::FakeDisplay;
using selection_test::FakeLayout;

struct Sel {
  size_t start, end;
  bool reversed = false;
  friend bool operator==(const Sel&, const Sel&) = default;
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

// A last layout over every line (10 px a byte, 20 px rows), wrapped every `wrap` bytes; the field
// shows `height` pixels. The display and layout live as long as the field's text is unchanged.
template <class M>
struct Laid {
  std::unique_ptr<FakeDisplay> display;
};

template <class M>
Laid<M> lay_out(FieldWindow<M>& f, float height = 100) {
  Laid<M> laid;
  f.with([&](auto& s, Window&, auto&) {
    laid.display = std::make_unique<FakeDisplay>(s.text, 0);
    std::vector<size_t> rows;
    for (size_t r = 0; r < s.text.line_count(); ++r) rows.push_back(r);
    s.last_layout = LastLayout{std::make_shared<FakeLayout>(*laid.display, rows)};
    s.input_bounds.size.height = zoda::Pixels(height);
  });
  return laid;
}

TEST(TextMovement, ArrowsCollapseSelectionsAndMergeCarets) {
  FieldWindow<TextareaMode> f;
  f.set_value("abcdef");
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
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 5, true}}));
  f.dispatch(ui::SelectRight{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 6, false}}));
  f.dispatch(s::SelectToStart{});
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
  EXPECT_EQ(f.read([](const auto& s) { return s.selections.active().id; }), 7u);
}

TEST(TextMovement, WithoutALayoutVerticalMovesOnlyCollapseAndPageMovesDoNothing) {
  FieldWindow<TextareaMode> f;
  f.set_value("abc\ndef\nghi");
  f.select(5, 9);
  f.with([](auto& s, Window&, auto&) { s.history.break_coalescing = false; });
  f.dispatch(s::MovePageDown{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 9}}));
  EXPECT_FALSE(f.read([](const auto& s) { return s.history.break_coalescing; })) << "not even a new undo step";
  f.dispatch(s::MoveUp{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 5}}));
  f.select(5, 9);
  f.dispatch(s::MoveDown{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{9, 9}}));
  f.select(5, 9);
  f.dispatch(ui::SelectUp{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 9}}));
}

TEST(TextMovement, TheGoalColumnSurvivesAShortLine) {
  FieldWindow<TextareaMode> f;
  f.set_value("abcdef\nab\nabcdef");
  Laid<TextareaMode> laid = lay_out(f);
  f.select(5, 5);
  f.dispatch(s::MoveDown{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{9, 9}}));
  f.dispatch(s::MoveDown{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{15, 15}}));
  f.dispatch(s::MoveUp{});
  f.dispatch(s::MoveUp{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 5}}));
  // A selection moves up from its start, down from its end.
  f.select(7, 12);
  f.dispatch(s::MoveUp{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{0, 0}}));
  f.select(2, 8);
  f.dispatch(s::MoveDown{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{11, 11}}));
  // The first row extends to the start, the last to the end.
  f.select(3, 3);
  f.dispatch(ui::SelectUp{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{0, 3, true}}));
  f.select(12, 12);
  f.dispatch(ui::SelectDown{});
  EXPECT_EQ(sels(f), (std::vector<Sel>{{12, 16}}));
}

TEST(TextMovement, PagesMoveByTheRowsThatFit) {
  FieldWindow<TextareaMode> f;
  f.set_value("a\nb\nc\nd\ne\nf");
  {
    Laid<TextareaMode> laid = lay_out(f, 45);  // two rows and a bit
    f.select(1, 1);
    f.dispatch(s::MovePageDown{});
    EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 5}}));
    f.dispatch(s::MovePageUp{});
    EXPECT_EQ(sels(f), (std::vector<Sel>{{1, 1}}));
  }
  {
    // Under one row high: no rows, the selection collapses onto its own row.
    Laid<TextareaMode> laid = lay_out(f, 12);
    f.select(2, 5);
    f.dispatch(s::MovePageDown{});
    EXPECT_EQ(sels(f), (std::vector<Sel>{{5, 5}}));
  }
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
      s.selection_anchor = span(0, 10, 15);
      s.select_to_with_affinity(c.target, false, w, cx);
      s.selection_anchor.reset();
    });
    EXPECT_EQ(sels(f), std::vector<Sel>{c.expected});
  }
}

}  // namespace
}  // namespace kit_text_keys_test
