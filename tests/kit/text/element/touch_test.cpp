// A finger on a painted field: real touch points through the window's gesture recogniser on the
// virtual clock, so a long press fires when the clock passes its delay. A long press selects the
// word under it or places the caret, the finger then extends or drags, lifting it shows the menu;
// the handles stand where the selection's ends are laid out; taps, scroll gestures, typing and
// Escape show and hide what the touch left.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "field_page.h"
#include "kit/base/global_state.h"
#include "kit/base/input/base/actions.h"
#include "zoda/gestures/touch.h"

namespace kit_touch_test {
namespace {

using namespace kit_text_element_test;

using dedo_rive::GlobalState;
using dedo_rive::input::InlineToken;
using dedo_rive::input::InputContent;
using dedo_rive::input::TouchHandles;
using zoda::Duration;
using zoda::Point;
using zoda::TouchPhase;

// A field page touched at points given from the field's top-left corner.
template <class M>
struct TouchPage : FieldPage<M> {
  using FieldPage<M>::FieldPage;
  using State = typename FieldPage<M>::State;

  void touch(TouchPhase phase, float x, float y) {
    (void)this->t.platform_window(*this->handle).simulate_input(zoda::PlatformInput(zoda::TouchEvent{7, this->at(x, y), std::nullopt, phase}));
    this->t.run_until_parked();
  }
  // A finger put down and held past the long-press delay.
  void long_press(float x, float y) {
    touch(TouchPhase::Started, x, y);
    this->t.advance_clock(Duration::milliseconds(600));
    this->t.run_until_parked();
    this->draw();
  }
  void lift(float x, float y) {
    touch(TouchPhase::Ended, x, y);
    this->draw();
  }
  Sel sel() {
    return this->read([](const State& s) { return Sel{s.selections.active().start, s.selections.active().end}; });
  }
  std::optional<Sel> touch_range() {
    return this->read([](const State& s) -> std::optional<Sel> {
      if (!s.touch_range) return std::nullopt;
      return Sel{s.touch_range->start, s.touch_range->end};
    });
  }
  bool menu() {
    return this->read([](const State& s) { return s.touch_menu_visible; });
  }
  bool selecting() {
    return this->read([](const State& s) { return s.selecting; });
  }
  std::optional<TouchHandles> handles() {
    return this->read([](const State& s) { return s.touch_selection(); });
  }
  std::optional<zoda::EntityId> owner() {
    std::optional<zoda::EntityId> out;
    this->in_window([&](Window& w, App&) { out = w.long_press_owner(); });
    return out;
  }
  bool tap(float x, float y, uint32_t clicks = 1, zoda::MouseButton button = zoda::MouseButton::Left) {
    zoda::MouseDownEvent down;
    down.position = this->at(x, y);
    down.click_count = clicks;
    down.button = button;
    bool taken = false;
    this->with([&](State& s, Window&, auto& cx) { taken = s.touch_menu_tap(down, cx); });
    return taken;
  }
};

// Characters are 8 px wide: the middle of character i is at 8 i + 4.
float mid(size_t i) { return kAdvance * float(i) + 4.0f; }

TEST(LongPress, SelectsTheWordOrPlacesTheCaretAndLiftingShowsTheMenu) {
  struct Case {
    const char* name;
    size_t pressed;  // the character under the finger
    Sel selected;
  };
  // "hello   world": a word, a run of spaces, and past the end of the text.
  const Case cases[] = {
      {"in a word", 1, {0, 5}},
      {"on spaces: a caret at the press", 6, {6, 6}},
      {"right of the text: a caret at its end", 20, {13, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TouchPage<InputMode> page(300, 20);
    page.set_value("hello   world");
    page.settle();
    page.long_press(mid(c.pressed), 10);
    EXPECT_EQ(page.sel(), c.selected);
    EXPECT_EQ(page.touch_range(), c.selected) << "also an empty caret range";
    EXPECT_TRUE(page.selecting());
    EXPECT_FALSE(page.menu()) << "not while the finger is down";
    EXPECT_TRUE(page.owner()) << "the field keeps the gesture";
    EXPECT_TRUE(page.read([](const auto& s) { return s.selection_anchor.has_value(); }) == (c.selected.start != c.selected.end));
    EXPECT_TRUE(page.t.read([](const App& app) { return app.try_global<GlobalState>()->press_claimed; }));
    bool focused = false;
    page.in_window([&](Window& w, App& app) { focused = w.focused_id() == page.state->read(app).focus_handle.id(); });
    EXPECT_TRUE(focused);

    page.lift(mid(c.pressed), 10);
    EXPECT_FALSE(page.selecting());
    EXPECT_TRUE(page.menu()) << "the menu shows, for a caret too";
    EXPECT_EQ(page.touch_range(), c.selected);
    EXPECT_FALSE(page.read([](const auto& s) { return s.selection_anchor.has_value(); }));
    const std::optional<TouchHandles> h = page.handles();
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->menu_visible);
    EXPECT_EQ(h->start.origin == h->end.origin, c.selected.start == c.selected.end);
  }
}

TEST(LongPress, InsideATokenSelectsTheWholeToken) {
  TouchPage<InputMode> page(300, 20);
  page.with([&](auto& s, Window& w, auto& cx) {
    // Shown as chips, a token is atomic and no point maps inside it: lay its text out plainly.
    s.token_presentation.tokens_unsupported = true;
    s.set_value(*InputContent::from("see #ann now").with_token({4, 8}, InlineToken::make("u1", "#ann")), w, cx);
  });
  page.settle();
  // Find a point the field maps strictly inside the token.
  std::optional<float> inside;
  for (float x = 0; x < 120 && !inside; x += 1) {
    const size_t offset = page.read([&](const auto& s) { return s.resolve_mouse_position(page.at(x, 10)).offset; });
    if (offset > 4 && offset < 8) inside = x;
  }
  ASSERT_TRUE(inside);
  page.long_press(*inside, 10);
  EXPECT_EQ(page.sel(), (Sel{4, 8}));
  EXPECT_EQ(page.touch_range(), (Sel{4, 8}));
}

TEST(LongPress, MovingExtendsFromTheWordOrDragsTheCaret) {
  // "one two three": "two" is [4, 7].
  TouchPage<InputMode> word(300, 20);
  word.set_value("one two three");
  word.settle();
  word.long_press(mid(5), 10);
  ASSERT_EQ(word.sel(), (Sel{4, 7}));
  word.touch(TouchPhase::Moved, mid(0) - 4, 10);
  EXPECT_EQ(word.sel(), (Sel{0, 7})) << "backwards, the word kept";
  word.touch(TouchPhase::Moved, mid(5), 10);
  EXPECT_EQ(word.sel(), (Sel{4, 7})) << "never smaller than the word";
  word.touch(TouchPhase::Moved, mid(11), 10);
  EXPECT_EQ(word.sel(), (Sel{4, 11}));
  EXPECT_EQ(word.touch_range(), (Sel{4, 11}));
  word.lift(mid(11), 10);
  EXPECT_TRUE(word.menu());
  EXPECT_FALSE(word.owner()) << "the gesture is over";

  // On the space between two words: a caret that follows the finger.
  TouchPage<InputMode> caret(300, 20);
  caret.set_value("one two three");
  caret.settle();
  caret.long_press(mid(3), 10);
  ASSERT_EQ(caret.sel(), (Sel{3, 3}));
  caret.touch(TouchPhase::Moved, kAdvance * 10, 10);
  EXPECT_EQ(caret.sel(), (Sel{10, 10}));
  EXPECT_EQ(caret.touch_range(), (Sel{10, 10}));
  caret.touch(TouchPhase::Moved, kAdvance * 1, 10);
  EXPECT_EQ(caret.sel(), (Sel{1, 1}));
}

TEST(LongPress, ADisabledFieldLeavesTheGestureFree) {
  TouchPage<InputMode> page(300, 20, [](auto& s, Window& w, auto& cx) {
    s.set_value("one two three", w, cx);
    s.disabled = true;
  });
  page.settle();
  page.long_press(mid(5), 10);
  EXPECT_EQ(page.sel(), (Sel{13, 13}));
  EXPECT_FALSE(page.touch_range());
  EXPECT_FALSE(page.selecting());
  EXPECT_FALSE(page.owner());
  // Unclaimed, the contact stays a plain touch: moving it pans instead of driving the field.
  page.in_window([](Window& w, App&) {
    EXPECT_TRUE(std::holds_alternative<zoda::gestures::TouchPending>(w.gesture_recognizer().state));
  });
  page.touch(TouchPhase::Moved, mid(0), 10);
  page.lift(mid(0), 10);
  EXPECT_EQ(page.sel(), (Sel{13, 13}));
  EXPECT_FALSE(page.menu());
}

TEST(LongPress, ANewLongPressHidesTheMenuOfTheLastOne) {
  TouchPage<InputMode> page(300, 20);
  page.set_value("one two three");
  page.settle();
  page.long_press(mid(1), 10);
  page.lift(mid(1), 10);
  ASSERT_TRUE(page.menu());
  page.long_press(mid(9), 10);
  EXPECT_EQ(page.touch_range(), (Sel{8, 13}));
  EXPECT_FALSE(page.menu());
}

// ---- the handles

TEST(TouchHandles, StandAtTheEndsOrOffTheFieldWhenNotLaidOut) {
  // 30 lines of "line" in a 100 px text area: five rows show, the laid-out range a little more.
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line\n";
  TouchPage<TextareaMode> page(300, 100);
  page.set_value(text);
  page.settle();
  const Bounds<Pixels> f = page.field_bounds();
  // Reversed, so that following the caret keeps the view at the top.
  const auto keep = [&](size_t start, size_t end) {
    page.set_selection(start, end, true);
    page.with([](auto& s, Window&, auto& cx) { s.keep_touch_selection(cx); });
    page.settle();
    return page.handles();
  };

  // From line 1, column 2 to far below: the start stands on its line, the end at the bottom-left
  // corner, hidden.
  std::optional<TouchHandles> h = keep(5 + 2, 28 * 5 + 1);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->start.origin.x.value, f.origin.x.value + 2 * kAdvance);
  EXPECT_EQ(h->start.origin.y.value, f.origin.y.value + kLineHeight);
  EXPECT_EQ(h->start.size.width.value, 0.0f);
  EXPECT_EQ(h->start.size.height.value, kLineHeight);
  EXPECT_TRUE(h->start_visible);
  EXPECT_EQ(h->end.origin.x.value, f.origin.x.value);
  EXPECT_EQ(h->end.origin.y.value, f.origin.y.value + f.size.height.value);
  EXPECT_FALSE(h->end_visible);
  EXPECT_TRUE(h->menu_visible);
  EXPECT_FALSE(h->active);

  // Scrolled to the end: the start is out of range, one line above the top-left corner, hidden.
  page.with([](auto& s, Window&, auto& cx) { s.update_scroll_offset({Pixels(0), Pixels(-10000)}, cx); });
  page.settle();
  h = page.handles();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->start.origin.x.value, f.origin.x.value);
  EXPECT_EQ(h->start.origin.y.value, f.origin.y.value - kLineHeight);
  EXPECT_FALSE(h->start_visible);
  EXPECT_EQ(h->end.origin.x.value, f.origin.x.value + kAdvance) << "the end is laid out now";
  EXPECT_TRUE(h->end_visible);

