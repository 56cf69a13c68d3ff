// The text element: its arithmetic, what prepaint lays out in each mode, the layers paint draws,
// the layout it commits back, and the geometry the platform's text input reads from it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "field_page.h"
#include "kit/base/input/base/editor_scrollbar.h"
#include "kit/base/input/editor/highlighter.h"
#include "zoda/scene/path_builder.h"
#include "zoda/text_system/text_system.h"

namespace kit_text_element_test {
namespace {

using dedo_rive::input::bottom_slack;
using dedo_rive::input::calculate_visible_range;
using dedo_rive::input::CodeEditorLayout;
using dedo_rive::input::CursorText;
using dedo_rive::input::FoldRange;
using dedo_rive::input::follow_margin;
using dedo_rive::input::gutter_digits;
using dedo_rive::input::HighlightStyleResolver;
using dedo_rive::input::InputEdit;
using dedo_rive::input::InputHighlighter;
using dedo_rive::input::line_number_label;
using dedo_rive::input::LongestLineKey;
using dedo_rive::input::Rope;
using dedo_rive::input::VisibleRange;

// ---- arithmetic

TEST(TextElementArithmetic, GutterDigitsAndLineNumbers) {
  // A row pairs a line count with the digits the gutter should reserve for it, so a new boundary
  // is one more entry in the list below.
  struct Case {
    size_t lines;
    uint32_t digits;
  };
  // The count has a floor and a ceiling: 0, 1 and 999 lines all reserve three digits, 1000 is the
  // first to need four, and 20,000,000, an eight-digit number, still gets seven.
  for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{999, 3}, Case{1000, 4}, Case{12'345, 5}, Case{20'000'000, 7}})
    EXPECT_EQ(gutter_digits(c.lines), c.digits) << c.lines;
  // The label takes a zero-based line index and the digit count, and pads on the left: index 4 is
  // shown as 5, behind two spaces to fill three columns. Right alignment keeps the numbers in one
  // column.
  EXPECT_EQ(line_number_label(4, 3), "  5");
  EXPECT_EQ(line_number_label(19'999'999, 7), "9999999");  // the highest number shown
  EXPECT_EQ(line_number_label(12'344, 5), "12345");
}

TEST(TextElementArithmetic, VisibleRangeWithOverscan) {
  // 100 unwrapped lines, line height 20, viewport 200, scrolled to -390: rows 19 to 30.
  const VisibleRange r = calculate_visible_range(nullptr, 100, 20, 200, -390, false);
  // The first row is 390 / 20 = 19.5 rounded down, and its top is 19 * 20 = 380, not the scroll
  // offset itself. The viewport ends at 390 + 200 = 590, inside row 29, so rows 30 and 31 lie
  // below it. end_line is exclusive.
  EXPECT_EQ(r.start_line, 19u);
  EXPECT_EQ(r.end_line, 32u);
  EXPECT_EQ(r.top.value, 380.0f);
  // The list holds one entry per line of the half-open range: 32 - 19 = 13 entries, from 19 to 31.
  ASSERT_EQ(r.lines.size(), 13u);
  EXPECT_EQ(r.lines.front(), 19u);
  EXPECT_EQ(r.lines.back(), 31u);
  // Near the end the overscan stops at the last line; nothing to show gives an empty range.
  EXPECT_EQ(calculate_visible_range(nullptr, 10, 20, 200, -100, false).end_line, 10u);
  EXPECT_TRUE(calculate_visible_range(nullptr, 0, 20, 200, 0, false).lines.empty());
}

// Both functions take the line height first and answer in pixels, so the expectations are
// multiples of 20.
TEST(TextElementArithmetic, FollowMarginsAndBottomSlack) {
  struct Margin {
    float viewport;
    std::optional<uint32_t> rows;
    float lines;
  };
  // At line height 20 a viewport of 400 holds 20 rows and keeps one line of margin, and 600 holds
  // 30 rows and keeps three. The explicit row count of 10 gives six lines, though its viewport of
  // 240 holds only 12 rows.
  for (const Margin& c : {Margin{400, {}, 1}, Margin{600, {}, 3}, Margin{240, 10u, 6}})
    EXPECT_EQ(follow_margin(20, c.viewport, c.rows, false), 20 * c.lines) << c.viewport;
  EXPECT_EQ(follow_margin(20, 600, {}, true), 20.0f);  // auto-grow keeps one line
  // Without a row count the slack is three lines, 3 * 20 = 60. In the next case the count of 10
  // decides instead, 10 * 20 = 200.
  EXPECT_EQ(bottom_slack(20, 400, {}, false, 0), 60.0f);
  EXPECT_EQ(bottom_slack(20, 400, 10u, true, 0), 200.0f);
  // The completion's 80 px replace the usual 60 because they are the larger; a sum would have
  // given 140.
  EXPECT_EQ(bottom_slack(20, 400, {}, false, 80), 80.0f);  // room for an inline completion
}

TEST(TextElementArithmetic, LongestLineKeysDifferInOneFeature) {
  LongestLineKey a{3, 7, 120, zoda::font(".VavMono"), Pixels(16), std::nullopt};
  LongestLineKey b = a;
  EXPECT_EQ(a, b);
  // Only the font's features change here, family and size staying the same. Features such as calt
  // can change how text is shaped, so two keys that differ in them must not compare equal.
  b.font.features = zoda::text_system::FontFeatures(std::vector<zoda::text_system::FontFeature>{{zoda::SharedString("calt"), 0}});
  EXPECT_NE(a, b);
  // Starting again from a leaves the wrap width as the only difference. With the features still
  // changed, the last check would pass without looking at the width.
  b = a;
  b.wrap_width = Pixels(100);
  EXPECT_NE(a, b);
}

// ---- prepaint

TEST(TextElementLayout, GutterWidthAndWrapWidthByMode) {
  FieldPage<EditorMode> editor;
  // An empty document still gets the three-digit minimum, so the width is 3 * 8 + 6 + 18 = 48.
  EXPECT_EQ(editor.layout().gutter_width.value, 3 * kAdvance + 6 + 18);  // "+++", the padding, the chevrons
  ASSERT_TRUE(editor.layout().wrap_width);
  // The text wraps at what the gutter leaves, less 10 px on the right: 300 - 48 - 10 = 242. The
  // text area below has no gutter and loses only the 10, which gives 290.
  EXPECT_EQ(editor.layout().wrap_width->value, 300 - 48 - 10);

  // Turning off both numbers and folding removes the digits' 24 px and the chevrons' 18 px. The 6
  // px of padding stay, so an editor's gutter does not shrink to zero.
  FieldPage<EditorMode> bare(300, 200, [](auto& s, Window&, auto&) {
    s.layout_mode.editor_mut()->line_number = false;
    s.layout_mode.editor_mut()->folding = false;
  });
  bare.draw();
  EXPECT_EQ(bare.layout().gutter_width.value, 6.0f);

  FieldPage<TextareaMode> area;
  EXPECT_EQ(area.layout().gutter_width.value, 0.0f);
  EXPECT_EQ(area.layout().wrap_width->value, 290.0f);
}

TEST(TextElementLayout, ScrollbarRecordReplacedEveryFrame) {
  FieldPage<EditorMode> page(300, 200);
  std::string text;
  // Each pass ends in a line feed, so the text has 51 lines, the last one empty. That is where the
  // 51 rows of the expected content height come from.
  for (int i = 0; i < 50; ++i) text += "x\n";
  page.set_value(text);
  page.settle();
  const Bounds<Pixels> field = page.field_bounds();
  // The lambda returns a copy of the state's record at the time of the call. It has to be called
  // again after a draw, as a copy kept from before would still hold the old frame's values.
  const auto bar = [&] { return page.read([](const auto& s) { return s.scrollbar_layout; }); };
  ASSERT_TRUE(bar());
  const float g = 48 - 6;  // the gutter less 6, the left padding being 0
  // With a 48 px gutter the bar's box starts 42 px into the field and is 300 - 42 = 258 wide,
  // while its height is the field's full 200.
  EXPECT_EQ(bar()->bounds.origin.x.value, field.origin.x.value + g);
  EXPECT_EQ(bar()->bounds.size.width.value, 300 - g);
  EXPECT_EQ(bar()->bounds.size.height.value, 200.0f);
  EXPECT_EQ(bar()->content_size.height.value, 51 * kLineHeight + 3 * kLineHeight);  // rows and the slack
  EXPECT_TRUE(bar()->soft_wrap);
  // This writes only to the scroll handle. The record is expected to show the new offset after the
  // draw that follows, which is what ties it to the frame.
  page.with([](auto& s, Window&, auto&) { s.scroll_handle.set_offset({Pixels(0), Pixels(-100)}); });
  page.draw();
  EXPECT_EQ(bar()->scroll_offset.y.value, -100.0f);
}

TEST(TextElementLayout, VisibleRangeFollowsTheScrollOffset) {
  FieldPage<TextareaMode> page(300, 200);
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
  page.set_value(text);
  page.settle();
  page.with([](auto& s, Window&, auto&) { s.scroll_handle.set_offset({Pixels(0), Pixels(-390)}); });
  page.draw();
  const LastLayout l = page.layout();
  EXPECT_EQ(l.start_line, 19u);
  EXPECT_EQ(l.end_line, 32u);
  EXPECT_EQ(l.visible_top.value, 380.0f);
  EXPECT_EQ(l.line(40), nullptr);  // scrolled out of view
  EXPECT_NE(l.line(20), nullptr);
  EXPECT_EQ(l.line_start_offsets.front(), text.find("line 19"));
}

// A highlighter that styles every range it is asked for and counts what it is asked.
struct CountingHighlighter final : InputHighlighter {
  // Both pointers lead into storage owned by the test, because the highlighter itself is handed
  // over as a unique_ptr. That storage has to outlive the page that holds the highlighter.
  std::vector<zoda::style::Range>* asked;
  size_t* fold_calls;
  CountingHighlighter(std::vector<zoda::style::Range>* a, size_t* f) : asked(a), fold_calls(f) {}
  zoda::SharedString language() const override { return zoda::SharedString("test"); }
  void update(const std::optional<InputEdit>&, const Rope&, bool, Window&, App&) override {}
  // The answer is a single bold run covering exactly the range asked for, so one entry in asked
  // stands for one request and the styled text differs from unstyled text.
  std::vector<zoda::style::Highlight> styles(zoda::style::Range range, const HighlightStyleResolver&) override {
    asked->push_back(range);
    zoda::style::HighlightStyle bold;
    bold.font_weight = zoda::FontWeight(700);
    return {{range, bold}};
  }
  std::vector<FoldRange> fold_ranges() override {
    ++*fold_calls;
    return {FoldRange{0, 2}};
  }
  std::vector<FoldRange> fold_ranges_for_edit(size_t, size_t, const Rope&) override { return {}; }
};

// Declare the log before the page that uses it. Locals are destroyed in reverse order, so the
// highlighters inside the page go first and their pointers into the log stay valid until then.
struct HighlighterLog {
  std::vector<zoda::style::Range> asked;
  size_t fold_calls = 0;
  size_t made = 0;
};

// The factory ignores the language name and captures the log by raw pointer. Each highlighter it
// makes reports to that same log, so the counts run on if the field asks for another one.
dedo_rive::input::HighlighterFactory counting_factory(HighlighterLog* log) {
  return std::make_shared<const zoda::Callback<std::unique_ptr<InputHighlighter>(std::string_view) const>>(
      [log](std::string_view) -> std::unique_ptr<InputHighlighter> {
        ++log->made;
        return std::make_unique<CountingHighlighter>(&log->asked, &log->fold_calls);
      });
}

TEST(TextElementLayout, LinesOverTenThousandBytesAreNotHighlighted) {
  HighlighterLog log;
  FieldPage<EditorMode> page(300, 200, [&](auto& s, Window&, auto&) {
    s.layout_mode.editor_mut()->language.set_name("test");
    s.layout_mode.set_highlighter_factory(counting_factory(&log));
  });
  // The first line covers bytes 0 to 10,000, exactly at the limit. The second starts at 10,001,
  // after the feed, and is one byte longer than the limit, so the pair tests both sides of it.
  page.set_value(std::string(10'000, 'a') + "\n" + std::string(10'001, 'b') + "\nc");
  page.settle();
  // Without this check the loop below would pass on an empty list, that is, when the highlighter
  // was not consulted at all.
  ASSERT_FALSE(log.asked.empty());
  for (const zoda::style::Range& r : log.asked) {
    // A range is wrong when it contains byte 10,001, the first of the long line. A range that ends
    // at 10,000 or 10,001 does not contain it, as the end is exclusive.
    EXPECT_FALSE(r.start <= 10'001 && r.end > 10'001) << r.start << ".." << r.end;  // never the long line
  }
  // The line of exactly 10,000 bytes is asked for whole, from its first byte to its last, so the
  // limit itself still counts as short enough.
  EXPECT_EQ(log.asked.front().start, 0u);
  EXPECT_EQ(log.asked.front().end, 10'000u);
}

// A highlighter that keeps a version per line as a reading highlighter does: lines an edit
// touches get new ones, the others move with their text.
struct VersionedHighlighter final : InputHighlighter {
  // The test owns the request list, the versions and the counter, and can therefore change a
  // line's version behind the highlighter's back, as its last step does.
  std::vector<zoda::style::Range>* asked;
  std::vector<uint64_t>* versions;
  uint64_t* next;
  VersionedHighlighter(std::vector<zoda::style::Range>* a, std::vector<uint64_t>* v, uint64_t* n)
      : asked(a), versions(v), next(n) {}
  zoda::SharedString language() const override { return zoda::SharedString("test"); }
  // Keeps one version per line in step with the text. It relies on the list having matched the
  // lines before the edit, since the rows of the edit are used directly as positions in it.
  void update(const std::optional<InputEdit>& edit, const Rope& text, bool, Window&, App&) override {
    std::vector<uint64_t>& v = *versions;
    // With no edit to follow, or no versions yet, nothing can be carried over, so each line gets a
    // number of its own and the whole text counts as changed.
    if (!edit || v.empty()) {
      v.assign(text.line_count(), 0);
      for (uint64_t& each : v) each = ++*next;
      return;
    }
    const size_t s = edit->start_point.row;
    // The rows the edit replaced go, both ends included, and the rows it left take their place.
    // For "zz\n" put in at offset 0, row 0 is erased and rows 0 and 1 are inserted, so the
    // versions of the old rows 1 to 3 move to rows 2 to 4.
    v.erase(v.begin() + std::ptrdiff_t(s), v.begin() + std::ptrdiff_t(edit->old_end_point.row + 1));
    // The counter only goes up, so a new version cannot equal one given out earlier, and a line
    // that was touched cannot pass for unchanged.
    for (size_t row = s; row <= edit->new_end_point.row; ++row) v.insert(v.begin() + std::ptrdiff_t(row), ++*next);
  }
  std::vector<zoda::style::Highlight> styles(zoda::style::Range range, const HighlightStyleResolver&) override {
    asked->push_back(range);
    zoda::style::HighlightStyle bold;
    bold.font_weight = zoda::FontWeight(700);
    return {{range, bold}};
  }
  // Versions given out start at 1, because the counter is raised before it is used, so 0 is left
  // to mean a row without one.
  uint64_t line_version(size_t row) const override { return row < versions->size() ? (*versions)[row] : 0; }
  std::vector<FoldRange> fold_ranges() override { return {}; }
  std::vector<FoldRange> fold_ranges_for_edit(size_t, size_t, const Rope&) override { return {}; }
};

// A frame showing what the last one showed styles and shapes none of it (a caret's blink); an
// edit styles and shapes only the lines whose text or runs changed, wherever lines moved.
TEST(TextElementLayout, LinesThatShowTheSameAreKeptFromTheLastFrame) {
  // These are declared ahead of the page because the factory captures them by reference and the
  // highlighter keeps pointers to them for as long as the page lives.
  std::vector<zoda::style::Range> asked;
  std::vector<uint64_t> versions;
  uint64_t next = 0;
  FieldPage<EditorMode> page(300, 200, [&](auto& s, Window&, auto&) {
    s.layout_mode.editor_mut()->language.set_name("test");
    s.layout_mode.set_highlighter_factory(
        std::make_shared<const zoda::Callback<std::unique_ptr<InputHighlighter>(std::string_view) const>>(
            [&](std::string_view) -> std::unique_ptr<InputHighlighter> {
              return std::make_unique<VersionedHighlighter>(&asked, &versions, &next);
            }));
  });
  page.set_value("aa\nbb\ncc\ndd");
  page.settle();
  // The shaped rows of each laid-out line: the same object when the line was kept.
  using Shaped = std::shared_ptr<const zoda::text_system::ShapedLine>;
  // Returns owning pointers, not addresses. While the earlier frame's list is held its objects
  // stay alive, so a newly shaped line cannot land at an old address and look kept.
  const auto shaped = [&] {
    std::vector<Shaped> out;
    const LastLayout l = page.layout();
    // std::get throws when the row holds the other kind of content. The lines here are two or
    // three letters long and fit on one row, so looking at rows[0] covers the whole line.
    for (const dedo_rive::input::LineLayout& line : *l.lines) out.push_back(std::get<Shaped>(line.rows[0].content));
    return out;
  };
  const auto texts = [&] {
    std::vector<std::string> out;
    const LastLayout l = page.layout();
    for (const dedo_rive::input::LineLayout& line : *l.lines) out.emplace_back(line.rows[0].text.view());
    return out;
  };
  // Gives the byte range of a line without its line feed, read from the text as it is at the time
  // of the call, so it must be called after the step's change.
  const auto line_range = [&](size_t line) {
    return page.read([&](const auto& s) {
      return zoda::style::Range{s.text.line_start_offset(line), s.text.line_end_offset(line)};
    });
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<int> kept_from;  // per line: the line of the frame before it is kept from, or -1
  };
  // The steps build on one another, each compared with the frame the step before it left. Offset 4
  // in the first edit falls between the two letters of "bb". The third step adds a line, so it and
  // the last one list five entries.
  const Step steps[] = {
      {"a redraw", [&] {}, {0, 1, 2, 3}},
      {"a letter typed in line 1",
       [&] { page.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges({{{4, 4}, "x"}}, w, cx); }); },
       {0, -1, 2, 3}},
      {"a line put in above them all",
       [&] { page.with([](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges({{{0, 0}, "zz\n"}}, w, cx); }); },
       {-1, -1, 1, 2, 3}},
      // Read again with other runs, its text unchanged.
      {"line 3 with new runs", [&] { versions[3] = ++next; }, {0, 1, 2, -1, 4}},
  };
  for (const Step& step : steps) {
    // The old pointers are taken before the change, since the draw that follows replaces the
    // layout they come from.
    const std::vector<Shaped> before = shaped();
    step.change();
    // Clearing the list after the change and just before the draw means it holds only what this
    // frame asked for, not requests made by the edit itself.
    asked.clear();
    page.draw();
    const std::vector<Shaped> after = shaped();
    ASSERT_EQ(after.size(), step.kept_from.size()) << step.what;
    std::vector<zoda::style::Range> styled;
    for (size_t line = 0; line < after.size(); ++line) {
      if (step.kept_from[line] >= 0) {
        EXPECT_EQ(after[line], before[size_t(step.kept_from[line])]) << step.what << ", line " << line;
      } else {
        // A line laid out again must match none of the old objects, not just differ from the one
        // at its own index. Otherwise a line wrongly taken from a neighbour would pass.
        for (const Shaped& old : before) EXPECT_NE(after[line], old) << step.what << ", line " << line;
        styled.push_back(line_range(line));
      }
    }
    // Consecutive lines laid out again are styled together.
    std::vector<zoda::style::Range> grouped;
    for (const zoda::style::Range& r : styled) {
      // Ranges leave out the line feed, so the next line starts one byte after the end of the one
      // before. With "zz" at 0 to 2 and "aa" at 3 to 5, the two merge into a single request of 0
      // to 5.
      if (!grouped.empty() && grouped.back().end + 1 == r.start) grouped.back().end = r.end;
      else grouped.push_back(r);
    }
    // For the plain redraw nothing was laid out again, so grouped is empty and this demands that
    // the highlighter was not asked at all.
    EXPECT_EQ(asked, grouped) << step.what;
    // Kept or not, every line shows its own text.
    const std::string text = page.read([](const auto& s) { return s.text.to_string(); });
    std::vector<std::string> lines;
    for (size_t at = 0;;) {
      const size_t feed = text.find('\n', at);
      // After the last feed, find gives npos and npos - at is a huge count, which substr cuts to
      // the rest of the text. The last line is thus stored before the loop ends, even when it is
      // empty.
      lines.push_back(text.substr(at, feed - at));
      if (feed == std::string::npos) break;
      at = feed + 1;
    }
    EXPECT_EQ(texts(), lines) << step.what;
  }

  // Without a highlighter a redraw keeps every line too.
  FieldPage<TextareaMode> area;
  area.set_value("one\ntwo");
  area.settle();
  // Holding the first layout across the draw keeps its shaped lines at hand for the pointer
  // comparison below, where equal pointers mean that nothing was shaped again.
  const LastLayout first = area.layout();
  area.draw();
  const LastLayout again = area.layout();
  ASSERT_EQ(again.lines->size(), 2u);
  for (size_t line = 0; line < 2; ++line)
    EXPECT_EQ(std::get<Shaped>((*again.lines)[line].rows[0].content), std::get<Shaped>((*first.lines)[line].rows[0].content));
}

TEST(TextElementLayout, MaskedFieldShowsBulletsAndSelectsThroughThem) {
  FieldPage<InputMode> page(300, 20, [](auto& s, Window&, auto& cx) { s.set_masked(true, cx); });
  page.set_value("abc");
  page.focus();
  // The selection is given in bytes of the value, 1 to 2, but what is shown is three bullets of
  // three bytes each. It has to be mapped to bytes 3 to 6 of the bullets before it can be painted.
  page.set_selection(1, 2);
  page.settle();
  const LastLayout l = page.layout();
  ASSERT_EQ(l.lines->size(), 1u);
  EXPECT_EQ((*l.lines)[0].len, 9u);  // three bullets of three bytes
  const Bounds<Pixels> field = page.field_bounds();
  std::vector<Prim> selection = page.painted(page.style().selection_color);
  ASSERT_EQ(selection.size(), 1u);
  // The painted rectangle covers the second bullet: it starts one advance, 8 px, into the field
  // and is one advance wide. Unmapped offsets would fall inside the first bullet.
  EXPECT_NEAR(selection[0].bounds.origin.x.value, field.origin.x.value + kAdvance, 0.01);
  EXPECT_NEAR(selection[0].bounds.size.width.value, kAdvance, 0.01);
}

TEST(TextElementLayout, DegenerateBoundsStillDraw) {
  // No room at all, or less than one character: every line still gets rows, nothing aborts.
  for (const float width : {0.0f, 1.0f, 5.0f}) {
    FieldPage<TextareaMode> area(width, width);
    // The text has a two-byte letter, which a forced break must not split, and an empty line,
    // which still needs a row of its own.
    area.set_value("hello w\u00f6rld\n\nmore");
    area.settle();
    const LastLayout l = area.layout();
    ASSERT_FALSE(l.visible_lines.empty()) << width;
    for (const dedo_rive::input::LineLayout& line : *l.lines) EXPECT_GE(line.rows.size(), 1u) << width;
    // In the editor the default gutter alone takes 48 px, more than these boxes have. A width of 5
    // leaves 5 - 48 - 10 = -53 for the text, and the layout has to cope with that.
    FieldPage<EditorMode> editor(width, width);
    editor.set_value("fn main() {}\n");
    editor.settle();
    EXPECT_FALSE(editor.layout().visible_lines.empty()) << width;
  }
}

// ---- the platform text input's geometry

TEST(TextElementGeometry, MaskedOffsetsGoThroughTheBullets) {
  FieldPage<InputMode> page(300, 20, [](auto& s, Window&, auto& cx) { s.set_masked(true, cx); });
  page.set_value("abc");
  page.settle();
  const Bounds<Pixels> field = page.field_bounds();
  page.in_window([&](Window& w, App& app) {
    page.state->update(app, [&](auto& s, auto& cx) {
      // The second character is the second bullet, one advance wide.
      std::optional<Bounds<Pixels>> b = s.bounds_for_range({1, 2}, field, w, cx);
      ASSERT_TRUE(b);
      // The range counts UTF-16 units, in which a letter of "abc" is one unit, as it is one byte
      // in the value. Its bullet is three bytes, so using the offsets unmapped in the bullets
      // would give a wrong place.
      EXPECT_EQ(b->origin.x.value, field.origin.x.value + kAdvance);
      EXPECT_EQ(b->size.width.value, kAdvance);
      // A point on the third bullet is the third character.
      std::optional<size_t> i =
          s.character_index_for_point({Pixels(field.origin.x.value + 2.2f * kAdvance), Pixels(field.origin.y.value + 5)}, w, cx);
      // 2.2 advances are 17.6 px, inside the third bullet, which spans 16 to 24 px. The answer
      // counts characters of the value, not bytes of the bullets.
      EXPECT_EQ(i, 2u);
    });
  });
}

// Caret moves measure a masked field's offsets against its bullets, one per character whatever
// its bytes: every move lands on a character boundary of the value.
TEST(TextElementGeometry, MaskedCaretMovesLandOnCharacters) {
  FieldPage<InputMode> page(300, 20, [](auto& s, Window&, auto& cx) { s.set_masked(true, cx); });
  page.set_value("a\u00e9\u20acb\U0001F600c");  // characters of 1, 2, 3, 1, 4 and 1 bytes
  page.settle();
  // The running sums of the character sizes, from the start to the length of the value. Entry i is
  // the byte offset that lies before bullet i, so the index doubles as the column.
  const std::vector<size_t> boundaries{0, 1, 3, 6, 7, 11, 12};
  page.read([&](const auto& s) {
    const CursorText t = s.cursor_text();
    ASSERT_NE(t.layout, nullptr);
    for (size_t i = 0; i < boundaries.size(); ++i) {
      const size_t at = boundaries[i];
      const std::optional<dedo_rive::input::PreferredColumn> goal = dedo_rive::input::preferred_column_at(t, at, false);
      ASSERT_TRUE(goal) << at;
      // The column depends on the number of characters before the offset and not on their bytes:
      // offset 7 has four characters before it, so it lies at 4 * 8 = 32 px.
      EXPECT_EQ(goal->x, kAdvance * float(i)) << at;
      // The field has one row, so a move up or down has nowhere to go and must return the offset
      // it started from, without rounding it to somewhere inside a character.
      for (const ptrdiff_t rows : {ptrdiff_t(-1), ptrdiff_t(1)})
        EXPECT_EQ(dedo_rive::input::vertical_target(t, at, std::nullopt, false, rows).index, at) << at << " " << rows;
      // The steps are checked against the value's own offsets: from 7, past the four-byte
      // character, the next stop is 11. The two guards leave out the ends, where the table has no
      // neighbour to compare with.
      if (i + 1 < boundaries.size()) EXPECT_EQ(dedo_rive::input::next_boundary(t, at), boundaries[i + 1]) << at;
      if (i > 0) EXPECT_EQ(dedo_rive::input::previous_boundary(t, at), boundaries[i - 1]) << at;
    }
    // A goal column between two bullets lands on the character nearer to it.
    const dedo_rive::input::PreferredColumn between{kAdvance * 3.8f, 0};
    // 3.8 * 8 = 30.4 px lies between the bullet edges at 24 and 32 and is nearer to 32. That edge
    // belongs to character 4, whose byte offset in the value is 7.
    EXPECT_EQ(dedo_rive::input::vertical_target(t, 0, between, false, 1).index, 7u);
  });
}

TEST(TextElementGeometry, AnswersFromTheLastLayout) {
  FieldPage<TextareaMode> page(300, 200);
  // Before the first paint of a field nothing is laid out.
  page.in_window([&](Window& w, App& app) {
    // This state is created but not drawn, so it has no layout to answer from, and both queries
    // have to return nothing.
    zoda::Entity<InputBaseState<TextareaMode>> fresh =
        app.new_entity<InputBaseState<TextareaMode>>([&](auto& cx) { return InputBaseState<TextareaMode>(w, cx); });
    fresh.update(app, [&](auto& s, auto& cx) {
      EXPECT_FALSE(s.bounds_for_range({0, 1}, {}, w, cx));
      EXPECT_FALSE(s.character_index_for_point({Pixels(1), Pixels(1)}, w, cx));
    });
  });
  page.set_value("\xF0\x9F\x98\x80x\nsecond line");
  // Bytes 0 to 4 are the whole emoji, selected backwards. The platform side should see the same
  // selection as two UTF-16 units with the direction kept.
  page.set_selection(0, 4, true);
  page.settle();
  const Bounds<Pixels> field = page.field_bounds();
  page.in_window([&](Window& w, App& app) {
    page.state->update(app, [&](auto& s, auto& cx) {
      std::optional<zoda::Utf16Range> adjusted;
      // Unit 1 is the second half of the emoji's surrogate pair, which cannot be returned as text
      // alone. The range is widened to the whole character, and the range really used comes back
      // through adjusted.
      EXPECT_EQ(s.text_for_range({1, 2}, adjusted, w, cx), std::optional<std::string>("\xF0\x9F\x98\x80"));
      EXPECT_EQ(adjusted, (zoda::Utf16Range{0, 2}));
      std::optional<zoda::SelectedRangeUtf16> sel = s.selected_text_range(false, w, cx);
      ASSERT_TRUE(sel);
      EXPECT_TRUE(sel->reversed);
      EXPECT_EQ(sel->range, (zoda::Utf16Range{0, 2}));
      // A point in the second line answers an offset on it; outside the field, nothing.
      std::optional<size_t> i =
          s.character_index_for_point({Pixels(field.origin.x.value + 3.2f * kAdvance), Pixels(field.origin.y.value + 25)}, w, cx);
      // The point is 25 px down, in the second row, and 3.2 advances in, so it answers the offset
      // after "sec". Counting bytes instead of units would give 9.
      EXPECT_EQ(i, 3u + 3u + 1u);  // the emoji (2 units), "x", the line feed, then "sec"
      // One pixel left of the field is already outside, and so is a point 500 px down a field that
      // is 200 px high. Neither is pulled to the nearest text.
      EXPECT_FALSE(s.character_index_for_point({Pixels(field.origin.x.value - 1), Pixels(field.origin.y.value + 5)}, w, cx));
      EXPECT_FALSE(s.character_index_for_point({Pixels(field.origin.x.value + 5), Pixels(field.origin.y.value + 500)}, w, cx));
    });
  });
}

TEST(TextElementGeometry, PointsInAScrolledFieldMapToTheRowsShown) {
  // The text origin moves up as the field scrolls; a point low in the field's box still lies on
  // a shown row.
  FieldPage<TextareaMode> page(300, 200);
  std::string text;
  // Each row is four bytes with its feed, so the offset of a row's start is its number times four.
  for (int i = 0; i < 50; ++i) text += "row\n";
  page.set_value(text);
  page.settle();
  page.with([](auto& s, Window&, auto&) { s.scroll_handle.set_offset({Pixels(0), Pixels(-100)}); });
  page.settle();
  const Bounds<Pixels> field = page.field_bounds();
  page.in_window([&](Window& w, App& app) {
    page.state->update(app, [&](auto& s, auto& cx) {
      // 190 px down the box is row 14 of the text (100 px scrolled away).
      std::optional<size_t> i =
          s.character_index_for_point({Pixels(field.origin.x.value + 4), Pixels(field.origin.y.value + 190)}, w, cx);
      // The scrolled distance is added to the point: 190 + 100 = 290, and 290 / 20 gives row 14,
      // which starts at 14 * 4 = 56. The x of 4 px is half an advance and still answers the row's
      // first offset.
      EXPECT_EQ(i, 14u * 4u);
    });
  });
}

TEST(TextElementGeometry, BoundsShiftedByTheGutter) {
  FieldPage<EditorMode> page(300, 200);
  page.set_value("hello world");
  page.settle();
  const float gutter = page.layout().gutter_width.value;
  const Bounds<Pixels> field = page.field_bounds();
  page.in_window([&](Window& w, App& app) {
    page.state->update(app, [&](auto& s, auto& cx) {
      // Units 2 to 5 are "llo". With a 48 px gutter the box starts 48 + 2 * 8 = 64 px into the
      // field, is 24 px wide and is one row high.
      std::optional<Bounds<Pixels>> b = s.bounds_for_range({2, 5}, field, w, cx);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->origin.x.value, field.origin.x.value + gutter + 2 * kAdvance);
      EXPECT_EQ(b->size.width.value, 3 * kAdvance);
      EXPECT_EQ(b->size.height.value, kLineHeight);
      EXPECT_EQ(b->origin.y.value, field.origin.y.value);
    });
  });
}

// ---- paint and the commit

TEST(TextElementPaint, CaretOnlyWhenFocusedEnabledAndActive) {
  FieldPage<InputMode> page(300, 20);
  page.set_value("hello");
  page.settle();
  const Hsla caret = page.style().cursor_color;
  // The caret is picked out by colour, kind and height, since other things may be painted in the
  // same colour. Its height is 0.85 * 20 = 17.
  const auto carets = [&] {
    std::vector<Prim> out = page.painted(caret);
    // Quads land on whole device pixels: the caret's 17 px height stays.
    std::erase_if(out, [](const Prim& p) { return p.kind != Prim::Kind::Quad || p.bounds.size.height.value != 17.0f; });
    return out;
  };
  EXPECT_TRUE(carets().empty());  // not focused
  page.focus();
  page.settle();
  EXPECT_EQ(carets().size(), 1u);
  // The caret's rectangle: 1.5 wide, 0.85 of the line tall, 1.5 below the row's top.
  const Bounds<Pixels> field = page.field_bounds();
  // The layout keeps the caret's rectangle before it is fitted to device pixels, so the fractions
  // can be compared exactly here, unlike on the painted quads.
  const std::optional<Bounds<Pixels>> rect = page.layout().cursor_bounds;
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->size.width.value, 1.5f);
  EXPECT_EQ(rect->size.height.value, 17.0f);
  EXPECT_EQ(rect->origin.y.value, field.origin.y.value + 1.5f);
  EXPECT_EQ(rect->origin.x.value, field.origin.x.value + 5 * kAdvance);  // after "hello"

  // Running until parked lets the change of activation reach the field before settle draws.
  // Without it the frame could still be that of the active window.
  page.t.platform_window(*page.handle).simulate_activation(false);
  page.t.run_until_parked();
  page.settle();
  EXPECT_TRUE(carets().empty());
  // The window is made active again first, so that being disabled is the only reason left for the
  // caret to be missing in the check that follows.
  page.t.platform_window(*page.handle).simulate_activation(true);
  page.t.run_until_parked();
  page.with([](auto& s, Window&, auto& cx) {
    s.disabled = true;
    cx.notify();
  });
  page.settle();
  EXPECT_TRUE(carets().empty());
}

TEST(TextElementPaint, SelectionsHiddenInAnInactiveWindow) {
  FieldPage<TextareaMode> page(300, 200);
  page.set_value("hello world");
  page.focus();
  page.set_selection(0, 5);
  page.settle();
  const Hsla selection = page.style().selection_color;
  // The selection lies on one row and is painted as one shape, so a count of one also shows that
  // it is not drawn twice.
  EXPECT_EQ(page.painted(selection).size(), 1u);
  page.t.platform_window(*page.handle).simulate_activation(false);
  page.t.run_until_parked();
  page.settle();
  EXPECT_TRUE(page.painted(selection).empty());
}

TEST(TextElementCommit, RepaintsOnlyWhenTheFrameChanged) {
  FieldPage<TextareaMode> page(300, 200);
  page.set_value("one\ntwo\nthree");
  page.settle();
  // A field never painted has no last bounds: its first commit always asks for another frame.
  page.with([](auto& s, Window&, auto&) { s.last_bounds.reset(); });
  page.draw();
  EXPECT_TRUE(page.wants_frame());
  page.settle();
  // Settling used up the frames asked for so far. This draw repeats the last one with nothing
  // changed in between, so a request after it would mean that the field keeps redrawing itself.
  page.draw();
  EXPECT_FALSE(page.wants_frame());  // an identical frame
  // The caret on another line, without a notification of its own: the commit asks for a frame.
  page.with([](auto& s, Window&, auto&) {
    Selection sel = s.selections.active();
    sel.start = sel.end = 5;
    s.selections.replace_all({sel});
  });
  page.draw();
  EXPECT_TRUE(page.wants_frame());
  // The wrapper was filled once and wraps the whole text.
  EXPECT_EQ(page.read([](const auto& s) { return s.display_map->wrap_row_count(); }), 3u);
}

TEST(TextElementPaint, SingleLineFieldScrollsToTheCaret) {
  // A single-line field never wraps its one row, so text longer than the field scrolls sideways
  // to keep the caret in view, soft wrap or not.
  FieldPage<InputMode> page(100, 20);
  page.set_value(std::string(40, 'x'));  // 320 px of text, the caret at its end
  page.focus();
  page.settle();
  const Bounds<Pixels> field = page.field_bounds();
  const LastLayout l = page.layout();
  ASSERT_TRUE(l.cursor_bounds);
  // The caret's bounds already include the scroll, so they must lie within the 100 px box.
  // Unscrolled, the caret would be 320 px from the left.
  EXPECT_LE(l.cursor_bounds->origin.x.value, field.origin.x.value + field.size.width.value);
  EXPECT_GE(l.cursor_bounds->origin.x.value, field.origin.x.value);
  // A negative offset means that the content has moved left. The check rules out a caret that was
  // merely clamped into the box while the text stayed where it was.
  EXPECT_LT(page.read([](const auto& s) { return s.scroll_handle.offset().x.value; }), 0.0f);
}

// Whether two painted rectangles share some area.
bool overlap(const Prim& a, const Prim& b) {
  const auto& p = a.bounds;
  const auto& q = b.bounds;
  // The comparisons are strict, so rectangles that only touch do not overlap: one that ends at x =
  // 8 and one that starts at 8 share an edge but no area. Neighbouring glyphs are thus not taken
  // for covered ones.
  return p.origin.x.value < q.origin.x.value + q.size.width.value &&
         q.origin.x.value < p.origin.x.value + p.size.width.value &&
         p.origin.y.value < q.origin.y.value + q.size.height.value &&
         q.origin.y.value < p.origin.y.value + p.size.height.value;
}

// The selection under the glyphs, the caret over them: the layers of paint in each mode.
template <class M>
void expect_layer_order() {
  FieldPage<M> page(300, std::is_same_v<M, InputMode> ? 20 : 200);
  page.set_value("hello world");
  page.focus();
  page.set_selection(0, 5, true);  // the caret at 0, over the selection and the first glyph
  page.settle();
  const dedo_rive::input::InputEditorStyle style = page.style();
  const std::vector<Prim> all = page.painted();
  const Prim* selection = nullptr;
  const Prim* caret = nullptr;
  const Prim* glyph = nullptr;
  for (const Prim& p : all) {
    // The pointers lead into all, which has to stay alive and unchanged while they are in use. If
    // several primitives match, the last one is taken.
    if (p.kind == Prim::Kind::Path && p.color == style.selection_color) selection = &p;
    if (p.kind == Prim::Kind::Quad && p.color == style.cursor_color && p.bounds.size.height.value == 17.0f) caret = &p;
  }
  ASSERT_NE(selection, nullptr);
  ASSERT_NE(caret, nullptr);
  // A second pass is needed because the glyph is defined by the other two: it must overlap both
  // the selection and the caret. Order matters only where things overlap, so a glyph elsewhere
  // would prove little.
  for (const Prim& p : all) {
    if (p.kind == Prim::Kind::Sprite && overlap(p, *selection) && overlap(p, *caret)) glyph = &p;
  }
  ASSERT_NE(glyph, nullptr);
  // Of two overlapping primitives the one with the higher order is on top, so the selection must
  // have the lowest and the caret the highest.
  EXPECT_LT(selection->order, glyph->order);
  EXPECT_LT(glyph->order, caret->order);
}

TEST(TextElementPaint, LayerOrderInEachMode) {
  expect_layer_order<InputMode>();
  expect_layer_order<TextareaMode>();
  expect_layer_order<EditorMode>();
}

TEST(TextElementPaint, GutterCoversTextScrolledUnderIt) {
  // With soft wrap on, the long line would break into rows and nothing would scroll sideways.
  // Unwrapped it is 60 * 8 = 480 px long, in a field of 200.
  FieldPage<EditorMode> page(200, 200, [](auto& s, Window&, auto&) { s.soft_wrap = false; });
  page.set_value(std::string(60, 'x') + "\nshort");
  page.focus();
  page.set_selection(60, 60);  // the end of the long line: the text scrolls left
  page.settle();
  // The field must really have scrolled, or no text would lie under the gutter for the check below
  // to look at.
  ASSERT_LT(page.read([](const auto& s) { return s.scroll_handle.offset().x.value; }), 0.0f);
  const dedo_rive::input::InputEditorStyle style = page.style();
  const std::vector<Prim> all = page.painted();
  const Prim* fill = nullptr;
  for (const Prim& p : all)
    if (p.kind == Prim::Kind::Quad && p.color == style.gutter_background) fill = &p;
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(fill->bounds.size.width.value, page.layout().gutter_width.value);
  size_t under = 0;
  for (const Prim& p : all) {
    // What is left after this filter are glyphs that overlap the gutter but have neither of the
    // two colours set aside for line numbers, that is, text that slid beneath it.
    if (p.kind != Prim::Kind::Sprite || !overlap(p, *fill) || p.color == style.muted_color ||
        p.color == style.foreground)
      continue;  // line numbers are drawn over the fill
    ++under;
    EXPECT_LT(p.order, fill->order);
  }
  // The loop asserts nothing if no glyph passes the filter, so this count makes sure that at least
  // one was compared.
  EXPECT_GT(under, 0u);
}

TEST(TextElementPaint, FoldChevronTogglesItsFold) {
  HighlighterLog log;
  FieldPage<EditorMode> page(300, 200, [&](auto& s, Window&, auto&) {
    s.layout_mode.editor_mut()->language.set_name("test");
    s.layout_mode.set_highlighter_factory(counting_factory(&log));
  });
  page.set_value("{\n  x\n}\nend");
  page.settle();
  const Bounds<Pixels> field = page.field_bounds();
  const float gutter = page.layout().gutter_width.value;
  // The chevron of line 0 sits at the gutter's right edge less 22, centred on the row.
  const zoda::Point<Pixels> at{Pixels(field.origin.x.value + gutter - 22 + 7), Pixels(field.origin.y.value + 10)};
  // A click takes both a press and a release at the same point. Settling afterwards makes sure the
  // layout read next already reflects the toggle.
  const auto press = [&] {
    zoda::MouseDownEvent down;
    down.button = zoda::MouseButton::Left;
    down.position = at;
    down.click_count = 1;
    (void)page.t.platform_window(*page.handle).simulate_input(zoda::PlatformInput(down));
    zoda::MouseUpEvent up;
    up.button = zoda::MouseButton::Left;
    up.position = at;
    up.click_count = 1;
    (void)page.t.platform_window(*page.handle).simulate_input(zoda::PlatformInput(up));
    page.t.run_until_parked();
    page.settle();
  };
  const auto visible = [&] { return page.layout().visible_lines; };
  EXPECT_EQ(visible(), (std::vector<size_t>{0, 1, 2, 3}));
  press();
  EXPECT_EQ(visible(), (std::vector<size_t>{0, 2, 3}));  // line 1 folded away
  press();
  EXPECT_EQ(visible(), (std::vector<size_t>{0, 1, 2, 3}));
}

// Each chevron is its own element, "input-fold-chevron-down" for an open fold and
// "input-fold-chevron-right" for a closed one, 22 px left of the gutter's right edge and centred
// on its line's first row.
TEST(TextElementPaint, FoldChevronIdsAndPlace) {
  // What a chevron looked like in a frame, copied out of the prepaint state because that state is
  // only at hand inside the callback.
  struct Seen {
    size_t line;
    bool folded;
    std::optional<zoda::ElementId> id;
  };
  std::vector<Seen> seen;
  auto adjust = std::make_shared<zoda::Callback<void(dedo_rive::input::PrepaintState&, Window&, App&)>>(
      [&](dedo_rive::input::PrepaintState& p, Window&, App&) {
        // Several frames may be drawn before the test looks. Emptying the list each time leaves
        // only the chevrons of the last one.
        seen.clear();
        for (dedo_rive::input::FoldIconLayout& icon : p.fold_icons)
          seen.push_back({icon.line, icon.folded, icon.icon.downcast<zoda::element::Stateful<zoda::Div>>().id()});
      });
  FieldPage<EditorMode> page(300, 200, {}, adjust);
  page.set_value("x\n{\n  y\n}\nend");
  const auto fold = [&](bool folded) {
    page.with([&](auto& s, Window&, auto&) {
      dedo_rive::input::DisplayMap* map = s.display_map->layout_map();
      map->folds().set_candidates({FoldRange{1, 3}});
      map->folds().set_folded(1, folded);
      map->sync_folds();
    });
    page.settle();
  };
  // Finds the chevrons by the size of their hitboxes, 14 by 14. The test expects exactly one, so
  // another box of that size in the page would make it fail.
  const auto chevron_boxes = [&] {
    std::vector<Bounds<Pixels>> boxes;
    page.in_window([&](Window& w, App&) {
      for (const zoda::Hitbox& h : w.rendered_frame().hitboxes)
        if (h.bounds.size.width.value == 14 && h.bounds.size.height.value == 14) boxes.push_back(h.bounds);
    });
    return boxes;
  };
  for (const bool folded : {false, true}) {
    fold(folded);
    const Bounds<Pixels> field = page.field_bounds();
    const float gutter = page.layout().gutter_width.value;
    ASSERT_EQ(seen.size(), 1u) << folded;
    EXPECT_EQ(seen[0].line, 1u);
    EXPECT_EQ(seen[0].folded, folded);
    EXPECT_EQ(seen[0].id, zoda::ElementId(folded ? "input-fold-chevron-right" : "input-fold-chevron-down"));
    const std::vector<Bounds<Pixels>> boxes = chevron_boxes();
    ASSERT_EQ(boxes.size(), 1u) << folded;
    EXPECT_EQ(boxes[0].origin.x.value, field.origin.x.value + gutter - 22.0f);
    EXPECT_EQ(boxes[0].origin.y.value, field.origin.y.value + kLineHeight + (kLineHeight - 14.0f) / 2);
  }
}

// Diagnostics of the code editor are wavy underlines in the colour of their severity over the
// styles of the visible text, and they are gone with the next change of the text.
TEST(TextElementPaint, DiagnosticsUnderlinedBySeverityUntilTheNextEdit) {
  const Hsla error{0.0f, 1.0f, 0.5f, 1.0f}, warning{0.1f, 1.0f, 0.5f, 1.0f}, info{0.6f, 1.0f, 0.5f, 1.0f},
      unrated{0.3f, 1.0f, 0.5f, 1.0f};
  HighlighterLog log;
  FieldPage<EditorMode> page(300, 200, [&](auto& s, Window&, auto&) {
    s.layout_mode.editor_mut()->language.set_name("test");
    s.layout_mode.set_highlighter_factory(counting_factory(&log));
    s.base_editor_style.error_color = error;
    s.base_editor_style.warning_color = warning;
    s.base_editor_style.info_color = info;
    s.base_editor_style.diagnostic_color = unrated;
  });
  const std::string text = "alpha beta gamma delta omega\nsecond";
  page.set_value(text);
  struct Case {
    const char* word;
    std::optional<uint8_t> severity;
    Hsla color;
  };
  // Severities 1, 2 and 4 have colours of their own here. A missing severity and the value 0 both
  // fall back to the general diagnostic colour. The four hues differ, so a mix-up shows.
  const Case cases[] = {
      {"alpha", 1, error}, {"beta", 2, warning}, {"gamma", 4, info}, {"delta", std::nullopt, unrated}, {"omega", 0, unrated},
  };
  page.with([&](auto& s, Window&, auto&) {
    for (const Case& c : cases) {
      dedo_rive::input::DiagnosticEntry e;
      e.diagnostic.message = c.word;
      e.diagnostic.severity = c.severity;
      // The range is in bytes of the text and is found by searching for the word, which works
      // because each word occurs once.
      e.range = {text.find(c.word), text.find(c.word) + std::string_view(c.word).size()};
      s.layout_mode.editor_mut()->diagnostics.insert(e);
    }
  });
  page.settle();
  const auto wavy = [&] {
    std::vector<zoda::scene::Underline> out;
    page.in_window([&](Window& w, App&) {
      for (const zoda::scene::Underline& u : w.rendered_frame().scene.underlines())
        if (u.wavy) out.push_back(u);
    });
    return out;
  };
  const Bounds<Pixels> field = page.field_bounds();
  const float text_x = field.origin.x.value + page.layout().gutter_width.value;
  const std::vector<zoda::scene::Underline> lines = wavy();
  for (const Case& c : cases) {
    // An underline is identified by where it starts: "beta" begins at byte 6, so 48 px into the
    // text. The first line is 28 * 8 = 224 px long and fits the 242 px wrap width, so all the
    // words are on the first row.
    const float x = text_x + kAdvance * float(text.find(c.word));
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const zoda::scene::Underline& u) {
      return std::abs(u.bounds.origin.x.value - x) < 0.01f;
    });
    ASSERT_NE(found, lines.end()) << c.word;
    EXPECT_EQ(found->color, c.color) << c.word;
    EXPECT_NEAR(found->bounds.size.width.value, kAdvance * float(std::string_view(c.word).size()), 0.01) << c.word;
    // The exact height is left open. Centre and tolerance are both half a line, so the underline
    // may start anywhere within the first row.
    EXPECT_NEAR(found->bounds.origin.y.value, field.origin.y.value + kLineHeight / 2, kLineHeight / 2) << c.word;
  }
  // An equal count rules out extra underlines, which the search by position would not notice.
  EXPECT_EQ(lines.size(), std::size(cases));
  // One letter put in before all the ranges does not touch their words, yet the diagnostics must
  // go entirely and not just move along with the text.
  page.with([&](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges({{{0, 0}, "x"}}, w, cx); });
  page.settle();
  EXPECT_TRUE(page.read([](const auto& s) { return s.layout_mode.editor()->diagnostics.empty(); }));
  EXPECT_TRUE(wavy().empty());
}

