// The text state as a whole: what each mode starts with, setting the value, selecting, the
// selected texts, the layout mode's rows, the auto-closed pairs and the highlighter slot.
#include "kit/base/input/base/state.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kit/text/state/state_fixture.h"

namespace kit_text_state_test {
namespace {

using dedo_rive::input::AutoClosedPair;
using dedo_rive::input::AutoGrowRows;
using dedo_rive::input::CodeEditorLayout;
using dedo_rive::input::FoldRange;
using dedo_rive::input::HighlightUpdate;
using dedo_rive::input::InputEdit;
using dedo_rive::input::InputHighlighter;
using dedo_rive::input::LastLayout;
using dedo_rive::input::LayoutMode;
using dedo_rive::input::PlainRows;
using dedo_rive::input::Rope;

// The defaults that do not depend on the mode. What differs, such as the layout and whether the
// text is searchable, is checked by the callers.
template <class M>
void expect_plain_defaults(StateFixture<M>& f) {
  f.read([](const auto& s) {
    EXPECT_TRUE(s.text.empty());
    EXPECT_EQ(s.selections.size(), 1u);
    EXPECT_EQ(s.selections.active().range(), (ByteRange{0, 0}));
    EXPECT_TRUE(s.soft_wrap);
    EXPECT_FALSE(s.disabled || s.read_only || s.masked || s.loading || s.selecting);
    EXPECT_TRUE(s.emit_change_events);
    EXPECT_TRUE(s.placeholder().view().empty());
    EXPECT_EQ(s.text_version, 0u);
    EXPECT_FALSE(s.history.can_undo());
    EXPECT_EQ(s.history.next_edit_kind, EditKind::Unspecified);
    // If no step is set, the fallback of 0 fails the comparison instead of reading an empty
    // optional.
    EXPECT_EQ(s.number_step.value_or(dedo_rive::input::NumberStep{.step = 0}).step, 1.0);
    // Counts the subscriptions the state holds itself; the two made by the fixture are kept in
    // subs and do not show here.
    EXPECT_EQ(s.subscriptions.size(), 5u);
    EXPECT_TRUE(s.focus_handle.get_tab_stop());
    return 0;
  });
}

TEST(TextStateConstruction, SingleLineAndTextAreaStartAlike) {
  StateFixture<InputMode> input;
  StateFixture<TextareaMode> area;
  expect_plain_defaults(input);
  expect_plain_defaults(area);
  // The pointers are used before any further update of the two states. A null one means that the
  // state started in another layout.
  for (auto* rows : {input.read([](const auto& s) { return s.layout_mode.plain(); }),
                     area.read([](const auto& s) { return s.layout_mode.plain(); })}) {
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->rows, 1u);
    EXPECT_EQ(rows->tab_size.to_string(), "  ");
  }
  EXPECT_FALSE(input.read([](const auto& s) { return s.searchable; }));
  EXPECT_FALSE(area.read([](const auto& s) { return s.searchable; }));
}

TEST(TextStateConstruction, TheCodeEditorStartsInTheCodeEditorLayout) {
  StateFixture<EditorMode> f;
  expect_plain_defaults(f);
  f.read([](const auto& s) {
    EXPECT_TRUE(s.searchable);
    const CodeEditorLayout* e = s.layout_mode.editor();
    EXPECT_NE(e, nullptr);
    // A gtest ASSERT needs a function that returns void, and this lambda returns a value, so the
    // null check and the early return are written out. Both returns give an int to keep the
    // deduced type the same.
    if (!e) return 0;
    EXPECT_EQ(e->rows, 2u);
    EXPECT_EQ(e->tab_size.to_string(), "  ");
    EXPECT_TRUE(e->line_number && e->indent_guides && e->folding && e->auto_pairs && e->auto_indent);
    // The slot for the highlighter exists from the start but is empty, and there is no factory to
    // fill it yet.
    EXPECT_FALSE(e->highlighter->has_value());
    EXPECT_EQ(e->highlighter_factory, nullptr);
    EXPECT_TRUE(e->language.name().view().empty());
    EXPECT_TRUE(e->auto_closed_pairs.entries.empty());
    return 0;
  });
}

// Typing first gives the state something to lose: an undo step and a caret that is not at the
// start. Only then can the checks show that setting the value drops the history and places the
// caret anew.
template <class M>
void check_set_value(size_t expected_caret) {
  StateFixture<M> f;
  f.type("xyz");
  // Both flags keep the user from editing. Setting the value from code has to go through all the
  // same and leave the flags as they were.
  f.with([](auto& s, Window&, auto&) {
    s.disabled = true;
    s.read_only = true;
  });
  // Drops the event from typing "xyz", so the count below belongs to set_value.
  f.events.clear();
  f.set_value("abc");
  EXPECT_EQ(f.text(), "abc");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{expected_caret, expected_caret}}));
  EXPECT_EQ(f.change_events(), 0u);
  EXPECT_FALSE(f.read([](const auto& s) { return s.history.can_undo(); }));
  // Besides the two flags, the switch for change events must be on again, or later typing would
  // stay silent as well.
  EXPECT_TRUE(f.read([](const auto& s) { return s.disabled && s.read_only && s.emit_change_events; }));
  // The flags are lifted so that the undo below has no effect because of the empty history and not
  // because the state is disabled.
  f.with([](auto& s, Window&, auto&) { s.disabled = s.read_only = false; });
  f.undo();  // nothing to undo
  EXPECT_EQ(f.text(), "abc");

  // With an empty text the caret is at 0 in each mode, so no per-mode value is needed.
  f.set_value("");
  EXPECT_EQ(f.text(), "");
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{0, 0}}));
  EXPECT_EQ(f.change_events(), 0u);
}