  // A selection changed by other means has no handles, before anything hides the touch range.
  page.set_selection(0, 3);
  EXPECT_FALSE(page.handles());
  EXPECT_TRUE(page.touch_range());
}

TEST(TouchHandles, ALaidOutEndScrolledSidewaysOutOfTheFieldIsHidden) {
  TouchPage<InputMode> page(80, 20);
  page.set_value("abcdefghijklmnopqrstuvwxyz");
  page.settle();
  page.set_selection(0, 3, true);
  page.with([](auto& s, Window&, auto& cx) { s.keep_touch_selection(cx); });
  page.settle();  // the caret followed once; scrolling away from it now stays
  page.with([](auto& s, Window&, auto& cx) { s.update_scroll_offset({Pixels(-40), Pixels(0)}, cx); });
  page.settle();
  const Bounds<Pixels> f = page.field_bounds();
  const std::optional<TouchHandles> h = page.handles();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->start.origin.x.value, f.origin.x.value - 40) << "where it is laid out, not the fallback corner";
  EXPECT_EQ(h->start.origin.y.value, f.origin.y.value);
  EXPECT_FALSE(h->start_visible);
  EXPECT_EQ(h->end.origin.x.value, f.origin.x.value - 40 + 3 * kAdvance);
  EXPECT_FALSE(h->end_visible);
  // Scrolled back, both stand inside the field; the left edge counts as inside.
  page.with([](auto& s, Window&, auto& cx) { s.update_scroll_offset({Pixels(0), Pixels(0)}, cx); });
  page.settle();
  const std::optional<TouchHandles> back = page.handles();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->start.origin.x.value, f.origin.x.value);
  EXPECT_TRUE(back->start_visible);
  EXPECT_TRUE(back->end_visible);
}

