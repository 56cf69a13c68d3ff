// The code editor's carets, edits and highlighter through the display map its state installs:
// soft-wrapped rows, folds and the highlighter's edit feed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/input/base/field_display_map.h"
#include "kit/base/input/base/movement.h"
#include "tests/kit/text/state/state_fixture.h"

namespace kit_text_state_test {
namespace {

using dedo_rive::input::CursorText;
using dedo_rive::input::FieldDisplayMap;
using dedo_rive::input::FoldRange;
using dedo_rive::input::HighlightEditStep;
using dedo_rive::input::IndexWithAffinity;
using dedo_rive::input::InputEdit;
using dedo_rive::input::InputHighlighter;
using dedo_rive::input::LaidOutLines;
using dedo_rive::input::PixelPoint;
using dedo_rive::input::Rope;

// A layout that laid out no line: vertical moves then land at the start of their target row.
struct NothingLaidOut final : LaidOutLines {
  size_t line_count() const override { return 0; }
  size_t buffer_row(size_t) const override { return 0; }
  size_t line_start(size_t) const override { return 0; }
  size_t display_rows(size_t) const override { return 0; }
  std::optional<size_t> line_for_row(size_t) const override { return std::nullopt; }
  std::optional<PixelPoint> position_for_index(size_t, size_t, bool) const override { return std::nullopt; }
  std::optional<IndexWithAffinity> closest_index_for_position(size_t, PixelPoint) const override {
    return std::nullopt;
  }
  float row_height() const override { return 16; }
  float first_line_top() const override { return 0; }
  float text_x() const override { return 0; }
};

template <class M>
FieldDisplayMap& map_of(InputBaseState<M>& s) {
  auto* map = dynamic_cast<FieldDisplayMap*>(s.display_map.get());
  EXPECT_NE(map, nullptr);
  return *map;
}

// A wrap width narrower than any character: every character is a row of its own.
template <class M>
void wrap_every_character(StateFixture<M>& f) {
  f.with([](auto& s, Window&, auto& cx) { s.display_map->on_layout_changed(zoda::Pixels(1), cx.app()); });
}

template <class M>
void fold(StateFixture<M>& f, size_t first, size_t last) {
  f.with([&](auto& s, Window&, auto&) {
    auto& map = map_of(s).map();
    map.folds().set_candidates({FoldRange(first, last)});
    map.folds().set_folded(first, true);
    map.sync_folds();
  });
}

TEST(EditorDisplay, EveryModeStartsWithAnUnwrappedMapOfItsText) {
  StateFixture<InputMode> input;
  StateFixture<TextareaMode> area;
  StateFixture<EditorMode> editor;
  area.set_value("ab\ncd\n");
  editor.set_value("ab\ncd\n");
  EXPECT_EQ(input.read([](const auto& s) { return s.display_map->wrap_row_count(); }), 1u);
  EXPECT_EQ(area.read([](const auto& s) { return s.display_map->wrap_row_count(); }), 3u);
  EXPECT_EQ(editor.read([](const auto& s) { return s.display_map->rows()->display_row_count(); }), 3u);

  // The text area measures nothing until it gets a width, then wraps the text it has by then.
  EXPECT_EQ(area.read([](const auto& s) { return s.display_map->rows(); }), nullptr);
  area.type("e");
  const int before = area.fonts->layout_line_calls.load();
  area.with([](auto& s, Window&, auto& cx) { s.display_map->on_layout_changed(std::nullopt, cx.app()); });
  EXPECT_EQ(area.fonts->layout_line_calls.load(), before);
  wrap_every_character(area);
  EXPECT_EQ(area.text(), "eab\ncd\n");
  EXPECT_EQ(area.read([](const auto& s) { return s.display_map->wrap_row_count(); }), 6u);
  EXPECT_EQ(area.read([](const auto& s) { return s.display_map->rows()->display_row_count(); }), 6u);
}

TEST(EditorDisplay, HomeAndEndGoByDisplayRowsInTheSoftWrappedEditor) {
  StateFixture<EditorMode> f;
  f.set_value("abc\nde");
  wrap_every_character(f);
  // "abc" is the rows a|b|c; offset 2 is the end of row b with affinity, the start of row c without.
  struct Case {
    const char* name;
    size_t offset;
    bool affinity;
    size_t home;
    size_t end;
  };
  const Case cases[] = {
      {"inside row b", 1, false, 0, 2},  // 1 is row b's start: Home goes on to the line's
      {"end of row b", 2, true, 1, 3},   // 2 is row b's end: End goes on to the line's
      {"start of row c", 2, false, 0, 3},
      {"line end", 3, false, 2, 3},
  };
  f.read([&](const auto& s) {
    const CursorText t = s.cursor_text();
    EXPECT_TRUE(t.home_end_by_display_row);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(dedo_rive::input::start_of_line_at(t, c.offset, c.affinity), c.home);
      EXPECT_EQ(dedo_rive::input::end_of_line_at(t, c.offset, c.affinity), c.end);
    }
    return 0;
  });

