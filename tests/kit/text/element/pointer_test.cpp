// A painted field under the pointer: presses by click count, button and modifiers, drags with
// edge auto-scroll, releases over the field and anywhere in the window, the context-menu
// request, the wheel, and losing the focus (menus of the code editor, the number clamp).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "field_page.h"
#include "kit/base/global_state.h"
#include "kit/base/input/base/mask_pattern.h"

namespace kit_pointer_test {
namespace {

using namespace kit_text_element_test;

using dedo_rive::GlobalState;
using dedo_rive::input::ContextMenuRequest;
using dedo_rive::input::DiagnosticEntry;
using dedo_rive::input::InputEvent;
using dedo_rive::input::MaskPattern;
using zoda::Modifiers;
using zoda::MouseButton;
using zoda::Point;

Modifiers mods(bool shift, bool alt) {
  Modifiers m;
  m.shift = shift;
  m.alt = alt;
  return m;
}

// A page whose field is focused and laid out, driven through the window as the platform would.
template <class M>
struct Pointer : FieldPage<M> {
  using Base = FieldPage<M>;
  std::vector<InputEvent> events;
  std::optional<zoda::Subscription> listening;

  explicit Pointer(std::string_view value, float width = 300, float height = 200) : Base(width, height) {
    this->set_value(value);
    this->focus();
    this->settle();
    this->in_window([&](Window&, App& app) {
      listening.emplace(app.subscribe<InputEvent>(
          *this->state, [this](zoda::Entity<InputBaseState<M>>, const InputEvent& e, App&) { events.push_back(e); }));
    });
  }

  void input(zoda::PlatformInput event) {
    (void)this->t.platform_window(*this->handle).simulate_input(std::move(event));
    this->t.run_until_parked();
  }
  void press(Point<Pixels> p, uint32_t clicks = 1, Modifiers m = {}, MouseButton button = MouseButton::Left) {
    input(zoda::MouseDownEvent{button, p, m, clicks, false});
  }
  void release(Point<Pixels> p, MouseButton button = MouseButton::Left) { input(zoda::MouseUpEvent{button, p, {}, 1}); }
  void drag(Point<Pixels> p) { input(zoda::MouseMoveEvent{p, MouseButton::Left, {}}); }
  // A whole click: press and release at one point.
  void click(Point<Pixels> p, uint32_t clicks = 1, Modifiers m = {}, MouseButton button = MouseButton::Left) {
    press(p, clicks, m, button);
    release(p, button);
  }