// For "abc" the single-line field puts the caret at the end, offset 3, and the two multi-line
// modes put it at the start.
TEST(TextStateSetValue, PlacesTheCaretPerModeWithoutHistoryOrEvent) {
  check_set_value<InputMode>(3);
  check_set_value<TextareaMode>(0);
  check_set_value<EditorMode>(0);
}

// No highlighter factory is set in this test, so the request is recorded whether or not there is a
// highlighter to serve it. A text area has no highlighting and records none.
TEST(TextStateSetValue, CodeEditorAsksForAFullRehighlight) {
  StateFixture<EditorMode> f;
  f.set_value("fn main() {}");
  EXPECT_TRUE(f.read([](const auto& s) { return s.rehighlight_pending; }));
  StateFixture<TextareaMode> area;
  area.set_value("x");
  EXPECT_FALSE(area.read([](const auto& s) { return s.rehighlight_pending; }));
}

TEST(TextStateSelection, SetSelectedRangeOrdersAReversedRange) {
  StateFixture<TextareaMode> f;
  f.set_value("abcdefgh");
  // The range is stored in order, 2 to 5, and the flag remembers that it was given backwards.
  f.with([](auto& s, Window& w, auto& cx) { s.set_selected_range({5, 2}, w, cx); });
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{2, 5, true}}));
  // Offsets inside a character or past the end are clipped.
  f.set_value("a€b");
  // In "a€b" the € takes bytes 1 to 3 and the length is 5. Offset 2 is inside it and goes back to
  // 1; 99 becomes 5.
  f.with([](auto& s, Window& w, auto& cx) { s.set_selected_range({2, 99}, w, cx); });
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{1, 5, false}}));
}

TEST(TextStateSelection, SelectedTextsInTextOrder) {
  StateFixture<TextareaMode> f;
  f.set_value("abcdefg");
  // Carets select nothing and add no empty strings, so three selections give one text.
  f.set_selections({caret(1, 0), range_sel(2, 1, 3), caret(3, 5)});
  EXPECT_EQ(f.read([](const auto& s) { return s.selected_texts(); }), (std::vector<std::string>{"bc"}));
  // The list is out of order on purpose: "de" is selected first but comes second in the result.
  f.set_selections({range_sel(1, 3, 5), range_sel(2, 0, 2)});
  EXPECT_EQ(f.read([](const auto& s) { return s.selected_texts(); }), (std::vector<std::string>{"ab", "de"}));
}