// The window-level listeners the element registers as it paints: a move with the left button
// held and the release of any button reach the field wherever the pointer is.
TEST(TextElementPaint, DragAndReleaseAnywhereInTheWindowReachTheField) {
  FieldPage<TextareaMode> page;  // a 300 x 200 field in a 400 x 400 window
  page.set_value("some text");
  page.focus();
  page.settle();
  page.with([](auto& s, Window&, auto&) {
    // The state is put straight into the middle of a drag and a column selection, without a press.
    // What changes afterwards can then only come from the events sent below.
    s.selecting = true;
    s.columnar_anchor = dedo_rive::input::ColumnarAnchor{2, 1};
  });
  const zoda::Point<Pixels> outside{Pixels(390), Pixels(390)};
  const auto send = [&](zoda::PlatformInput input) {
    (void)page.t.platform_window(*page.handle).simulate_input(std::move(input));
    page.t.run_until_parked();
  };
  const auto drag_position = [&] { return page.read([](const auto& s) { return s.drag_position; }); };
  // The same move is sent twice, first without a button and then with the left one held. Only the
  // second may set the drag position, so the button and not the movement decides.
  zoda::MouseMoveEvent hover;
  hover.position = outside;
  send(zoda::PlatformInput(hover));
  EXPECT_FALSE(drag_position()) << "no button held";
  zoda::MouseMoveEvent drag = hover;
  drag.pressed_button = zoda::MouseButton::Left;
  send(zoda::PlatformInput(drag));
  EXPECT_EQ(drag_position(), outside);
  zoda::MouseUpEvent up;
  // The right button is released although the drag was with the left one. Both the selecting flag
  // and the column anchor must be cleared all the same.
  up.button = zoda::MouseButton::Right;
  up.position = outside;
  up.click_count = 1;
  send(zoda::PlatformInput(up));
  EXPECT_FALSE(page.read([](const auto& s) { return s.selecting; }));
  EXPECT_FALSE(page.read([](const auto& s) { return s.columnar_anchor.has_value(); }));
}