  // A text area wraps too, but Home and End keep to buffer lines.
  StateFixture<TextareaMode> area;
  area.set_value("abc\nde");
  wrap_every_character(area);
  area.read([](const auto& s) {
    const CursorText t = s.cursor_text();
    EXPECT_EQ(dedo_rive::input::start_of_line_at(t, 2, true), 0u);
    EXPECT_EQ(dedo_rive::input::end_of_line_at(t, 1, false), 3u);
    return 0;
  });
}

TEST(EditorDisplay, VerticalMovesCountDisplayRows) {
  StateFixture<EditorMode> f;
  f.set_value("abc\nde\nf\ng\nh");
  wrap_every_character(f);
  const NothingLaidOut layout;
  auto target = [&](size_t offset, ptrdiff_t rows) {
    return f.read([&](const auto& s) {
      CursorText t = s.cursor_text();
      t.layout = &layout;
      return dedo_rive::input::vertical_target(t, offset, std::nullopt, false, rows).index;
    });
  };
  EXPECT_EQ(target(0, 1), 1u);   // a -> b, in the same line
  EXPECT_EQ(target(1, 3), 5u);   // b -> c, d -> e
  EXPECT_EQ(target(5, -2), 2u);  // e -> d -> c
  // Lines 2 and 3 folded under line 1: one row down from "de" is "h".
  fold(f, 1, 4);
  EXPECT_EQ(f.read([](const auto& s) { return s.display_map->rows()->display_row_count(); }), 6u);
  EXPECT_EQ(target(4, 2), 11u);   // d -> e -> h
  EXPECT_EQ(target(11, -1), 5u);  // h -> e
}

TEST(EditorDisplay, OneStepMovesJumpOverFoldsThatFollowEdits) {
  StateFixture<EditorMode> f;
  f.set_value("a\nb\nc\nd\ne\nf");  // line starts 0 2 4 6 8 10
  fold(f, 1, 4);
  auto step = [&](size_t offset, bool forward) {
    return f.read([&](const auto& s) {
      const CursorText t = s.cursor_text();
      return forward ? dedo_rive::input::next_boundary(t, offset) : dedo_rive::input::previous_boundary(t, offset);
    });
  };
  EXPECT_EQ(step(3, true), 8u);   // the end of "b" into the fold: onto its last line
  EXPECT_EQ(step(8, false), 3u);  // back: the end of its first line
  EXPECT_EQ(step(0, true), 1u);   // outside the fold: one character

  // A line inserted above moves the fold down a line.
  f.set_selections({caret(0, 0)});
  f.type("x\n");
  ASSERT_EQ(f.text(), "x\na\nb\nc\nd\ne\nf");
  EXPECT_EQ(step(5, true), 10u);
  EXPECT_EQ(step(10, false), 5u);
  // An edit inside the fold drops it.
  f.set_selections({caret(0, 7)});
  f.type("y");
  EXPECT_EQ(step(5, true), 6u);
}

TEST(EditorDisplay, AnEditRewrapsOnlyItsLine) {
  StateFixture<EditorMode> f;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "ab\n";
  f.set_value(text);
  wrap_every_character(f);
  EXPECT_EQ(f.read([](const auto& s) { return s.display_map->wrap_row_count(); }), 81u);

  const int before = f.fonts->layout_line_calls.load();
  f.set_selections({caret(0, 30)});  // line 10
  f.type("c");
  // The line, then each of its three rows: at most one shaping each.
  EXPECT_LE(f.fonts->layout_line_calls.load() - before, 4);
  EXPECT_EQ(f.read([](const auto& s) { return s.display_map->wrap_row_count(); }), 82u);

  // The rows equal those of a map filled afresh with the new text.
  f.with([](auto& s, Window&, auto& cx) {
    FieldDisplayMap fresh(map_of(s).map().wrapper().font(), map_of(s).map().wrapper().font_size(), zoda::Pixels(1),
                          s.text, true, cx.app());
    for (size_t row = 0; row < fresh.wrap_row_count(); ++row)
      ASSERT_EQ(s.display_map->rows()->display_point_to_offset(row, 0), fresh.display_point_to_offset(row, 0)) << row;
  });
}

struct RecordingHighlighter final : InputHighlighter {
  std::vector<InputEdit>* updates;
  std::vector<size_t>* batches;
  std::vector<std::string>* texts;
  RecordingHighlighter(std::vector<InputEdit>* u, std::vector<size_t>* b, std::vector<std::string>* t)
      : updates(u), batches(b), texts(t) {}
  zoda::SharedString language() const override { return "test"; }
  void update(const std::optional<InputEdit>& edit, const Rope& text, bool, Window&, App&) override {
    updates->push_back(edit.value_or(InputEdit{}));
    texts->push_back(text.to_string());
  }
  void update_batch(std::span<const HighlightEditStep> steps, bool folding, Window& w, App& cx) override {
    batches->push_back(steps.size());
    InputHighlighter::update_batch(steps, folding, w, cx);
  }
  std::vector<zoda::style::Highlight> styles(zoda::style::Range, const dedo_rive::input::HighlightStyleResolver&) override {
    return {};
  }
  std::vector<FoldRange> fold_ranges() override { return {}; }
  std::vector<FoldRange> fold_ranges_for_edit(size_t, size_t, const Rope&) override { return {}; }
};

TEST(EditorDisplay, TheHighlighterIsToldOfEachEdit) {
  StateFixture<EditorMode> f;
  std::vector<InputEdit> updates;
  std::vector<size_t> batches;
  std::vector<std::string> texts;
  f.set_value("ab\ncd");
  f.with([&](auto& s, Window&, auto&) {
    s.layout_mode.set_highlighter_factory(
        std::make_shared<const zoda::Callback<std::unique_ptr<InputHighlighter>(std::string_view) const>>(
            [&](std::string_view) { return std::make_unique<RecordingHighlighter>(&updates, &batches, &texts); }));
  });

  f.set_selections({caret(0, 4)});
  f.type("X");
  InputEdit one;
  one.start_byte = one.old_end_byte = 4;
  one.new_end_byte = 5;
  one.start_point = one.old_end_point = {1, 1};
  one.new_end_point = {1, 2};
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0], one);
  EXPECT_EQ(texts[0], "ab\ncXd");
  EXPECT_TRUE(batches.empty());

  // Two carets: one batch of two steps, each with the text right after it.
  f.set_selections({caret(0, 1), caret(1, 5)});
  f.type("-");
  EXPECT_EQ(f.text(), "a-b\ncX-d");
  ASSERT_EQ(batches, std::vector<size_t>{2});
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_EQ(texts[1], "ab\ncX-d");
  EXPECT_EQ(texts[2], "a-b\ncX-d");
  EXPECT_EQ(updates[1].start_byte, 5u);
  EXPECT_EQ(updates[2].start_byte, 1u);

  // Undo reaches it too.
  f.undo();
  EXPECT_EQ(f.text(), "ab\ncXd");
  EXPECT_GT(updates.size(), 3u);
  EXPECT_EQ(texts.back(), "ab\ncXd");
}

}  // namespace
}  // namespace kit_text_state_test