TEST(TextStateSelection, SelectAllAndSetCursor) {
  StateFixture<TextareaMode> f;
  // Selecting everything in an empty text still leaves one selection, an empty one at 0.
  f.with([](auto& s, Window& w, auto& cx) { s.select_all(w, cx); });
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{0, 0}}));
  f.set_value("héllo");
  f.set_selections({caret(1, 0), caret(2, 3)});
  f.with([](auto& s, Window& w, auto& cx) { s.select_all(w, cx); });
  // The two carets become a single selection. Its end is 6 because é takes two bytes.
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{0, 6}}));
  f.set_selections({caret(1, 0), caret(2, 3)});
  // Moves the caret that was at 0 and leaves the one at 3 alone, so this does not reduce several
  // carets to one.
  f.with([](auto& s, Window&, auto&) { s.set_cursor_to(2); });  // inside é: to its start
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{1, 1}, {3, 3}}));
}

TEST(TextStateLayout, AutoGrowClamps) {
  StateFixture<TextareaMode> f;
  // The maximum is below the minimum here. The minimum wins: both bounds become 5, and so do the
  // rows, although the text has a single line.
  f.with([](auto& s, Window&, auto& cx) { s.set_auto_grow(5, 2, cx); });
  // Copies the layout on each call, so it shows the state after the latest update. It may be
  // called only while the auto-grow layout is set, since the pointer is not checked.
  auto grow = [&] { return *f.read([](const auto& s) { return s.layout_mode.auto_grow(); }); };
  EXPECT_EQ(grow().min_rows, 5u);
  EXPECT_EQ(grow().max_rows, 5u);
  EXPECT_EQ(grow().rows, 5u);

  f.set_value("a\nb\nc");
  f.with([](auto& s, Window&, auto& cx) { s.set_auto_grow(1, 6, cx); });
  // Three lines lie between 1 and 6, so the rows equal the line count.
  EXPECT_EQ(grow().rows, 3u);
  // Ten rows of text, then a new width from the element: the rows follow, up to the maximum.
  f.set_value("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
  f.with([](auto& s, Window&, auto& cx) {
    // New bounds count as a new width only once there has been a layout, so one is put in by hand
    // before they are set.
    s.last_layout = LastLayout{};
    s.set_input_bounds({{}, {zoda::Pixels(200), zoda::Pixels(100)}}, cx);
  });
  EXPECT_EQ(grow().rows, 6u);
  // Typing updates the rows too.
  f.set_value("");
  f.type("x");
  EXPECT_EQ(grow().rows, 1u);

  // A fixed row count lowers the maximum from 6 to 4 as well, while the minimum stays at 1.
  f.with([](auto& s, Window&, auto& cx) { s.set_rows(4, cx); });
  EXPECT_EQ(grow().rows, 4u);
  EXPECT_EQ(grow().max_rows, 4u);
  EXPECT_EQ(grow().min_rows, 1u);
  // Rows under the minimum: the clamp stays within the span of the two bounds.
  EXPECT_EQ(LayoutMode::clamp_rows(10, 5, 3), 3u);
}

TEST(TextStateLayout, InputBoundsRewrapOnlyOnANewWidthAfterALayout) {
  StateFixture<TextareaMode> f;
  const zoda::Bounds<zoda::Pixels> b{{}, {zoda::Pixels(100), zoda::Pixels(20)}};
  // With no layout yet there is nothing to wrap again: the bounds are stored, but nobody is
  // notified.
  f.with([&](auto& s, Window&, auto& cx) { s.set_input_bounds(b, cx); });  // before any layout
  f.t.run_until_parked();
  EXPECT_EQ(f.notifications, 0u);
  EXPECT_EQ(f.read([](const auto& s) { return s.input_bounds; }), b);
  f.with([&](auto& s, Window&, auto& cx) {
    s.last_layout = LastLayout{};
    s.set_input_bounds(b, cx);  // the same width
  });
  EXPECT_EQ(f.notifications, 0u);
  // The width goes from 100 to 120 with a layout present, which is the one combination that
  // notifies.
  f.with([&](auto& s, Window&, auto& cx) { s.set_input_bounds({{}, {zoda::Pixels(120), zoda::Pixels(20)}}, cx); });
  EXPECT_EQ(f.notifications, 1u);
}

// A pair is tracked as opener 10 to 11 and closer 20 to 21. An edit moves the parts behind it by
// the inserted length minus the length of the replaced range, and an edit that touches a bracket
// itself drops the pair.
TEST(TextStateLayout, AutoClosedPairsFollowEdits) {
  struct Case {
    ByteRange range;
    size_t inserted;
    std::vector<AutoClosedPair> expected;
  };
  // Two cases traced: three bytes inserted at 15 leave the opener and move the closer from 20 to
  // 23; deleting 0 to 8 moves both back by 8, to 2 and 12. Replacing the closer by one byte keeps
  // all lengths, yet the pair is gone, because the bracket is no longer the one that was inserted.
  const std::vector<Case> cases = {
      {{15, 15}, 3, {{10, 11, 23, 24}}},  // between opener and closer
      {{5, 5}, 3, {{13, 14, 23, 24}}},    // before the pair
      {{10, 11}, 0, {}},                  // the opener deleted
      {{20, 21}, 1, {}},                  // the closer replaced
      {{25, 25}, 2, {{10, 11, 20, 21}}},  // after the pair
      {{0, 8}, 0, {{2, 3, 12, 13}}},      // a deletion before it
      {{21, 21}, 1, {{10, 11, 20, 21}}},  // right after the closer
  };
  for (const Case& c : cases) {
    // A new layout for each case, so the shifts of one do not carry over to the next.
    LayoutMode mode = LayoutMode::code_editor({});
    mode.track_auto_closed_pair({10, 11}, {20, 21});
    mode.adjust_auto_closed_pair(c.range, c.inserted);
    EXPECT_EQ(mode.auto_closed_pairs().entries, c.expected) << c.range.start << ".." << c.range.end;
  }
  // Other layouts keep no pairs.
  LayoutMode plain;
  // Tracking is accepted and ignored here, and reading gives an empty list, so callers need not
  // check the layout first.
  plain.track_auto_closed_pair({0, 1}, {1, 2});
  EXPECT_TRUE(plain.auto_closed_pairs().entries.empty());
}

TEST(TextStateLayout, AutoScrollStepScrollsWithinTheContentAndFollowsThePointer) {
  StateFixture<TextareaMode> f;
  f.set_value("abcdefgh");
  f.with([](auto& s, Window&, auto& cx) {
    // 400 px of content in a 100 px field: offsets from -300 to 0.
    s.input_bounds = {{}, {zoda::Pixels(200), zoda::Pixels(100)}};
    s.content_size = {zoda::Pixels(200), zoda::Pixels(400)};
    // The callback stands for the hit test that turns a pointer position into a text offset. It
    // answers 5 each time, so a selection that ends at 5 shows that it was used.
    s.auto_scroll_step(-12.0f, [](dedo_rive::input::PixelPoint) { return dedo_rive::input::PointerHit{5}; }, cx);
  });
  EXPECT_EQ(f.read([](const auto& s) { return s.scroll_handle.offset().y; }), zoda::Pixels(-12));
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{0, 0}}));  // no drag position: the selection stays
  f.with([](auto& s, Window&, auto& cx) {
    // With a drag position set, the step also extends the selection from the caret at 0 to the hit
    // at 5. The scroll offset goes from -12 to -8.
    s.drag_position = dedo_rive::input::PixelPoint{};
    s.auto_scroll_step(4.0f, [](dedo_rive::input::PixelPoint) { return dedo_rive::input::PointerHit{5}; }, cx);
  });
  EXPECT_EQ(f.read([](const auto& s) { return s.scroll_handle.offset().y; }), zoda::Pixels(-8));
  EXPECT_EQ(f.sels(), (std::vector<Sel>{{0, 5}}));
  // Past either end of the content the step stops there.
  for (float step : {64.0f, -1000.0f}) {
    f.with([&](auto& s, Window&, auto& cx) {
      s.auto_scroll_step(step, [](dedo_rive::input::PixelPoint) { return dedo_rive::input::PointerHit{5}; }, cx);
    });
  }
  EXPECT_EQ(f.read([](const auto& s) { return s.scroll_handle.offset().y; }), zoda::Pixels(-300));
}