TEST(TextElementPaint, DecorationsBeneathTheTextAlsoInAnInactiveWindow) {
  using dedo_rive::input::DecorationCollection;
  using dedo_rive::input::RangeDecoration;
  FieldPage<EditorMode> page(300, 200);
  page.set_value("hello world");
  const Hsla red{0.0f, 1.0f, 0.5f, 1.0f};
  const Hsla blue{0.6f, 1.0f, 0.5f, 1.0f};
  // The two decorations differ in their last flag as well as in colour and range: "hello" with
  // false and "world" with true. Both must be painted, and the first as a path.
  page.with([&](auto& s, Window&, auto&) {
    s.extras.range_decorations.collections[1] = DecorationCollection<RangeDecoration>::from_items(
        {RangeDecoration{{0, 5}, red, false}, RangeDecoration{{6, 11}, blue, true}});
  });
  page.settle();
  // Run once for the active and once for the inactive window, with the same expectations both
  // times; selections, in contrast, disappear in the second case. The ASSERT inside leaves only
  // this lambda, not the test.
  const auto check = [&] {
    const std::vector<Prim> filled = page.painted(red);
    ASSERT_EQ(filled.size(), 1u);
    EXPECT_EQ(filled[0].kind, Prim::Kind::Path);
    EXPECT_EQ(page.painted(blue).size(), 1u);
    // Each glyph that overlaps the filled decoration must have a higher order than it, which keeps
    // the text readable on top of the colour.
    for (const Prim& p : page.painted())
      if (p.kind == Prim::Kind::Sprite && overlap(p, filled[0])) EXPECT_LT(filled[0].order, p.order);
  };
  check();
  page.t.platform_window(*page.handle).simulate_activation(false);
  page.t.run_until_parked();
  page.settle();
  check();
}

