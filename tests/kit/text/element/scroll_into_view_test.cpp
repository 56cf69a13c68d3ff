// Between frames a field answers from its last committed layout: window points become offsets,
// the scroll offset stays inside the content, a caret is scrolled into view at the next frame,
// and the editor scrollbar shows what the layout recorded.
#include <gtest/gtest.h>

#include <string>

#include "field_page.h"
#include "kit/base/input/base/editor_scrollbar.h"

namespace kit_scroll_into_view_test {
namespace {

using namespace kit_text_element_test;

using dedo_rive::input::PointerHit;
using dedo_rive::input::ScrollDirection;
using dedo_rive::input::TextAlign;
using zoda::Point;

Point<Pixels> pt(float x, float y) { return {Pixels(x), Pixels(y)}; }

std::string lines(int n, std::string_view each = "x") {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += each;
    out += '\n';
  }
  return out;
}

template <class M>
PointerHit hit_at(FieldPage<M>& page, float x, float y) {
  const Bounds<Pixels> f = page.field_bounds();
  return page.read([&](const auto& s) { return s.resolve_mouse_position(pt(f.origin.x.value + x, f.origin.y.value + y)); });
}

template <class M>
Point<Pixels> scroll_of(FieldPage<M>& page) {
  return page.read([](const auto& s) { return s.scroll_handle.offset(); });
}

// ---- pointer positions

TEST(PointerPosition, NothingLaidOutMapsToTheStart) {
  FieldPage<TextareaMode> page;
  page.in_window([&](Window& w, App& app) {
    auto fresh = app.new_entity<InputBaseState<TextareaMode>>([&](auto& cx) { return InputBaseState<TextareaMode>(w, cx); });
    auto line = app.new_entity<InputBaseState<InputMode>>([&](auto& cx) { return InputBaseState<InputMode>(w, cx); });
    fresh.update(app, [&](auto& s, auto& cx) { s.set_value("some text\nmore", w, cx); });
    line.update(app, [&](auto& s, auto& cx) { s.set_value("some text", w, cx); });
    for (const Point<Pixels> p : {pt(0, 0), pt(50, 30), pt(-20, 900)}) {
      const PointerHit a = fresh.read(app).resolve_mouse_position(p);
      const PointerHit b = line.read(app).resolve_mouse_position(p);
      EXPECT_EQ(a.offset, 0u);
      EXPECT_FALSE(a.affinity);
      EXPECT_EQ(a.columns_past_end, 0u);
      EXPECT_EQ(b.offset, 0u);
    }
  });
  // An empty field maps everything to 0 even once painted (its layout shows the placeholder).
  page.settle();
  EXPECT_EQ(hit_at(page, 100, 10).offset, 0u);
}

TEST(PointerPosition, TextAreaRowsAndPointsOutsideTheLines) {
  FieldPage<TextareaMode> page(300, 200);
  page.set_value("ab\ncdef");
  page.settle();
  // 8 px characters, 20 px rows.
  EXPECT_EQ(hit_at(page, 7, 5).offset, 1u);
  EXPECT_EQ(hit_at(page, 13, 30).offset, 5u);  // the second line, nearer the boundary after "cd"
  EXPECT_EQ(hit_at(page, 12, 30).offset, 4u);  // halfway: the earlier boundary
  // Right of "ab": its end, with the columns past it.
  const PointerHit right = hit_at(page, 16 + 3 * kAdvance, 5);
  EXPECT_EQ(right.offset, 2u);
  EXPECT_EQ(right.columns_past_end, 3u);
  // Below every line: the end of the last, columns counted on its last row.
  const PointerHit below = hit_at(page, 32 + 2 * kAdvance, 150);
  EXPECT_EQ(below.offset, 7u);
  EXPECT_FALSE(below.affinity);
  EXPECT_EQ(below.columns_past_end, 2u);
  // Above the field: the first line's start.
  const PointerHit above = hit_at(page, 40, -50);
  EXPECT_EQ(above.offset, 0u);
  EXPECT_EQ(above.columns_past_end, 0u);
}

TEST(PointerPosition, AboveTheFirstLaidOutLineOfAScrolledField) {
  FieldPage<TextareaMode> page(300, 200);
  page.set_value(lines(100, "abc"));
  page.with([](auto& s, Window&, auto&) { s.scroll_handle.set_offset({Pixels(0), Pixels(-800)}); });
  page.settle();
  const LastLayout l = page.layout();
  ASSERT_GT(l.visible_lines.front(), 0u);
  // Far above the box lies above the first laid-out line, which is not the text's first.
  const PointerHit above = hit_at(page, 20, -500);
  EXPECT_EQ(above.offset, l.line_start_offsets.front());
  EXPECT_FALSE(above.affinity);
  // A point in the box lands on the row shown there: 800 px scrolled, 10 px down is row 40.
  EXPECT_EQ(hit_at(page, 9, 10).offset, 40u * 4 + 1);
}

TEST(PointerPosition, EndOfAWrappedRowKeepsTheCaretOnIt) {
  // 100 px wide: rows wrap at 90 px, so "abcdefghij " fills the first row.
  FieldPage<TextareaMode> page(100, 200);
  page.set_value("abcdefghij klmnopqrst");
  page.settle();
  const LastLayout l = page.layout();
  ASSERT_EQ((*l.lines)[0].rows.size(), 2u);
  const PointerHit end = hit_at(page, 95, 10);
  EXPECT_TRUE(end.affinity);
  // The offset is the wrap boundary: the end of the first row with affinity, the second row's
  // start without.
  const auto with = l.position_for_index(0, end.offset, true);
  const auto without = l.position_for_index(0, end.offset, false);
  ASSERT_TRUE(with && without);
  EXPECT_EQ(with->y.value, 0.0f);
  EXPECT_EQ(without->y.value, kLineHeight);
  EXPECT_EQ(end.columns_past_end, 0u);  // not the line's last row
  // On the last row the caret takes no affinity.
  EXPECT_FALSE(hit_at(page, 60, 30).affinity);
}

TEST(PointerPosition, SingleLineIgnoresYAndMasksMapThroughTheBullets) {
  FieldPage<InputMode> page(300, 20);
  page.set_value("hello");
  page.settle();
  for (const float y : {-100.0f, 10.0f, 300.0f}) EXPECT_EQ(hit_at(page, 17, y).offset, 2u) << y;
  EXPECT_EQ(hit_at(page, 200, 10).offset, 5u);

  // Characters of 1, 2, 3, 1 and 1 bytes: at the right end of the third bullet (laid-out offset 9)
  // is where the fourth character starts.
  FieldPage<InputMode> masked(300, 20, [](auto& s, Window&, auto& cx) { s.set_masked(true, cx); });
  masked.set_value("a\u00e9\u20acbc");
  masked.settle();
  const PointerHit p = hit_at(masked, 3 * kAdvance - 1, 10);
  EXPECT_EQ(p.offset, 6u);
  EXPECT_FALSE(p.affinity);
  EXPECT_EQ(hit_at(masked, 200, 10).offset, 8u);  // past the bullets: the text's end, not 15
}

// ---- the clamp

TEST(ScrollOffset, ClampedToTheScrollableRange) {
  struct Case {
    const char* name;
    bool single_line;
    TextAlign align;
    float content_w, content_h;  // in a 300 x 200 field
    Point<Pixels> asked;
    Point<Pixels> held;
  };
  const Case cases[] = {
      {"past the start", false, TextAlign::Left, 600, 500, pt(5, 5), pt(0, 0)},
      {"past the end", false, TextAlign::Left, 600, 500, pt(-1000, -1000), pt(-300, -300)},
      {"inside", false, TextAlign::Left, 600, 500, pt(-20, -30), pt(-20, -30)},
      {"single line never scrolls down", true, TextAlign::Left, 600, 500, pt(-20, -30), pt(-20, 0)},
      {"narrow, left", false, TextAlign::Left, 100, 100, pt(-50, -50), pt(0, 0)},
      {"narrow, centred", false, TextAlign::Center, 100, 100, pt(-50, 0), pt(-1.5f, 0)},
      {"narrow, right", false, TextAlign::Right, 100, 100, pt(-1, 0), pt(-1, 0)},
      {"wide, right", false, TextAlign::Right, 600, 100, pt(-1000, 0), pt(-301.5f, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&](auto& page) {
      page.with([&](auto& s, Window&, auto& cx) {
        s.input_bounds = {{}, {Pixels(300), Pixels(200)}};
        s.content_size = {Pixels(c.content_w), Pixels(c.content_h)};
        s.text_align = c.align;
        s.update_scroll_offset(c.asked, cx);
      });
      EXPECT_EQ(scroll_of(page).x.value, c.held.x.value);
      EXPECT_EQ(scroll_of(page).y.value, c.held.y.value);
    };
    if (c.single_line) {
      FieldPage<InputMode> page(300, 20);
      run(page);
    } else {
      FieldPage<TextareaMode> page(300, 200);
      run(page);
    }
  }
}

TEST(ScrollOffset, RepaintsOnlyWhenTheOffsetChanged) {
  FieldPage<TextareaMode> page(300, 200);
  page.set_value(lines(50));
  page.settle();
  const size_t before = page.notifications;
  page.with([](auto& s, Window&, auto& cx) { s.update_scroll_offset(pt(0, 40), cx); });  // already at 0
  EXPECT_EQ(page.notifications, before);
  page.with([](auto& s, Window&, auto& cx) { s.update_scroll_offset(pt(0, -40), cx); });
  EXPECT_EQ(page.notifications, before + 1);
  EXPECT_EQ(scroll_of(page).y.value, -40.0f);
}

TEST(ScrollOffset, ACommitOutsideTheContentIsPulledBackAndRedrawn) {
  FieldPage<TextareaMode> page(300, 200);
  page.set_value(lines(50));
  page.settle();
  LastLayout layout = page.layout();
  const Bounds<Pixels> box = page.field_bounds();
  page.with([&](auto& s, Window&, auto& cx) {
    s.commit_layout({box, box, layout, s.content_size, pt(5, 5), s.selections.active()}, cx);
  });
  EXPECT_EQ(scroll_of(page), pt(0, 0));
}

// ---- scrolling into view

// A single-line field of `width` px over 40 characters (8 px each), scrolled to `sx`, asked to
// show the caret at `offset`; the offset the next frame starts from.
Point<Pixels> padded(float width, float sx, size_t offset, bool masked = false, std::string_view each = "x") {
  FieldPage<InputMode> page(width, 20, [&](auto& s, Window&, auto& cx) { s.set_masked(masked, cx); });
  std::string text;
  for (int i = 0; i < 40; ++i) text += each;
  page.set_value(text);
  page.set_selection(0, 0);
  page.settle();
  std::optional<Point<Pixels>> pending;
  page.with([&](auto& s, Window&, auto& cx) {
    s.scroll_handle.set_offset(pt(sx, 0));
    s.scroll_to_with_padding(offset, ScrollDirection::Either, false, cx);
    pending = s.pending_scroll;
  });
  EXPECT_TRUE(pending);
  return pending.value_or(pt(1, 1));
}

TEST(ScrollIntoView, TenPixelsFromTheSidesOfALeftAlignedField) {
  // The caret at x 288 of a 293 px field ends 10 px before the right edge.
  EXPECT_EQ(padded(293, 0, 36).x.value, -5.0f);
  // At x 48 scrolled 100 px away it comes back to 10 px from the left edge.
  EXPECT_EQ(padded(293, -100, 6).x.value, -38.0f);
  // Near the start the offset stops at 0.
  EXPECT_EQ(padded(293, -20, 1).x.value, 0.0f);
  // In view: unchanged.
  EXPECT_EQ(padded(293, -16, 20).x.value, -16.0f);
}

TEST(ScrollIntoView, AMaskedCaretIsMeasuredAtItsBullet) {
  // 40 two-byte characters: byte offset 72 is the 36th bullet, at x 288.
  EXPECT_EQ(padded(293, 0, 72, true, "\u00e9").x.value, -5.0f);
}

TEST(ScrollIntoView, PendingUntilTheNextFrameAndNothingWithoutALayout) {
  FieldPage<TextareaMode> page(300, 200);
  page.in_window([&](Window& w, App& app) {
    auto fresh = app.new_entity<InputBaseState<TextareaMode>>([&](auto& cx) { return InputBaseState<TextareaMode>(w, cx); });
    fresh.update(app, [&](auto& s, auto& cx) {
      s.scroll_to_with_padding(0, ScrollDirection::Either, false, cx);
      EXPECT_FALSE(s.pending_scroll);
    });
  });
  page.set_value(lines(50));
  page.settle();
  page.with([](auto& s, Window&, auto& cx) { s.scroll_to_with_padding(2 * 30, ScrollDirection::Either, false, cx); });
  // Line 30's row (600 px down) is brought to the bottom edge: 600 + 20 - 200.
  EXPECT_EQ(page.read([](const auto& s) { return s.pending_scroll; }), std::optional(pt(0, -420)));
  EXPECT_EQ(scroll_of(page), pt(0, 0));
  page.draw();
  EXPECT_EQ(scroll_of(page), pt(0, -420));
  EXPECT_FALSE(page.read([](const auto& s) { return s.pending_scroll; }));
}

TEST(ScrollIntoView, DirectionLimitsWhichWayTheViewMoves) {
  struct Case {
    float sy;
    size_t line;
    ScrollDirection direction;
    float ty;
  };
  // 10 rows of 20 px shown; a row below the view goes to the bottom edge, one above to the top.
  const Case cases[] = {
      {0, 20, ScrollDirection::Either, -220},      {0, 20, ScrollDirection::TowardEnd, -220},
      {0, 20, ScrollDirection::TowardStart, 0},    {-400, 5, ScrollDirection::Either, -100},
      {-400, 5, ScrollDirection::TowardStart, -100}, {-400, 5, ScrollDirection::TowardEnd, -400},
  };
  FieldPage<TextareaMode> page(300, 200);
  page.set_value(lines(50));
  page.settle();
  for (const Case& c : cases) {
    std::optional<Point<Pixels>> pending;
    page.with([&](auto& s, Window&, auto& cx) {
      s.scroll_handle.set_offset(pt(0, c.sy));
      s.scroll_to_with_padding(2 * c.line, c.direction, false, cx);
      pending = s.pending_scroll;
    });
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->y.value, c.ty) << c.sy << " line " << c.line << " direction " << int(c.direction);
  }
}

TEST(ScrollIntoView, CodeEditorMarginsByVisibleRows) {
  struct Case {
    float height;
    std::optional<uint32_t> margin;
    float ty;  // for the caret on line 40 (800 px down), from the top
  };
  const Case cases[] = {
      {600, std::nullopt, 600 - 800 - 60},  // 30 rows: two rows of context below
      {400, std::nullopt, 400 - 800 - 20},  // 20 rows: to the edge
      {240, 10u, 240 - 800 - 120},          // 12 rows: a margin of 10 rows capped at 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    FieldPage<EditorMode> page(300, c.height, [&](auto& s, Window&, auto&) { s.vertical_scroll_margin = c.margin; });
    page.set_value(lines(100));
    page.settle();
    ASSERT_EQ(page.field_bounds().size.height.value, c.height);
    std::optional<Point<Pixels>> with_margin, without;
    page.with([&](auto& s, Window&, auto& cx) {
      s.scroll_to_with_padding(2 * 40, ScrollDirection::TowardEnd, true, cx);
      with_margin = s.pending_scroll;
      s.scroll_to_with_padding(2 * 40, ScrollDirection::TowardEnd, false, cx);
      without = s.pending_scroll;
    });
    ASSERT_TRUE(with_margin && without);
    EXPECT_EQ(with_margin->y.value, c.ty);
    EXPECT_EQ(without->y.value, c.height - 800 - 20);  // without the flag, one row
  }
}

TEST(ScrollIntoView, ALineNotLaidOutKeepsTheHorizontalOffset) {
  FieldPage<TextareaMode> page(300, 200, [](auto& s, Window&, auto& cx) { s.set_soft_wrap(false, cx); });
  page.set_value(lines(100, std::string(80, 'w')));
  page.settle();
  page.with([](auto& s, Window&, auto& cx) {
    s.scroll_handle.set_offset(pt(-100, 0));
    // Line 90 is far below the laid-out lines.
    s.scroll_to_with_padding(81 * 90 + 2, ScrollDirection::Either, false, cx);
    ASSERT_TRUE(s.pending_scroll);
    EXPECT_EQ(s.pending_scroll->x.value, -100.0f);
    EXPECT_LT(s.pending_scroll->y.value, -1000.0f);
  });
}

// ---- the editor scrollbar

// The theme shows bars always, so a frame paints every bar the scrollbar has.
template <class M>
void bars_always(FieldPage<M>& page) {
  page.t.update([](App& app) { dedo_rive::theme::Theme::global_mut(app).scrollbar.mode = dedo_rive::theme::ScrollbarMode::Always; });
}

// The thumbs of the last frame: quads in the theme's foreground hue.
template <class M>
std::vector<Bounds<Pixels>> thumbs(FieldPage<M>& page) {
  const Hsla ink = page.t.read([](const App& app) { return dedo_rive::theme::Theme::global(app).tokens.colors.foreground; });
  std::vector<Bounds<Pixels>> out;
  for (const Prim& p : page.painted())
    if (p.kind == Prim::Kind::Quad && p.color.a > 0 && p.color.h == ink.h && p.color.s == ink.s && p.color.l == ink.l)
      out.push_back(p.bounds);
  return out;
}

// A page of the editor scrollbar alone over a field that no text element lays out.
struct BarOnly {
  zoda::Entity<InputBaseState<TextareaMode>> field;
  zoda::AnyElement render(Window&, zoda::Context<BarOnly>&) {
    zoda::Div box = zoda::div();
    box.style().size.width = zoda::Length(Pixels(300));
    box.style().size.height = zoda::Length(Pixels(200));
    std::move(box).child(dedo_rive::input::EditorScrollbar<TextareaMode>(field));
    return zoda::element::into_any_element(std::move(box));
  }
};

TEST(EditorScrollbar, NothingBeforeTheFirstLayout) {
  zoda_test::TestApp t{std::make_shared<zoda_test::text_system::TestTextSystem>()};
  t.update([](App& app) { dedo_rive::theme::Theme::global_mut(app).scrollbar.mode = dedo_rive::theme::ScrollbarMode::Always; });
  std::optional<zoda::Entity<InputBaseState<TextareaMode>>> field;
  auto handle = t.open_window<BarOnly>([&](Window& window, App& app) {
    field = app.new_entity<InputBaseState<TextareaMode>>([&](auto& cx) { return InputBaseState<TextareaMode>(window, cx); });
    return app.new_entity<BarOnly>([&](zoda::Context<BarOnly>&) { return BarOnly{*field}; });
  });
  t.platform_window(handle).simulate_resize({Pixels(400), Pixels(400)}, 1.0f);
  const auto quads = [&](bool record) {
    size_t n = 0;
    t.update([&](App& app) {
      if (record) {
        field->update(app, [](auto& s, auto&) {
          s.scrollbar_layout = dedo_rive::input::ScrollbarLayout{
              {{Pixels(0), Pixels(0)}, {Pixels(300), Pixels(200)}}, {Pixels(300), Pixels(2000)}, {}, true};
        });
      }
      ASSERT_TRUE(app.update_window(handle, [&](zoda::AnyView, Window& window, App& inner) {
        window.refresh();
        window.draw(inner).clear(inner);
        n = window.rendered_frame().scene.quads().size();
      }));
    });
    return n;
  };
  EXPECT_EQ(quads(false), 0u);
  // The same element shows its bar once a layout was recorded.
  EXPECT_GT(quads(true), 0u);
}

TEST(EditorScrollbar, TheRecordedOffsetMovesTheThumbInTheSameFrame) {
  FieldPage<TextareaMode> page(300, 200);
  bars_always(page);
  page.set_value(lines(50));
  page.settle();
  std::vector<Bounds<Pixels>> at_top = thumbs(page);
  ASSERT_EQ(at_top.size(), 1u);
  // A scroll asked for between frames: the text is drawn scrolled in the next frame, and so is
  // the thumb, though the handle learns the offset only at the frame's end.
  page.with([](auto& s, Window&, auto& cx) { s.scroll_to_with_padding(2 * 50, ScrollDirection::Either, false, cx); });
  page.draw();
  std::vector<Bounds<Pixels>> at_end = thumbs(page);
  ASSERT_EQ(at_end.size(), 1u);
  EXPECT_GT(at_end[0].origin.y.value, at_top[0].origin.y.value + 100);
  // The next frame, drawn from the handle itself, keeps the thumb where it was.
  page.draw();
  EXPECT_EQ(thumbs(page), at_end);
}

TEST(EditorScrollbar, NoHorizontalBarWithSoftWrap) {
  for (const bool wrap : {true, false}) {
    SCOPED_TRACE(wrap);
    FieldPage<TextareaMode> page(300, 200, [&](auto& s, Window&, auto& cx) { s.set_soft_wrap(wrap, cx); });
    bars_always(page);
    page.set_value(std::string(200, 'w') + "\n" + lines(50));
    page.settle();
    const std::vector<Bounds<Pixels>> bars = thumbs(page);
    size_t horizontal = 0;
    for (const Bounds<Pixels>& b : bars) horizontal += b.size.width.value > b.size.height.value;
    EXPECT_EQ(horizontal, wrap ? 0u : 1u);
    EXPECT_EQ(bars.size() - horizontal, 1u);
  }
}

}  // namespace
}  // namespace kit_scroll_into_view_test