  std::vector<Sel> sels() {
    return this->read([](const auto& s) {
      std::vector<Sel> out;
      for (const auto& x : s.selections.all()) out.push_back({x.start, x.end});
      return out;
    });
  }
  template <class F>
  decltype(auto) get(F&& f) {
    return this->read(std::forward<F>(f));
  }
  size_t count(InputEvent::Kind kind) const {
    return size_t(std::count_if(events.begin(), events.end(), [&](const InputEvent& e) { return e.kind == kind; }));
  }
  // Moves the window's focus to nothing, as a click elsewhere would.
  void blur() {
    this->in_window([](Window& w, App&) { w.blur(); });
    this->draw();  // focus listeners hear of the change with the frame
  }
  // Focuses the field and draws, so that its focus listeners hear of it.
  void refocus() {
    this->focus();
    this->draw();
  }
};

// ---- presses

TEST(PointerPress, APreventedPressChangesNothing) {
  Pointer<TextareaMode> p("hello world\nsecond");
  p.set_selection(0, 5);
  const size_t undo_before = p.get([](const auto& s) { return s.history.undo_stack().size(); });
  const Point<Pixels> at = p.at(60, 30);
  p.with([&](auto& s, Window& w, auto& cx) {
    w.prevent_default();
    s.on_mouse_down(zoda::MouseDownEvent{MouseButton::Left, at, {}, 1, false}, w, cx);
  });
  EXPECT_EQ(p.sels(), (std::vector<Sel>{{0, 5}}));
  EXPECT_FALSE(p.get([](const auto& s) { return s.selecting; }));
  EXPECT_EQ(p.get([](const auto& s) { return s.history.undo_stack().size(); }), undo_before);
  p.in_window([](Window&, App& app) {
    const GlobalState* g = app.try_global<GlobalState>();
    EXPECT_TRUE(!g || !g->press_claimed);
  });
}

// Click counts and modifiers, 8 px a character and 20 px a row: where the selection ends up.
TEST(PointerPress, ClickCountsAndModifiers) {
  struct Case {
    const char* name;
    int mode;  // 0 single line, 1 text area
    bool masked;
    float x, y;
    uint32_t clicks;
    bool shift, alt;
    std::vector<Sel> expected;
  };
  const std::vector<Case> cases = {
      {"single line, triple click: the whole text", 0, false, 20, 10, 3, false, false, {{0, 11}}},
      {"single line, double click: the word", 0, false, 60, 10, 2, false, false, {{6, 11}}},
      {"masked, double click: the whole text", 0, true, 20, 10, 2, false, false, {{0, 11}}},
      {"single line, alt-click: a plain click", 0, false, 60, 10, 1, false, true, {{7, 7}}},
      {"single line, alt-shift-click: extends like shift-click", 0, false, 60, 10, 1, true, true, {{2, 7}}},
      {"text area, triple click: the line", 1, false, 20, 30, 3, false, false, {{12, 18}}},
      {"text area, double click: the word", 1, false, 60, 10, 2, false, false, {{6, 11}}},
      {"text area, shift-click: extends", 1, false, 20, 30, 1, true, false, {{2, 14}}},
      {"text area, alt-click: adds a cursor", 1, false, 20, 30, 1, false, true, {{2, 2}, {14, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = [&](auto& p) {
      p.set_selection(2, 2);
      p.click(p.at(c.x, c.y), c.clicks, mods(c.shift, c.alt));
      EXPECT_EQ(p.sels(), c.expected);
    };
    if (c.mode == 0) {
      Pointer<InputMode> p("hello world");
      if (c.masked) p.with([](auto& s, Window&, auto& cx) { s.set_masked(true, cx); });
      p.settle();
      run(p);
    } else {
      Pointer<TextareaMode> p("hello world\nsecond");
      run(p);
    }
  }
}

TEST(PointerPress, AltShiftStartsAColumnSelectionInATextArea) {
  Pointer<TextareaMode> p("abcdef\nab\nabcdef");
  p.press(p.at(8, 10), 1, mods(true, true));  // offset 1, row 0
  p.drag(p.at(40, 50));                          // column 5, row 2 (past the end of row 1)
  EXPECT_EQ(p.sels(), (std::vector<Sel>{{1, 5}, {8, 9}, {11, 15}}));
  p.release(p.at(40, 50));
  EXPECT_FALSE(p.get([](const auto& s) { return s.columnar_anchor.has_value(); }));
}

// A double click then a drag keeps the word whichever way the pointer goes; after the release a
// shift-click extends from the selection as usual.
TEST(PointerDrag, ADoubleClickedWordNeverShrinks) {
  Pointer<TextareaMode> p("alpha beta gamma");
  p.press(p.at(64, 10), 1);
  p.release(p.at(64, 10));
  p.press(p.at(64, 10), 2);  // "beta"
  EXPECT_EQ(p.sels(), (std::vector<Sel>{{6, 10}}));
  p.drag(p.at(66, 10));  // inside the word
  EXPECT_EQ(p.sels(), (std::vector<Sel>{{6, 10}}));
  p.drag(p.at(8, 10));  // left, into "alpha"
  EXPECT_EQ(p.sels(), (std::vector<Sel>{{1, 10}}));
  p.drag(p.at(104, 10));  // right, into "gamma"
  EXPECT_EQ(p.sels(), (std::vector<Sel>{{6, 13}}));
  p.release(p.at(104, 10));
  p.click(p.at(24, 10), 1, mods(true, false));  // shift-click at 3: the anchor at 6 stays
  EXPECT_EQ(p.sels(), (std::vector<Sel>{{3, 6}}));
}

// Edge auto-scroll: strictly past the line 16 px inside the bottom edge, 12 px a step there
// growing to 64 px a step 96 px beyond it; a release outside the field stops it.
TEST(PointerDrag, EdgeAutoScrollAndAReleaseOutside) {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line\n";
  Pointer<TextareaMode> p(text, 300, 200);
  const Bounds<Pixels> f = p.field_bounds();
  const float edge = f.size.height.value - 16;  // from the field's top
  p.press(p.at(8, 10));
  struct Case {
    float y;
    std::optional<float> delta;
  };
  const std::vector<Case> cases = {
      {edge, std::nullopt}, {edge + 48, -38.0f}, {edge + 96, -64.0f}, {edge + 300, -64.0f},
      {100, std::nullopt},  {16, std::nullopt},  {15, 12.0f + 52.0f / 96.0f},         {-200, 64.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    p.drag(p.at(8, c.y));
    const std::optional<float> delta = p.get([](const auto& s) { return s.auto_scroll.delta(); });
    ASSERT_EQ(delta.has_value(), c.delta.has_value());
    if (c.delta) EXPECT_NEAR(*delta, *c.delta, 1e-3);
  }

  // 96 px beyond the edge: one 16 ms step scrolls 64 px and the selection follows the pointer.
  p.drag(p.at(8, edge + 96));
  const float y0 = p.get([](const auto& s) { return s.scroll_handle.offset().y.value; });
  p.t.advance_clock(zoda::Duration::milliseconds(16));
  p.t.run_until_parked();
  EXPECT_FLOAT_EQ(p.get([](const auto& s) { return s.scroll_handle.offset().y.value; }), y0 - 64);
  EXPECT_TRUE(p.get([](const auto& s) { return s.auto_scroll.is_running(); }));

  // Released outside the field: only the window-level listener hears it.
  p.release({Pixels(390), Pixels(390)});
  EXPECT_FALSE(p.get([](const auto& s) { return s.auto_scroll.is_running(); }));
  EXPECT_FALSE(p.get([](const auto& s) { return s.selecting; }));
  const float stopped = p.get([](const auto& s) { return s.scroll_handle.offset().y.value; });
  p.t.advance_clock(zoda::Duration::milliseconds(64));
  p.t.run_until_parked();
  EXPECT_FLOAT_EQ(p.get([](const auto& s) { return s.scroll_handle.offset().y.value; }), stopped);
}

TEST(PointerDrag, OneLineHasNoEdgeAutoScroll) {
  Pointer<InputMode> p("hello world");
  p.press(p.at(8, 10));
  p.drag(p.at(40, 300));
  EXPECT_FALSE(p.get([](const auto& s) { return s.auto_scroll.delta().has_value(); }));
  EXPECT_EQ(p.sels(), (std::vector<Sel>{{1, 5}}));
}

// ---- the context menu

struct MenuCall {
  Point<Pixels> position;
  ContextMenuRequest request;
};

TEST(PointerContextMenu, RightPressInsideAndOutsideTheSelection) {
  Pointer<InputMode> p("hello world");
  p.set_selection(0, 5);
  p.click(p.at(16, 10), 1, {}, MouseButton::Right);  // inside: kept
  EXPECT_EQ(p.sels(), (std::vector<Sel>{{0, 5}}));
  p.click(p.at(64, 10), 1, {}, MouseButton::Right);  // outside: the caret moves there
  EXPECT_EQ(p.sels(), (std::vector<Sel>{{8, 8}}));
  // No handler: nothing opens and nothing is left waiting.
  EXPECT_FALSE(p.get([](const auto& s) { return s.context_click.has_value(); }));
}

TEST(PointerContextMenu, TheHandlerGetsTheRequestAndItsMenuKeepsTheSelectionFocused) {
  Pointer<InputMode> p("hello world");
  auto calls = std::make_shared<std::vector<MenuCall>>();
  std::optional<zoda::FocusHandle> menu;
  p.in_window([&](Window&, App& app) { menu = app.focus_handle(); });
  p.with([&](auto& s, Window&, auto&) {
    s.read_only = true;
    s.context_menu_handler = std::make_shared<const zoda::Callback<void(Point<Pixels>, const ContextMenuRequest&,
                                                                           Window&, App&) const>>(
        [calls, menu](Point<Pixels> at, const ContextMenuRequest& r, Window& w, App&) {
          calls->push_back({at, r});
          w.focus(*menu);  // the menu takes the focus
        });
  });
  p.set_selection(0, 5);
  p.click(p.at(16, 10), 1, {}, MouseButton::Right);
  ASSERT_EQ(calls->size(), 1u);
  EXPECT_EQ(calls->front().position, p.at(16, 10));
  ContextMenuRequest expected;
  expected.readonly = true;
  expected.has_selection = true;
  EXPECT_EQ(calls->front().request, expected);
  p.in_window([&](Window& w, App& app) {
    const auto& s = p.state->read(app);
    EXPECT_EQ(w.focused_id(), menu->id());
    ASSERT_TRUE(s.selection_focus.has_value());
    EXPECT_EQ(s.selection_focus->id(), menu->id());
    EXPECT_TRUE(s.has_selection_focus(w, app));
  });
  // The menu closes, giving the focus back: the field's own focus again.
  p.focus();
  p.in_window([&](Window& w, App& app) { EXPECT_TRUE(p.state->read(app).has_selection_focus(w, app)); });
  p.with([](auto& s, Window&, auto& cx) { s.set_selection_focus(std::nullopt, cx); });
  p.blur();
  p.in_window([&](Window& w, App& app) { EXPECT_FALSE(p.state->read(app).has_selection_focus(w, app)); });
}

// The handler runs after the release's update, so it may close the field; the step after it then
// finds nothing to update.
TEST(PointerContextMenu, AHandlerThatClosesTheFieldFindsNothingToUpdate) {
  FieldPage<InputMode> page;
  auto called = std::make_shared<int>(0);
  std::optional<zoda::Entity<InputBaseState<InputMode>>> field;
  page.in_window([&](Window& w, App& app) {
    field = app.new_entity<InputBaseState<InputMode>>([&](auto& cx) { return InputBaseState<InputMode>(w, cx); });
    field->update(app, [&](auto& s, auto& cx) {
      s.set_value("some text", w, cx);
      s.context_menu_handler = std::make_shared<const zoda::Callback<void(Point<Pixels>, const ContextMenuRequest&,
                                                                             Window&, App&) const>>(
          [called, &field](Point<Pixels>, const ContextMenuRequest&, Window&, App&) {
            ++*called;
            field.reset();  // the last strong handle
          });
      s.on_mouse_down(zoda::MouseDownEvent{MouseButton::Right, {}, {}, 1, false}, w, cx);
      s.on_mouse_up(zoda::MouseUpEvent{MouseButton::Right, {}, {}, 1}, w, cx);
    });
  });
  page.t.run_until_parked();
  EXPECT_EQ(*called, 1);
  EXPECT_FALSE(field.has_value());
}

// ---- the wheel

TEST(PointerWheel, OneLineScrollsSidewaysOnlyAndLetsTheRestPropagate) {
  Pointer<InputMode> p(std::string(100, 'x'), 200, 40);
  bool scrolled = true;
  const Point<Pixels> at = p.at(10, 10);
  const Point<Pixels> start = p.get([](const auto& s) { return s.scroll_handle.offset(); });
  p.with([&](auto& s, Window& w, auto& cx) {
    scrolled = s.on_scroll_wheel(zoda::ScrollWheelEvent{at, zoda::ScrollDelta::lines(0, -3), {}}, w, cx);
  });
  EXPECT_FALSE(scrolled);
  // The caret at the end keeps the text scrolled to its end.
  const Point<Pixels> before = p.get([](const auto& s) { return s.scroll_handle.offset(); });
  EXPECT_LT(before.x.value, 0);
  EXPECT_EQ(before, start);
  p.with([&](auto& s, Window& w, auto& cx) {
    scrolled = s.on_scroll_wheel(zoda::ScrollWheelEvent{at, zoda::ScrollDelta::lines(2, 0), {}}, w, cx);
  });
  EXPECT_TRUE(scrolled);
  EXPECT_FLOAT_EQ(p.get([](const auto& s) { return s.scroll_handle.offset().x.value; }), before.x.value + 2 * kLineHeight);
}

TEST(PointerWheel, ATextAreaScrollsBothAxesUntilItsLimits) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "row\n";
  Pointer<TextareaMode> p(text);
  const Point<Pixels> at = p.at(10, 10);
  const auto wheel = [&](zoda::ScrollDelta d) {
    bool scrolled = false;
    p.with([&](auto& s, Window& w, auto& cx) { scrolled = s.on_scroll_wheel(zoda::ScrollWheelEvent{at, d, {}}, w, cx); });
    return scrolled;
  };
  EXPECT_FALSE(wheel(zoda::ScrollDelta::lines(0, 1))) << "already at the top";
  EXPECT_TRUE(wheel(zoda::ScrollDelta::lines(0, -2)));
  EXPECT_FLOAT_EQ(p.get([](const auto& s) { return s.scroll_handle.offset().y.value; }), -2 * kLineHeight);
  EXPECT_TRUE(wheel(zoda::ScrollDelta::pixels(0, 15)));
  EXPECT_FLOAT_EQ(p.get([](const auto& s) { return s.scroll_handle.offset().y.value; }), -25);
}

// ---- focus

TEST(PointerFocus, AnEditorLosingFocusToItsOwnMenuKeepsItsHover) {
  Pointer<EditorMode> p("let x = 1");
  const auto diagnostic = std::make_shared<const DiagnosticEntry>();
  p.with([&](auto& s, Window&, auto&) {
    s.extras.menus.completions_open = true;  // what a completion provider would open
    s.hovered_diagnostic = diagnostic;
  });
  p.blur();
  EXPECT_EQ(p.count(InputEvent::Kind::Blur), 0u);
  EXPECT_EQ(p.get([](const auto& s) { return s.hovered_diagnostic; }), diagnostic);

  p.refocus();
  p.with([&](auto& s, Window&, auto&) { s.extras.menus.completions_open = false; });
  p.blur();
  EXPECT_EQ(p.count(InputEvent::Kind::Blur), 1u);
  EXPECT_EQ(p.get([](const auto& s) { return s.hovered_diagnostic; }), nullptr);
  EXPECT_EQ(p.t.read([&](const App& app) { return p.state->read(app).blink_cursor.read(app).epoch; }), 0u);
}

TEST(PointerFocus, ANumberFieldIsClampedToItsBoundsOnBlur) {
  struct Case {
    const char* value;
    std::optional<double> min, max;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"12", std::nullopt, 10.0, "10"}, {"7", 0.0, 10.0, "7"},     {"-5", -3.0, std::nullopt, "-3"},
      {"0.1", 0.25, 1.0, "0.25"},       {"-", 0.0, 10.0, "-"},     {"", 0.0, 10.0, ""},
      {"3", 5.5, std::nullopt, "5.5"},  {"12", std::nullopt, std::nullopt, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Pointer<InputMode> p("");
    p.with([&](auto& s, Window& w, auto& cx) {
      s.mask_pattern = MaskPattern::number();
      s.number_step->min = c.min;
      s.number_step->max = c.max;
      s.set_value(c.value, w, cx);
    });
    p.blur();
    EXPECT_EQ(p.get([](const auto& s) { return s.text.to_string(); }), c.expected);
    EXPECT_EQ(p.count(InputEvent::Kind::Blur), 1u);
  }
}

TEST(PointerFocus, AClampTheValidationRefusesLeavesTheText) {
  Pointer<InputMode> p("");
  p.with([&](auto& s, Window& w, auto& cx) {
    s.mask_pattern = MaskPattern::number();
    s.number_step->max = 10.0;
    s.set_value("12", w, cx);
    s.validate = std::make_shared<const zoda::Callback<bool(std::string_view) const>>(
        [](std::string_view t) { return t != "10"; });
  });
  p.blur();
  EXPECT_EQ(p.get([](const auto& s) { return s.text.to_string(); }), "12");
  EXPECT_EQ(p.count(InputEvent::Kind::Blur), 1u);
}

// ---- moves

// A pending press on a token turns into a drag once the pointer moved more than 4 px from it.
TEST(PointerMove, APendingPressDropsPastFourPixels) {
  struct Case {
    float dx, dy;
    bool kept;
  };
  for (const Case c : {Case{3, 2, false}, Case{2, 2, true}, Case{-4, 0, true}, Case{0, -4.5f, false}}) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    Pointer<TextareaMode> p("abc");
    const Point<Pixels> from = p.at(10, 10), to = p.at(10 + c.dx, 10 + c.dy);
    p.with([&](auto& s, Window& w, auto& cx) {
      s.token_press = dedo_rive::input::TokenPress{0, s.text_version, from};
      s.on_mouse_move(zoda::MouseMoveEvent{to, std::nullopt, {}}, w, cx);
    });
    EXPECT_EQ(p.get([](const auto& s) { return s.token_press.has_value(); }), c.kept);
  }
}

TEST(PointerMove, TheEditorFollowsTheDiagnosticUnderThePointer) {
  Pointer<EditorMode> p("let x = 1");
  DiagnosticEntry entry;
  entry.range = {4, 5};
  p.with([&](auto& s, Window&, auto&) { s.layout_mode.editor_mut()->diagnostics.insert(entry); });
  const auto move = [&](Point<Pixels> at) {
    p.with([&](auto& s, Window& w, auto& cx) { s.on_mouse_move(zoda::MouseMoveEvent{at, std::nullopt, {}}, w, cx); });
  };
  const float x = p.layout().gutter_width.value + 4.5f * kAdvance;
  move(p.at(x, 10));
  const auto hovered = p.get([](const auto& s) { return s.hovered_diagnostic; });
  ASSERT_NE(hovered, nullptr);
  EXPECT_EQ(hovered->range, entry.range);
  const size_t before = p.notifications;
  move(p.at(x, 10));  // the same diagnostic: nothing more
  EXPECT_EQ(p.notifications, before);
  EXPECT_EQ(p.get([](const auto& s) { return s.hovered_diagnostic; }), hovered);
  move(p.at(x + 4 * kAdvance, 10));
  EXPECT_EQ(p.get([](const auto& s) { return s.hovered_diagnostic; }), nullptr);
}

}  // namespace
}  // namespace kit_pointer_test