TEST(TextElementPaint, DisabledGutterAtHalfAlphaUnlessOverridden) {
  struct Case {
    bool disabled;
    std::optional<Hsla> override_fill;
    float alpha_factor;
  };
  const Hsla custom{0.3f, 0.5f, 0.5f, 0.8f};
  // The third case is the important one: a disabled field with a fill of its own keeps that fill's
  // alpha of 0.8 and does not halve it to 0.4.
  for (const Case& c : {Case{false, {}, 1.0f}, Case{true, {}, 0.5f}, Case{true, custom, 1.0f}}) {
    FieldPage<EditorMode> page(300, 200, [&](auto& s, Window&, auto&) {
      s.disabled = c.disabled;
      s.base_editor_style.gutter_background_override = c.override_fill;
    });
    page.set_value("a\nb");
    page.settle();
    const dedo_rive::input::InputEditorStyle style = page.style();
    // The expected colour is worked out here and then searched for among the painted ones. A wrong
    // alpha therefore shows up as no match at all, not as a slight difference.
    Hsla fill = c.override_fill ? *c.override_fill : style.gutter_background;
    fill.a *= c.alpha_factor;
    const std::vector<Prim> fills = page.painted(fill);
    ASSERT_EQ(fills.size(), 1u) << c.disabled;
    EXPECT_EQ(fills[0].bounds.size.width.value, page.layout().gutter_width.value);
  }
}