TEST(TouchHandles, NoneBeforeTheFirstPaint) {
  TouchPage<InputMode> page(300, 20);
  page.in_window([&](Window& w, App& app) {
    auto fresh = app.new_entity<InputBaseState<InputMode>>([&](auto& cx) { return InputBaseState<InputMode>(w, cx); });
    fresh.update(app, [&](auto& s, auto& cx) {
      s.set_value("abc", w, cx);
      s.keep_touch_selection(cx);
      EXPECT_TRUE(s.touch_range);
      EXPECT_FALSE(s.touch_selection());
    });
  });
}

// ---- the menu and hiding

TEST(TouchMenu, ATapStrictlyInsideShowsItOtherPressesDoNot) {
  TouchPage<InputMode> page(300, 20);
  page.set_value("one two three");
  page.settle();
  page.long_press(mid(9), 10);  // "three": [8, 13]
  ASSERT_EQ(page.touch_range(), (Sel{8, 13}));
  ASSERT_FALSE(page.menu());

  struct Case {
    const char* name;
    float x;
    uint32_t clicks;
    zoda::MouseButton button;
    bool taken;
  };
  const Case cases[] = {
      {"on the start edge", kAdvance * 8, 1, zoda::MouseButton::Left, false},
      {"outside", mid(2), 1, zoda::MouseButton::Left, false},
      {"a double click inside", mid(10), 2, zoda::MouseButton::Left, false},
      {"the right button inside", mid(10), 1, zoda::MouseButton::Right, false},
      {"a single left tap inside", mid(10), 1, zoda::MouseButton::Left, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(page.tap(c.x, 10, c.clicks, c.button), c.taken);
    EXPECT_EQ(page.menu(), c.taken);
  }

  // A caret's handles stand together: a tap is never taken.
  TouchPage<InputMode> caret(300, 20);
  caret.set_value("one two three");
  caret.settle();
  caret.long_press(mid(3), 10);
  caret.lift(mid(3), 10);
  ASSERT_TRUE(caret.handles());
  EXPECT_FALSE(caret.tap(mid(3), 10));
}

TEST(TouchMenu, AScrollGestureHidesItUntilItEnds) {
  TouchPage<InputMode> page(300, 20);
  page.set_value("one two three");
  page.settle();
  const auto scroll = [&](TouchPhase phase) {
    page.with([&](auto& s, Window&, auto& cx) { s.touch_menu_on_scroll(phase, cx); });
    return page.menu();
  };
  EXPECT_FALSE(scroll(TouchPhase::Ended)) << "no touch selection: nothing to show";
  page.long_press(mid(1), 10);
  page.lift(mid(1), 10);
  ASSERT_TRUE(page.menu());
  const size_t before = page.notifications;
  EXPECT_FALSE(scroll(TouchPhase::Started));
  EXPECT_FALSE(scroll(TouchPhase::Moved));
  EXPECT_EQ(page.notifications, before + 1) << "repainted only when it changed";
  EXPECT_TRUE(scroll(TouchPhase::Ended));
  EXPECT_FALSE(scroll(TouchPhase::Moved));
  EXPECT_TRUE(scroll(TouchPhase::Cancelled)) << "a cancelled gesture is over too";
}

TEST(TouchMenu, TypingEscapeAndPressesHideTheTouchSelection) {
  const auto shown = [] {
    auto page = std::make_unique<TouchPage<InputMode>>(300, 20);
    page->set_value("one two three");
    page->settle();
    page->long_press(mid(5), 10);
    page->lift(mid(5), 10);
    EXPECT_TRUE(page->menu());
    return page;
  };
  const auto hidden = [](TouchPage<InputMode>& page) {
    EXPECT_FALSE(page.touch_range());
    EXPECT_FALSE(page.menu());
    EXPECT_FALSE(page.handles());
  };
  {
    SCOPED_TRACE("typing");
    auto page = shown();
    page->with([](auto& s, Window& w, auto& cx) { s.replace_text_in_range(std::nullopt, "x", w, cx); });
    EXPECT_EQ(page->read([](const auto& s) { return s.text.to_string(); }), "one x three");
    hidden(*page);
  }
  {
    SCOPED_TRACE("an edit of the program");
    auto page = shown();
    page->with([](auto& s, Window& w, auto& cx) { s.replace_text_in_ranges({{{0, 3}, "1"}}, w, cx); });
    hidden(*page);
  }
  {
    SCOPED_TRACE("Escape");
    auto page = shown();
    page->in_window([](Window& w, App& app) {
      w.dispatch_action(std::make_unique<dedo_rive::input::state::Escape>(), app);
    });
    page->t.run_until_parked();
    hidden(*page);
    EXPECT_EQ(page->sel(), (Sel{4, 7})) << "Escape only ends the touch selection";
  }
  {
    SCOPED_TRACE("a press elsewhere");
    auto page = shown();
    page->with([](auto& s, Window&, auto& cx) { s.hide_touch_selection(cx); });
    hidden(*page);
  }
}

TEST(TouchMenu, ADoubleClickKeepsItsWordOnlyWithinASecondOfATouch) {
  struct Case {
    int64_t after_ms;
    bool kept;
  };
  for (const Case c : {Case{999, true}, Case{1000, false}}) {
    SCOPED_TRACE(c.after_ms);
    TouchPage<InputMode> page(300, 20);
    page.set_value("one two three");
    page.settle();
    page.t.update([](App& app) { GlobalState::note_touch(app); });
    page.t.advance_clock(Duration::milliseconds(c.after_ms));
    page.set_selection(4, 7);  // the word the double click selected
    page.with([](auto& s, Window&, auto& cx) { s.keep_touch_selection_after_touch(cx); });
    page.settle();
    EXPECT_EQ(page.touch_range().has_value(), c.kept);
    EXPECT_EQ(page.menu(), c.kept);
    EXPECT_EQ(page.handles().has_value(), c.kept);
  }
}

}  // namespace
}  // namespace kit_touch_test