// Records how it is called. The counters live in the test and are reached by pointers, because the
// state owns the highlighter and a reset replaces it, while the counts have to go on.
struct CountingHighlighter : InputHighlighter {
  int* updates;
  std::optional<InputEdit>* last_edit;
  CountingHighlighter(int* u, std::optional<InputEdit>* e) : updates(u), last_edit(e) {}
  zoda::SharedString language() const override { return "test"; }
  void update(const std::optional<InputEdit>& edit, const Rope&, bool, Window&, App&) override {
    ++*updates;
    *last_edit = edit;
  }
  std::vector<zoda::style::Highlight> styles(zoda::style::Range, const dedo_rive::input::HighlightStyleResolver&) override {
    return {};
  }
  std::vector<FoldRange> fold_ranges() override { return {}; }
  std::vector<FoldRange> fold_ranges_for_edit(size_t, size_t, const Rope&) override { return {}; }
};

TEST(TextStateHighlighter, UpdateHighlighterMakesOneThroughTheFactory) {
  StateFixture<EditorMode> f;
  int updates = 0;
  int made = 0;
  std::optional<InputEdit> last;
  const Rope text("ab\ncd");
  // The update describes an empty edit at 0 with the same text before and after, so the changed
  // flag is the one thing that varies between calls.
  auto refresh = [&](bool changed) {
    f.with([&](auto& s, Window& w, auto& cx) {
      HighlightUpdate u{{0, 0}, &text, &text, 0, changed};
      s.layout_mode.update_highlighter(u, true, w, cx.app());
    });
  };
  refresh(false);  // no factory: nothing
  EXPECT_FALSE(f.read([](const auto& s) { return s.layout_mode.editor()->highlighter->has_value(); }));

  f.with([&](auto& s, Window&, auto&) {
    // The factory ignores the language name and returns a new object on each call; made counts the
    // calls.
    s.layout_mode.set_highlighter_factory(std::make_shared<const zoda::Callback<std::unique_ptr<InputHighlighter>(
                                              std::string_view) const>>([&](std::string_view) {
      ++made;
      return std::make_unique<CountingHighlighter>(&updates, &last);
    }));
  });
  // Although nothing changed, a highlighter that was just made has not seen the text yet, so it
  // gets one update at once.
  refresh(false);  // the render's refresh: made and fed once
  EXPECT_EQ(made, 1);
  EXPECT_EQ(updates, 1);
  ASSERT_TRUE(last.has_value());
  // Replacing nothing at 0 by nothing gives an edit equal to a default one.
  EXPECT_EQ(*last, InputEdit{});
  refresh(false);  // already there: left alone
  EXPECT_EQ(updates, 1);
  // A change reaches the existing highlighter; the factory is not asked again.
  refresh(true);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(made, 1);
  // The reset empties the slot but keeps the factory, so the next refresh makes a second
  // highlighter even with the changed flag off.
  f.with([](auto& s, Window&, auto& cx) { s.reset_highlighter(cx); });
  refresh(false);
  EXPECT_EQ(made, 2);
}