TEST(TextElementPaint, ActiveLineBandOnlyWithLineNumbers) {
  const Hsla band{0.1f, 0.5f, 0.5f, 0.3f};
  for (const bool numbers : {true, false}) {
    FieldPage<EditorMode> page(300, 200, [&](auto& s, Window&, auto&) {
      s.base_editor_style.active_line_background = band;
      s.layout_mode.editor_mut()->line_number = numbers;
    });
    page.set_value("a\nb\nc");
    // Offset 2 is the "b", after "a" and its feed, so the band belongs on the second row, 20 px
    // down.
    page.set_selection(2, 2);  // line 1
    page.settle();
    const std::vector<Prim> bands = page.painted(band);
    const Bounds<Pixels> field = page.field_bounds();
    if (!numbers) {
      EXPECT_TRUE(bands.empty());
      // No gutter fill either, though the chevrons' room stays.
      EXPECT_TRUE(page.painted(page.style().gutter_background).empty());
      continue;
    }
    ASSERT_EQ(bands.size(), 2u);  // over the text, and the gutter's row
    for (const Prim& p : bands) {
      // Both parts of the band must share the top and height of that row, so that the highlight
      // runs on unbroken from the gutter into the text.
      EXPECT_EQ(p.bounds.origin.y.value, field.origin.y.value + kLineHeight);
      EXPECT_EQ(p.bounds.size.height.value, kLineHeight);
    }
  }
}

TEST(TextElementPaint, ChevronsShowOnGutterHover) {
  HighlighterLog log;
  FieldPage<EditorMode> page(300, 200, [&](auto& s, Window&, auto&) {
    s.layout_mode.editor_mut()->language.set_name("test");
    s.layout_mode.set_highlighter_factory(counting_factory(&log));
  });
  page.set_value("{\n  x\n}\nend");
  page.set_selection(9, 9);  // the caret on the last line, away from the fold's first line
  page.settle();
  const dedo_rive::input::InputEditorStyle style = page.style();
  // Line numbers may share the muted colour but are painted as sprites. Counting only paths leaves
  // just the chevrons; each comparison adds 0 or 1.
  const auto chevrons = [&] {
    size_t n = 0;
    for (const Prim& p : page.painted(style.muted_color)) n += p.kind == Prim::Kind::Path;
    return n;
  };
  const Bounds<Pixels> field = page.field_bounds();
  // The x is measured from the field's left edge, so 5 is inside the 48 px gutter and 200 is over
  // the text. The y stays on the first row, where the fold starts.
  const auto move_to = [&](float x) {
    zoda::MouseMoveEvent move;
    move.position = {Pixels(field.origin.x.value + x), Pixels(field.origin.y.value + 10)};
    (void)page.t.platform_window(*page.handle).simulate_input(zoda::PlatformInput(move));
    page.t.run_until_parked();
    page.settle();
  };
  move_to(200);  // over the text: no chevron on an unfolded line away from the caret
  EXPECT_EQ(chevrons(), 0u);
  move_to(5);  // over the gutter
  EXPECT_EQ(chevrons(), 1u);
  move_to(200);  // over the text
  EXPECT_EQ(chevrons(), 0u);
}