TEST(TextStateHighlighter, ReplacementInputEditClampsToTheTexts) {
  const Rope old_text("ab\ncd");
  const Rope new_text("ab\nXYZd");
  // Replaces the "c" at byte 3 by the three bytes "XYZ": the old end is 4 and the new end 3 + 3 =
  // 6. Row 1 starts at byte 3, so the end columns are 1 and 3.
  const InputEdit edit = dedo_rive::input::replacement_input_edit(old_text, new_text, {3, 4}, 3);
  EXPECT_EQ(edit.start_byte, 3u);
  EXPECT_EQ(edit.old_end_byte, 4u);
  EXPECT_EQ(edit.new_end_byte, 6u);
  EXPECT_EQ(edit.start_point.row, 1u);
  EXPECT_EQ(edit.old_end_point.column, 1u);
  EXPECT_EQ(edit.new_end_point.column, 3u);
  // Each offset is held to the text it belongs to: 40 and 50 become 5, the length of the old text,
  // and the new end, 9 bytes further on, stops at 7, the length of the new one.
  const InputEdit past = dedo_rive::input::replacement_input_edit(old_text, new_text, {40, 50}, 9);
  EXPECT_EQ(past.start_byte, 5u);
  EXPECT_EQ(past.old_end_byte, 5u);
  EXPECT_EQ(past.new_end_byte, 7u);
}

}  // namespace
}  // namespace kit_text_state_test