// Traces the four corners and closes the shape for a fill. The coordinates are used as given, with
// no field origin added, so a path made at x = 100 is painted at 100.
zoda::Path<Pixels> rect_path(float x, float y, float w, float h) {
  zoda::PathBuilder b = zoda::PathBuilder::fill();
  b.move_to({Pixels(x), Pixels(y)});
  b.line_to({Pixels(x + w), Pixels(y)});
  b.line_to({Pixels(x + w), Pixels(y + h)});
  b.line_to({Pixels(x), Pixels(y + h)});
  b.close();
  return *std::move(b).build();
}

TEST(TextElementPaint, MatchesInTheMatchColourTheCurrentOneTwice) {
  // Only the selection colour is handed to the field. The match colour has the same hue, lightness
  // and alpha with the saturation down from 0.8 to 0.1, and it is what the element is expected to
  // derive by itself.
  const Hsla selection{0.6f, 0.8f, 0.5f, 0.4f};
  const Hsla match{0.6f, 0.1f, 0.5f, 0.4f};
  auto adjust = std::make_shared<zoda::Callback<void(dedo_rive::input::PrepaintState&, Window&, App&)>>(
      [](dedo_rive::input::PrepaintState& p, Window&, App&) {
        // What a search would have found: two matches, the second the current one.
        p.match_paths.push_back({rect_path(10, 0, 20, 20), false});
        p.match_paths.push_back({rect_path(100, 0, 20, 20), true});
      });
  // The element is drawn without the state's render, so the style is given resolved.
  FieldPage<EditorMode> page(300, 200, [&](auto& s, Window&, auto&) { s.editor_style.selection_color = selection; },
                             adjust);
  page.set_value("hello world, hello");
  page.settle();
  const std::vector<Prim> matches = page.painted(match);
  // Both matches get the pale coat, the current one included. It is then painted a second time in
  // the selection colour, so that colour must occur once, at x = 100.
  ASSERT_EQ(matches.size(), 2u);
  const std::vector<Prim> current = page.painted(selection);
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(current[0].bounds.origin.x.value, 100.0f);
  for (const Prim& m : matches)
    if (m.bounds.origin.x.value == 100.0f) EXPECT_LT(m.order, current[0].order);  // the second coat on top
  // Not in an inactive window.
  page.t.platform_window(*page.handle).simulate_activation(false);
  page.t.run_until_parked();
  page.settle();
  EXPECT_TRUE(page.painted(match).empty());
}

TEST(TextElementPaint, InlineCompletionRowsPushLaterLinesDown) {
  const Hsla ghost{0.3f, 0.9f, 0.4f, 1.0f};
  // Puts a completion into the prepaint state by hand, as no provider runs here. The lengths of
  // the runs, 4 and 3, are the byte lengths of "more" and "abc", as a run has to cover the text it
  // styles.
  auto adjust = std::make_shared<zoda::Callback<void(dedo_rive::input::PrepaintState&, Window&, App&)>>(
      [ghost](dedo_rive::input::PrepaintState& p, Window& w, App&) {
        // A two-line completion at the caret: its second line is a row of its own.
        zoda::TextRun run{4, w.text_style().font(), ghost, {}, {}, {}};
        p.completion_lines.push_back(
            w.text_system().shape_line(zoda::SharedString("more"), Pixels(16), std::span<const zoda::TextRun>(&run, 1)));
        // The height counts only the rows added below the caret's row. The first line of the
        // completion shares that row and takes no extra height.
        p.completion_height = Pixels(kLineHeight);
        zoda::TextRun first{3, w.text_style().font(), ghost, {}, {}, {}};
        p.completion_first_line =
            w.text_system().shape_line(zoda::SharedString("abc"), Pixels(16), std::span<const zoda::TextRun>(&first, 1));
      });
  FieldPage<EditorMode> page(300, 200, {}, adjust);
  page.set_value("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7");
  page.focus();
  page.set_selection(15, 15);  // line 5
  page.settle();
  const float row5 = page.field_bounds().origin.y.value + 5 * kLineHeight;
  const dedo_rive::input::InputEditorStyle style = page.style();
  const Bounds<Pixels> field = page.field_bounds();
  const float row6 = field.origin.y.value + 6 * kLineHeight;
  // Assigns a glyph to a row by its vertical middle, since its box may reach a little over the
  // row's edge and would otherwise seem to be in two rows.
  const auto in_band = [](const Prim& p, float top) {
    const float mid = p.bounds.origin.y.value + p.bounds.size.height.value / 2;
    return mid > top && mid < top + kLineHeight;
  };
  size_t ghost_glyphs = 0;
  size_t first_line_glyphs = 0;
  size_t later_numbers = 0;
  for (const Prim& p : page.painted()) {
    if (p.kind != Prim::Kind::Sprite) continue;
    if (p.color == ghost && in_band(p, row5)) {
      ++first_line_glyphs;  // right of the caret on its own row
    } else if (p.color == ghost) {
      ++ghost_glyphs;
      EXPECT_TRUE(in_band(p, row6));
    } else if (in_band(p, row6)) {
      // Row 6 now belongs to the completion alone. Any glyph of another colour there means that
      // the line after the caret's was painted at its old place.
      ADD_FAILURE() << "line 6 or its number was not moved down";
    } else if (p.color == style.muted_color && in_band(p, row6 + kLineHeight)) {
      ++later_numbers;
    }
  }
  EXPECT_EQ(ghost_glyphs, 4u);
  EXPECT_EQ(first_line_glyphs, 3u);
  // Labels count from 1, so the line with index 6 shows a 7 behind two spaces. That is a single
  // glyph, and it must now be in the band that starts at 120 + 20 = 140 px.
  EXPECT_EQ(later_numbers, 1u);  // line 7's number, one row lower
  // The plate behind the completion row spans the text area; the gutter fill grew by its height.
  const float gutter = page.layout().gutter_width.value;
  bool plate = false;
  bool fill = false;
  for (const Prim& p : page.painted(style.gutter_background)) {
    // The plate and the gutter fill have the same colour and are told apart by size: the plate is
    // 300 - 48 = 252 px wide, the fill is 48 px wide and 200 + 20 = 220 px high.
    if (p.bounds.size.width.value == field.size.width.value - gutter && in_band(p, row6)) plate = true;
    if (p.bounds.size.width.value == gutter && p.bounds.size.height.value == field.size.height.value + kLineHeight)
      fill = true;
  }
  EXPECT_TRUE(plate);
  EXPECT_TRUE(fill);
}

// ---- the state's render

TEST(TextStateRender, CrosshairOnlyInEnabledMultiLineFieldsWhileAltIsDown) {
  // Sends the state of the key twice, with the move that puts the pointer over the field and as a
  // modifier event of its own. The cursor is read after settling, once the frame has taken the
  // change in.
  const auto cursor_with_alt = [](auto& page, bool alt) {
    const Bounds<Pixels> field = page.field_bounds();
    zoda::MouseMoveEvent move;
    move.position = {Pixels(field.origin.x.value + 20), Pixels(field.origin.y.value + 10)};
    move.modifiers.alt = alt;
    (void)page.t.platform_window(*page.handle).simulate_input(zoda::PlatformInput(move));
    zoda::ModifiersChangedEvent changed;
    changed.modifiers.alt = alt;
    (void)page.t.platform_window(*page.handle).simulate_input(zoda::PlatformInput(changed));
    page.t.run_until_parked();
    page.settle();
    zoda::style::CursorStyle style{};
    page.in_window([&](Window& w, App&) { style = w.resolved_cursor_style(); });
    return style;
  };
  FieldPage<TextareaMode> area;
  // Going from up to down and up again on the same page shows that the crosshair goes away when
  // the key is released and does not stick.
  EXPECT_EQ(cursor_with_alt(area, false), zoda::style::CursorStyle::Text);
  EXPECT_EQ(cursor_with_alt(area, true), zoda::style::CursorStyle::Crosshair);
  EXPECT_EQ(cursor_with_alt(area, false), zoda::style::CursorStyle::Text);
  FieldPage<EditorMode> editor;
  EXPECT_EQ(cursor_with_alt(editor, true), zoda::style::CursorStyle::Crosshair);
  FieldPage<InputMode> input(300, 20);
  EXPECT_EQ(cursor_with_alt(input, true), zoda::style::CursorStyle::Text);
  FieldPage<TextareaMode> disabled(300, 200, [](auto& s, Window&, auto&) { s.disabled = true; });
  // A disabled field shows the default cursor, so being disabled wins over both the crosshair and
  // the usual text cursor.
  EXPECT_EQ(cursor_with_alt(disabled, true), zoda::style::CursorStyle::Default);
}

TEST(TextStateRender, KeyContextsPerMode) {
  // Gives back the "Input" context and its mode, if it has one, as a string that is easy to
  // compare. The field is focused first so that its contexts are on the stack; if two entries
  // matched, the later one would count.
  const auto context_of = [](auto& page) {
    page.focus();
    page.settle();
    std::vector<zoda::KeyContext> stack;
    page.in_window([&](Window& w, App&) { stack = w.context_stack(); });
    std::string found;
    for (const zoda::KeyContext& k : stack) {
      if (!k.contains("Input")) continue;
      found = "Input";
      if (const auto* mode = k.get("mode")) found += " mode=" + mode->value.value_or("");
    }
    return found;
  };
  FieldPage<InputMode> input(300, 20);
  FieldPage<TextareaMode> area;
  FieldPage<EditorMode> editor;
  EXPECT_EQ(context_of(input), "Input");
  EXPECT_EQ(context_of(area), "Input");
  EXPECT_EQ(context_of(editor), "Input mode=editor");
}

// The root holds the text element, and in the multi-line modes the editor scrollbar after it,
// which leaves the text element the whole box.
template <class M>
struct RenderProbe {
  // The probe wraps an existing field, so that the elements its render returns can be looked at
  // before they go on to layout. The list belongs to the caller and must outlive the probe.
  zoda::Entity<InputBaseState<M>> field;
  std::vector<std::string>* children;
  zoda::AnyElement render(Window& window, zoda::Context<RenderProbe>& cx) {
    zoda::AnyElement root = field.update(cx.app(), [&](auto& s, auto& scx) { return s.render(window, scx); });
    // Render may run more than once, so the list starts empty each time and describes a single
    // pass.
    children->clear();
    for (zoda::AnyElement& child : root.downcast<zoda::element::Stateful<zoda::Div>>().children_list()) {
      // The position decides which type is expected: the first child must be the text element and
      // whatever follows a scrollbar. The names are recorded in the order of the children.
      if (children->empty()) {
        (void)child.downcast<dedo_rive::input::TextElement<M>>();
        children->push_back("text");
      } else {
        (void)child.downcast<dedo_rive::input::EditorScrollbar<M>>();
        children->push_back("scrollbar");
      }
    }
    return root;
  }
};

// Calls render through a real layout pass, since it needs a window and a context. The entity is
// only built here; laying it out as a root of 300 by 200 is what makes the probe render.
template <class M>
std::vector<std::string> rendered_children() {
  std::vector<std::string> children;
  FieldPage<M> page;
  page.t.update([&](App& app) {
    zoda::Result<void> done = app.update_window(*page.handle, [&](zoda::AnyView, Window& w, App& a) {
      zoda::Entity<RenderProbe<M>> probe =
          a.new_entity<RenderProbe<M>>([&](auto&) { return RenderProbe<M>{*page.state, &children}; });
      zoda::AnyElement element = zoda::element::into_any_element(probe);
      (void)element.layout_as_root({zoda::AvailableSpace::definite(Pixels(300)), zoda::AvailableSpace::definite(Pixels(200))},
                                   w, a);
    });
    // ASSERT_TRUE returns without a value and so cannot be used directly in a function that
    // returns a vector. Inside this lambda it can, but it ends only the lambda, and the list is
    // returned in any case.
    ASSERT_TRUE(done);
  });
  return children;
}

TEST(TextStateRender, OneChildOrTwo) {
  EXPECT_EQ(rendered_children<InputMode>(), (std::vector<std::string>{"text"}));
  EXPECT_EQ(rendered_children<TextareaMode>(), (std::vector<std::string>{"text", "scrollbar"}));
  EXPECT_EQ(rendered_children<EditorMode>(), (std::vector<std::string>{"text", "scrollbar"}));
  // The scrollbar's box lies over the text element's, which keeps the field's whole box.
  FieldPage<TextareaMode> area;
  EXPECT_EQ(area.field_bounds().size, (zoda::Size<Pixels>{Pixels(300), Pixels(200)}));
}

TEST(TextStateRender, ThemeColoursAtTheNextRender) {
  FieldPage<TextareaMode> page;
  zoda::Hsla red{0.0f, 1.0f, 0.5f, 1.0f};
  // Changes only the global theme and tells the field nothing. The next draw has to resolve the
  // style again, or the old foreground would stay.
  page.t.update([&](App& app) { dedo_rive::theme::Theme::global_mut(app).tokens.colors.foreground = red; });
  page.draw();
  EXPECT_EQ(page.style().foreground, red);
}

TEST(TextStateRender, ReHighlightRunsOnce) {
  HighlighterLog log;
  FieldPage<EditorMode> page(300, 200, [&](auto& s, Window&, auto&) {
    s.layout_mode.editor_mut()->language.set_name("test");
    s.layout_mode.set_highlighter_factory(counting_factory(&log));
  });
  page.set_value("{\n  x\n}\n");
  // Setting the value only marks the work as pending. The flag must be cleared by the next draw,
  // which is also where the folds are read.
  EXPECT_TRUE(page.read([](const auto& s) { return s.rehighlight_pending; }));
  // Folds may already have been read while the page was being set up, so the test compares with
  // this count and not with zero.
  const size_t folds_before = log.fold_calls;
  page.draw();
  EXPECT_FALSE(page.read([](const auto& s) { return s.rehighlight_pending; }));
  EXPECT_EQ(log.fold_calls, folds_before + 1);
  EXPECT_EQ(page.read([](const auto& s) { return s.display_map->layout_map()->folds().candidates().size(); }), 1u);
  page.draw();
  // The second draw comes without an edit in between, so the count must stand still. Reading the
  // folds in each frame would raise it here.
  EXPECT_EQ(log.fold_calls, folds_before + 1);
}

}  // namespace
}  // namespace kit_text_element_test
