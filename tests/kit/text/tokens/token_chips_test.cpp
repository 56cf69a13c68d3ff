// Inline token chips: presses on a chip, clicks and hovers reported to the owner (every hover
// answered by exactly one un-hover), activation from the keyboard and from accessibility, the
// chip widths handed to the wrapper, and a disabled field's chips swallowing presses.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/input/base/actions.h"
#include "kit/base/input/base/state.h"
#include "kit/base/input/base/token_element.h"
#include "kit/base/input/base/token_events.h"
#include "kit/base/input/editor/display_map/display_map.h"
#include "zoda/accessibility/node.h"
#include "zoda/accessibility/tree.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/text_system.h"

namespace kit_token_chips_test {

using dedo_rive::input::ByteRange;
using dedo_rive::input::ChipTableUpdate;
using dedo_rive::input::InlineToken;
using dedo_rive::input::InlineTokenClickEvent;
using dedo_rive::input::InlineTokenHoverEvent;
using dedo_rive::input::InputBaseState;
using dedo_rive::input::InputContent;
using dedo_rive::input::InputMode;
using dedo_rive::input::MeasuredChip;
using dedo_rive::input::Selection;
using dedo_rive::input::TextareaMode;
using dedo_rive::input::TokenMeasureKey;
using zoda::App;
using zoda::Bounds;
using zoda::Pixels;
using zoda::Window;

// Set on the page's root style by ChipRoot::render, so lines have a known height and the tests can
// state pixel positions and widths as plain numbers.
constexpr float kLineHeight = 20.0f;  // the 16 px test font: 8 px a character

Bounds<Pixels> box(float x, float y, float w, float h) {
  return {{Pixels(x), Pixels(y)}, {Pixels(w), Pixels(h)}};
}

// "hi @ann @bob": two tokens whose chips show longer labels than their text.
InlineToken ann() { return InlineToken::make("u1", "@ann").with_label("Ann Lee"); }
// The text is four bytes, "@bob", but the chip shows three characters, so a chip's width follows
// its label (3 x 8 = 24 px) and not its text.
InlineToken bob() { return InlineToken::make("u2", "@bob").with_label("Bob"); }
InputContent two_tokens() {
  // Ranges are byte offsets with an exclusive end: "hi " takes 0 to 3, "@ann" 3 to 7, the space 7
  // to 8, "@bob" 8 to 12. The start offsets 3 and 8 name the two chips throughout the tests. The
  // result of with_token is dereferenced at once, so each range must fit the text.
  return *(*InputContent::from("hi @ann @bob").with_token({3, 7}, ann())).with_token({8, 12}, bob());
}

// What the owner's callbacks heard.
struct Heard {
  // Short readable lines in the order the callbacks ran. ChipPage::take() empties this list but
  // leaves hovers and clicks alone, so those two keep growing for as long as the page lives.
  std::vector<std::string> lines;
  std::vector<InlineTokenHoverEvent> hovers;
  std::vector<InlineTokenClickEvent> clicks;
};

// The window's root view: a 300 x 100 px box holding the field, inside a page that logs mouse
// presses. A press that a chip stops is missing from that log, which is how the disabled test
// tells a swallowed press from one that passed through.
template <class M>
struct ChipRoot {
  zoda::Entity<InputBaseState<M>> field;
  std::shared_ptr<std::vector<std::string>> outer;  // presses that reached the page
  zoda::AnyElement render(Window&, zoda::Context<ChipRoot>&) {
    zoda::Div page = zoda::div();
    page.style().text.line_height = zoda::DefiniteLength(Pixels(kLineHeight));
    zoda::Div field_box = zoda::div();
    field_box.style().size.width = zoda::Length(Pixels(300));
    field_box.style().size.height = zoda::Length(Pixels(100));
    std::move(field_box).flex().flex_col().child(field);
    // The listener gets its own copy of the shared pointer, so it refers to neither this view nor
    // a local of render.
    auto log = outer;
    return zoda::element::into_any_element(
        std::move(page)
            .on_any_mouse_down([log](const zoda::MouseDownEvent&, Window&, App&) { log->push_back("page press"); })
            .child(std::move(field_box)));
  }
};

// A field of mode M holding two tokens, in a headless window whose page notes the presses that
// reach it; the owner's callbacks record what they hear.
template <class M>
struct ChipPage {
  using State = InputBaseState<M>;
  using Cx = typename State::Context;

  // Declared first and so destroyed last: the subscription, the entity and the window handle below
  // all go before the app they came from.
  zoda_test::TestApp t{std::make_shared<zoda_test::text_system::TestTextSystem>()};
  std::optional<zoda::WindowHandle<ChipRoot<M>>> handle;
  std::optional<zoda::Entity<State>> state;
  std::shared_ptr<Heard> heard = std::make_shared<Heard>();
  std::shared_ptr<std::vector<std::string>> outer = std::make_shared<std::vector<std::string>>();
  // Counts the field's notifications, those during setup included, so a test compares the count
  // before and after a step and does not expect an absolute number.
  size_t notifications = 0;
  // Held so that the observation lasts as long as the page. Its callback captures this, so a
  // ChipPage must stay where it was built and not be copied or moved.
  std::optional<zoda::Subscription> observing;

  explicit ChipPage(bool with_hover = true, bool with_click = true) {
    // The field is created inside the window's build callback because its constructor needs the
    // window. The callback also fills in the state member, which every helper below dereferences.
    handle = t.open_window<ChipRoot<M>>([&](Window& window, App& app) {
      state = app.new_entity<State>([&](Cx& cx) { return State(window, cx); });
      state->update(app, [&](State& s, Cx& cx) {
        s.set_value(two_tokens(), window, cx);
        // With either flag false the matching handler is left unset, which gives a field whose
        // chips have no hover or no click callback.
        if (with_hover) s.token_presentation.on_hover = hover_handler();
        if (with_click) s.token_presentation.on_click = click_handler();
      });
      observing.emplace(app.observe(*state, [this](zoda::Entity<State>, App&) { ++notifications; }));
      return app.new_entity<ChipRoot<M>>([&](zoda::Context<ChipRoot<M>>&) { return ChipRoot<M>{*state, outer}; });
    });
    // The window is larger than the 300 x 100 px field box, which leaves room for points that are
    // in the window but off the field, such as (390, 290). Scale 1 keeps logical and device pixels
    // equal.
    t.platform_window(*handle).simulate_resize({Pixels(400), Pixels(300)}, 1.0f);
    t.run_until_parked();
    settle();
  }

  // Captures the shared log and not the page, so the handler stays valid on its own once the field
  // holds it.
  dedo_rive::input::TokenHoverHandler hover_handler() {
    auto log = heard;
    return std::make_shared<const zoda::Callback<void(const InlineTokenHoverEvent&, Window&, App&) const>>(
        [log](const InlineTokenHoverEvent& e, Window&, App&) {
          // The whole event is kept next to its text line: the line shows the order, the event
          // lets a test check bounds and ranges afterwards.
          log->hovers.push_back(e);
          // Built from the token's text and not its label, so a hover on the chip labelled "Ann
          // Lee" reads "hover @ann".
          log->lines.push_back(std::string(e.hovered ? "hover " : "unhover ") + std::string(e.token.text.view()));
        });
  }
  dedo_rive::input::TokenClickHandler click_handler() {
    auto log = heard;
    return std::make_shared<const zoda::Callback<void(const InlineTokenClickEvent&, Window&, App&) const>>(
        [log](const InlineTokenClickEvent& e, Window&, App&) {
          log->clicks.push_back(e);
          log->lines.push_back("click " + std::string(e.token.text.view()));
        });
  }

  // Runs f with the window and the app. ASSERT_TRUE needs a function returning void and leaves
  // this helper alone, not the calling test, so helpers that need a result write it through a
  // captured reference.
  template <class F>
  void in_window(F&& f) {
    ASSERT_TRUE(t.in_window(*handle, f));
  }
  // Changes the field with its window and context at hand, then runs the app until it is idle, so
  // work the change queued, such as the notification observer, is done before the next check.
  template <class F>
  void with(F&& f) {
    in_window([&](Window& w, App& app) { state->update(app, [&](State& s, Cx& cx) { f(s, w, cx); }); });
    t.run_until_parked();
  }
  // Passes on f's result with its exact type, so f should return a value where the result has to
  // outlive the read.
  template <class F>
  decltype(auto) read(F&& f) {
    return t.read([&](const App& app) -> decltype(auto) { return f(state->read(app)); });
  }
  void draw() {
    in_window([&](Window& window, App& app) {
      window.refresh();
      window.draw(app).clear(app);
    });
    t.run_until_parked();
  }
  // Several frames and not one, because chip widths measured while drawing are stored in the
  // field's state and then feed the layout. Tests call this after changing a setting, so that the
  // chips they press come from frames drawn with it.
  void settle() {
    for (int i = 0; i < 3; ++i) draw();
  }
  // Swaps in an empty list, so each call returns what was heard since the previous one, and an
  // empty result means nothing happened in between.
  std::vector<std::string> take() { return std::exchange(heard->lines, {}); }

  // Looks up a chip's window bounds by the byte offset at which its token starts. A chip that was
  // not drawn gives zero bounds instead of a failure, so a test relying on the position can check
  // the width first.
  Bounds<Pixels> chip(size_t start) {
    return read([&](const State& s) {
      const Bounds<Pixels>* b = s.token_chips.find(start);
      return b ? *b : Bounds<Pixels>{};
    });
  }
  zoda::Point<Pixels> centre(size_t start) {
    const Bounds<Pixels> b = chip(start);
    return {Pixels(b.origin.x.value + b.size.width.value / 2), Pixels(b.origin.y.value + b.size.height.value / 2)};
  }
  // Waits for the app to go idle after the event, so callbacks have run by the time a test reads
  // the log.
  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
  }
  void move_to(zoda::Point<Pixels> at) {
    zoda::MouseMoveEvent move;
    move.position = at;
    send(zoda::PlatformInput(move));
  }
  // Press and release are separate so that a test can act between them. The click count comes from
  // the caller: a double press is press(at, 1), release(at, 1), press(at, 2).
  void press(zoda::Point<Pixels> at, uint32_t clicks = 1, zoda::Modifiers modifiers = {}) {
    zoda::MouseDownEvent down;
    down.button = zoda::MouseButton::Left;
    down.position = at;
    down.click_count = clicks;
    down.modifiers = modifiers;
    send(zoda::PlatformInput(down));
  }
  void release(zoda::Point<Pixels> at, uint32_t clicks = 1, zoda::Modifiers modifiers = {}) {
    zoda::MouseUpEvent up;
    up.button = zoda::MouseButton::Left;
    up.position = at;
    up.click_count = clicks;
    up.modifiers = modifiers;
    send(zoda::PlatformInput(up));
  }
  // Byte offsets of each selection; a bare caret shows as an empty range such as {1, 1}.
  std::vector<std::pair<size_t, size_t>> sels() {
    return read([](const State& s) {
      std::vector<std::pair<size_t, size_t>> out;
      for (const Selection& x : s.selections.all()) out.push_back({x.start, x.end});
      return out;
    });
  }
  void select(size_t start, size_t end) {
    with([&](State& s, Window& w, Cx& cx) { s.set_selected_range({start, end}, w, cx); });
  }
  // Goes straight to the field's text replacement, without key events. With no range given it acts
  // on the selection: select(3, 8) followed by type("") deletes "@ann " with its trailing space.
  void type(std::string_view text) {
    with([&](State& s, Window& w, Cx& cx) { s.replace_text_in_range(std::nullopt, text, w, cx); });
  }
  bool focused() {
    bool out = false;
    in_window([&](Window& w, App& app) { out = w.focused_id() == state->read(app).focus_handle.id(); });
    return out;
  }
};

// ---- hovers and their un-hovers

TEST(TokenChips, EveryHoverGetsOneUnhoverCarryingItsOwnRecord) {
  ChipPage<InputMode> page;
  const Bounds<Pixels> a = page.chip(3);
  const Bounds<Pixels> b = page.chip(8);
  ASSERT_GT(a.size.width.value, 0);
  ASSERT_GT(b.origin.x.value, a.origin.x.value);

  // B's hover arrives before A's un-hover: A, B, then A un-hovered with A's bounds and ranges.
  std::vector<dedo_rive::input::TokenHoverCall> calls;
  // Calls the state directly and collects the calls it hands back without running them, so this
  // checks the bookkeeping and not the owner's callbacks.
  page.with([&](auto& s, Window&, auto&) {
    // Elements of a braced list are evaluated left to right, so the three state changes happen in
    // the order written. The un-hover passes empty bounds on purpose: the bounds checked below can
    // then come only from the record made at the hover.
    for (auto call : {s.token_hover(3, a, true, nullptr), s.token_hover(8, b, true, nullptr),
                      s.token_hover(3, {}, false, nullptr)})
      if (call) calls.push_back(*call);
  });
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[0].event.hovered);
  EXPECT_EQ(calls[1].event.token, bob());
  const InlineTokenHoverEvent& out = calls[2].event;
  EXPECT_FALSE(out.hovered);
  EXPECT_EQ(out.token, ann());
  EXPECT_EQ(out.bounds, a);
  EXPECT_EQ(out.range(), (ByteRange{3, 7}));
  // The text before and in the token is ASCII, one byte and one UTF-16 unit a character, so both
  // ranges agree here.
  EXPECT_EQ(out.utf16_range, (ByteRange{3, 7}));

  // Hovering B again is no news; B still owes its one un-hover, and A owes none.
  page.with([&](auto& s, Window&, auto&) {
    EXPECT_FALSE(s.token_hover(8, b, true, nullptr));
    EXPECT_FALSE(s.token_hover(3, {}, false, nullptr));
    std::optional<dedo_rive::input::TokenHoverCall> last = s.token_hover(8, {}, false, nullptr);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->event.bounds, b);
    EXPECT_FALSE(s.token_hover(8, {}, false, nullptr));
  });
}

TEST(TokenChips, ThePointerOnTheChipsReportsHoversInOrder) {
  ChipPage<InputMode> page;
  page.move_to(page.centre(3));
  page.draw();
  page.move_to(page.centre(8));
  page.draw();
  // Inside the 400 x 300 window but off the field, so the pointer leaves @bob without entering
  // another chip.
  page.move_to({Pixels(390), Pixels(290)});
  page.draw();
  // The chip the pointer left hears it before the one it entered: A's un-hover, then B's hover.
  EXPECT_EQ(page.take(), (std::vector<std::string>{"hover @ann", "unhover @ann", "hover @bob", "unhover @bob"}));
  ASSERT_EQ(page.heard->hovers.size(), 4u);
  EXPECT_EQ(page.heard->hovers[1].bounds, page.chip(3)) << "the un-hover carries the chip's bounds";
  EXPECT_EQ(page.heard->hovers[3].bounds, page.chip(8));
}

TEST(TokenChips, AHoveredTokenDeletedByAnEditIsUnhoveredAtTheNextFrame) {
  ChipPage<TextareaMode> page;
  page.move_to(page.centre(3));
  page.draw();
  ASSERT_EQ(page.take(), (std::vector<std::string>{"hover @ann"}));
  // Covers "@ann " and leaves "hi @bob". Offset 3 now belongs to @bob, yet the un-hover must still
  // name @ann, so the start offset alone cannot identify the hovered token. The pointer rests 28
  // px into the old 56 px chip, past the end of the 24 px chip that takes its place, so no new
  // hover follows.
  page.select(3, 8);
  page.type("");
  page.draw();
  EXPECT_EQ(page.take(), (std::vector<std::string>{"unhover @ann"})) << "before the pointer moves";
  // More frames must not report the same un-hover again.
  page.settle();
  EXPECT_TRUE(page.take().empty());
}

TEST(TokenChips, NoHoverIsRecordedWhereTokensDoNotAnswer) {
  struct Case {
    const char* name;
    void (*setup)(InputBaseState<InputMode>&);
    // Whether a click on the chip still yields a call. Losing the hover callback leaves clicks
    // working, while the other three settings turn off both.
    bool activates;
  };
  const Case cases[] = {
      {"no hover callback", [](auto& s) { s.token_presentation.on_hover = nullptr; }, true},
      {"disabled", [](auto& s) { s.disabled = true; }, false},
      {"masked", [](auto& s) { s.masked = true; }, false},
      {"tokens off", [](auto& s) { s.token_presentation.tokens_unsupported = true; }, false},
  };
  for (const Case& c : cases) {
    // A new page for each case, so one case's setting cannot carry over into the next.
    ChipPage<InputMode> page;
    page.with([&](auto& s, Window&, auto&) {
      c.setup(s);
      EXPECT_FALSE(s.token_hover(3, box(0, 0, 10, 10), true, nullptr)) << c.name;
      EXPECT_FALSE(s.hovered_token) << c.name;
      EXPECT_EQ(s.token_activation(3, box(0, 0, 10, 10), zoda::ClickEvent{}).has_value(), c.activates) << c.name;
    });
  }
}

TEST(TokenChips, TheUtf16RangeCountsAnEmojiAsTwoUnits) {
  ChipPage<InputMode> page;
  // "😀 @ann": the emoji is four bytes and two UTF-16 units.
  page.with([&](auto& s, Window& w, auto& cx) {
    s.set_value(*InputContent::from("\xF0\x9F\x98\x80 @ann").with_token({5, 9}, ann()), w, cx);
    std::optional<dedo_rive::input::TokenHoverCall> call = s.token_hover(5, box(0, 0, 1, 1), true, nullptr);
    ASSERT_TRUE(call);
    // Two units for the emoji and one for the space put the token at 3; its four ASCII characters
    // end at 7. In bytes the same token is 4 + 1 = 5 to 9.
    EXPECT_EQ(call->event.utf16_range, (ByteRange{3, 7}));
    EXPECT_EQ(call->event.range(), (ByteRange{5, 9}));
  });
}

// ---- presses and clicks on a chip

TEST(TokenChips, ASinglePressRemembersTheTokenAndAClickActivatesIt) {
  struct Case {
    const char* name;
    zoda::Modifiers modifiers;
    bool type_between;
    bool clicks;
  };
  const Case cases[] = {
      {"a plain click", {}, false, true},
      {"shift", {.shift = true}, false, false},
      {"alt", {.alt = true}, false, false},
      {"typing between press and release", {}, true, false},
  };
  for (const Case& c : cases) {
    ChipPage<InputMode> page;
    // Puts the caret outside both tokens, so a press that moved it or selected the token would
    // show.
    page.select(1, 1);
    const auto at = page.centre(3);
    page.press(at, 1, c.modifiers);
    const bool plain = !c.modifiers.shift && !c.modifiers.alt;
    // A plain press is the chip's and leaves the caret; shift and alt presses are the text's own.
    if (plain) EXPECT_EQ(page.sels(), (std::vector<std::pair<size_t, size_t>>{{1, 1}})) << c.name;
    EXPECT_EQ(page.read([](const auto& s) { return s.token_press.has_value(); }), plain) << c.name;
    // An edit between press and release must drop the remembered press, since the offsets it was
    // made with may no longer point at the same token.
    if (c.type_between) page.type("x");
    page.release(at, 1, c.modifiers);
    const std::vector<std::string> heard = page.take();
    // Counts one line instead of comparing the whole log, because the pointer events may also have
    // added hover lines.
    EXPECT_EQ(std::ranges::count(heard, std::string("click @ann")), c.clicks ? 1 : 0) << c.name;
    if (c.clicks) {
      ASSERT_EQ(page.heard->clicks.size(), 1u);
      const InlineTokenClickEvent& e = page.heard->clicks[0];
      EXPECT_EQ(e.range(), (ByteRange{3, 7})) << c.name;
      // A click from the pointer carries mouse data; activation from the keyboard carries keyboard
      // data instead, as the ActivateToken test checks.
      EXPECT_NE(e.click.mouse(), nullptr) << c.name;
      // The press left the caret at 1, so it is the completed click that selects the token.
      EXPECT_EQ(page.sels(), (std::vector<std::pair<size_t, size_t>>{{3, 7}})) << c.name;
    }
  }
}

TEST(TokenChips, MovingAwayFromThePressForgetsIt) {
  ChipPage<InputMode> page;
  page.with([&](auto& s, Window&, auto&) {
    s.record_token_press(3, {Pixels(10), Pixels(10)});
    // 3 px from the press at x = 10 keeps it; the next move, to x = 15, is 5 px away and drops it.
    // The distance is measured from the press and not from the previous move.
    s.on_token_mouse_move({Pixels(13), Pixels(10)});
    EXPECT_TRUE(s.token_press) << "within 4 px";
    s.on_token_mouse_move({Pixels(15), Pixels(10)});
    EXPECT_FALSE(s.token_press) << "past 4 px";
  });
}

TEST(TokenChips, ADoublePressSelectsTheTokenAndFocusesTheField) {
  ChipPage<InputMode> page;
  ASSERT_FALSE(page.focused());
  const auto at = page.centre(8);
  page.press(at, 1);
  page.release(at, 1);
  page.take();
  // Checked before any release: the press with count 2 is itself enough to select the token and
  // focus the field.
  page.press(at, 2);
  EXPECT_EQ(page.sels(), (std::vector<std::pair<size_t, size_t>>{{8, 12}}));
  EXPECT_TRUE(page.focused());
}

TEST(TokenChips, ADisabledFieldsChipsSwallowPressesAndCannotReportHovers) {
  ChipPage<InputMode> page;
  page.with([&](auto& s, Window&, auto&) { s.disabled = true; });
  page.settle();
  // Drops whatever setup logged, so an empty list below speaks for these three mouse events alone.
  page.outer->clear();
  const auto at = page.centre(3);
  page.press(at, 1);
  page.release(at, 1);
  page.press(at, 2);
  EXPECT_TRUE(page.outer->empty()) << "the press never reaches the page";
  // set_value left the caret at the end of the 12-byte text, and neither the single nor the double
  // press moved it.
  EXPECT_EQ(page.sels(), (std::vector<std::pair<size_t, size_t>>{{12, 12}})) << "the caret stays";
  EXPECT_TRUE(page.take().empty());

  // Enabled again, a press passes through to the page.
  page.with([&](auto& s, Window&, auto&) { s.disabled = false; });
  page.settle();
  page.press(at, 1);
  EXPECT_EQ(*page.outer, (std::vector<std::string>{"page press"}));
}

TEST(TokenChips, AChipsIdentityFollowsItsTokenAndItsHoverAbility) {
  // The id depends on the start offset, the token and the hover flag. The checks below change one
  // of the three at a time and expect a different id each time.
  const zoda::ElementId enabled = dedo_rive::input::token_element_id(3, ann(), true);
  const zoda::ElementId disabled = dedo_rive::input::token_element_id(3, ann(), false);
  EXPECT_NE(enabled, disabled);
  EXPECT_NE(enabled.to_string().find("hover-enabled"), std::string::npos) << enabled.to_string();
  EXPECT_NE(disabled.to_string().find("hover-disabled"), std::string::npos) << disabled.to_string();
  EXPECT_NE(dedo_rive::input::token_element_id(3, bob(), true), enabled);
  EXPECT_NE(dedo_rive::input::token_element_id(8, ann(), true), enabled);
}

TEST(TokenChips, ASelectionAcrossChipsLeavesTheChipsOut) {
  ChipPage<InputMode> page;
  page.t.platform_window(*page.handle).simulate_activation(true);
  page.in_window([&](Window& w, App& app) { w.focus(page.state->read(app).focus_handle); });
  page.select(0, 12);
  page.settle();
  // The selection colour is what picks selection shapes out of the other paths in the scene.
  const zoda::Hsla selection = page.read([](const auto& s) { return s.editor_style.selection_color; });
  std::vector<std::pair<float, float>> spans;  // left and right of each selection shape
  page.in_window([&](Window& window, App&) {
    for (const auto& path : window.rendered_frame().scene.paths())
      if (path.color.solid == selection)
        spans.push_back({path.bounds.origin.x.value, path.bounds.origin.x.value + path.bounds.size.width.value});
  });
  // "hi " before the first chip and the space between the chips; nothing over the chips.
  ASSERT_EQ(spans.size(), 2u);
  // With chips of 56 and 24 px, the spans measured from the text's left edge are 0 to 24 for "hi "
  // and 80 to 88 for the space. Half a pixel is allowed for rounding at the edges.
  EXPECT_LE(spans[0].second, page.chip(3).origin.x.value + 0.5f);
  EXPECT_GE(spans[1].first, page.chip(3).origin.x.value + page.chip(3).size.width.value - 0.5f);
  EXPECT_LE(spans[1].second, page.chip(8).origin.x.value + 0.5f);
}

// ---- activation from the keyboard and from accessibility

TEST(TokenChips, ActivateTokenNeedsASelectionCoveringExactlyOneToken) {
  struct Case {
    size_t start, end;
    bool activates;
  };
  // 3..8 takes in the space after @ann, 2..7 the space before it, and 5..5 is a caret inside the
  // token; none of these is exactly one token.
  const Case cases[] = {{3, 7, true}, {3, 8, false}, {2, 7, false}, {8, 12, true}, {5, 5, false}};
  for (const Case& c : cases) {
    ChipPage<InputMode> page;
    page.select(c.start, c.end);
    std::optional<dedo_rive::input::TokenClickCall> call;
    // Returns the click call without running it, so the test can look at the event itself; the
    // handler is exercised by the next test.
    page.with([&](auto& s, Window&, auto&) { call = s.activate_selected_token(); });
    ASSERT_EQ(call.has_value(), c.activates) << c.start << ".." << c.end;
    if (!call) continue;
    EXPECT_EQ(call->event.range(), (ByteRange{c.start, c.end}));
    ASSERT_NE(call->event.click.keyboard(), nullptr);
    EXPECT_EQ(call->event.click.keyboard()->bounds, call->event.bounds);
    EXPECT_EQ(call->event.bounds.origin, page.chip(c.start).origin) << "the token's place in the window";
  }
}

TEST(TokenChips, TheActionRunsTheClickHandlerAndStopsAtTheField) {
  ChipPage<InputMode> page;
  // The action is dispatched through the window, so the field has to hold the focus, and be drawn
  // with it, to receive the action.
  page.in_window([&](Window& w, App& app) { w.focus(page.state->read(app).focus_handle); });
  page.select(3, 7);
  page.settle();
  const auto dispatch = [&] {
    page.in_window([&](Window& w, App& app) {
      w.dispatch_action(std::make_unique<dedo_rive::input::state::ActivateToken>(), app);
    });
    page.t.run_until_parked();
  };
  dispatch();
  EXPECT_EQ(page.take(), (std::vector<std::string>{"click @ann"}));
  // One byte past the token's end: the action still reaches the field, but the selection no longer
  // matches a single token, so the handler stays quiet.
  page.select(3, 8);
  dispatch();
  EXPECT_TRUE(page.take().empty());
}

TEST(TokenChips, AccessibilityShowsAClickableChipAsAButtonNamedByItsLabel) {
  using zoda::accessibility::A11yAction;
  using zoda::accessibility::ActionRequest;
  using zoda::accessibility::Role;
  using zoda::accessibility::TreeUpdate;
  ChipPage<InputMode> page;
  (void)page.t.platform_window(*page.handle).simulate_a11y_activation();
  page.t.run_until_parked();
  page.settle();
  std::optional<zoda::accessibility::NodeId> button;
  std::vector<std::string> labels;
  // Goes through all the updates sent so far; if the chip's node appears more than once, the id
  // from the latest one is kept.
  for (const zoda::Box& update : page.t.platform_window(*page.handle).a11y_updates())
    for (const auto& [id, node] : update.downcast<TreeUpdate>().nodes)
      if (node.role == Role::Button && node.label) {
        labels.push_back(*node.label);
        // The node is found by the chip's label, "Ann Lee", and not by the token's text, "@ann".
        if (*node.label == "Ann Lee") button = id;
      }
  ASSERT_TRUE(button) << "buttons seen: " << labels.size();
  page.t.platform_window(*page.handle).simulate_a11y_action(
      zoda::Box::make<ActionRequest>(ActionRequest{A11yAction::Click, *button, std::nullopt}));
  page.t.run_until_parked();
  EXPECT_EQ(page.take(), (std::vector<std::string>{"click @ann"}));
  ASSERT_EQ(page.heard->clicks.size(), 1u);
  // A click from accessibility has no pointer position, so the event's bounds are compared with
  // the chip's drawn place.
  EXPECT_EQ(page.heard->clicks[0].bounds.origin, page.chip(3).origin);
}

TEST(TokenChips, WithoutAClickHandlerAChipIsNoButton) {
  using zoda::accessibility::Role;
  using zoda::accessibility::TreeUpdate;
  ChipPage<InputMode> page(true, false);
  (void)page.t.platform_window(*page.handle).simulate_a11y_activation();
  page.t.run_until_parked();
  page.settle();
  for (const zoda::Box& update : page.t.platform_window(*page.handle).a11y_updates())
    for (const auto& [id, node] : update.downcast<TreeUpdate>().nodes) EXPECT_NE(node.role, Role::Button);
}

// ---- chip widths into the wrapper

TEST(TokenChips, TheFrameMeasuresChipsAndTheWrapperLeavesTheirGaps) {
  ChipPage<InputMode> page;
  // "Ann Lee" is 7 characters: 56 px; "Bob" 24 px.
  EXPECT_EQ(page.chip(3).size.width.value, 56.0f);
  EXPECT_EQ(page.chip(8).size.width.value, 24.0f);
  // "hi " is 24 px; the space between the chips 8 px.
  EXPECT_EQ(page.chip(8).origin.x.value - page.chip(3).origin.x.value, 56.0f + 8.0f);
  // Copied into a vector, because the read gives access to the state just for the length of the
  // callback.
  const auto metrics = page.read([](const auto& s) {
    return std::vector<dedo_rive::input::InlineMetric>(s.token_layout_cache->metrics.begin(),
                                                       s.token_layout_cache->metrics.end());
  });
  ASSERT_EQ(metrics.size(), 2u);
  EXPECT_EQ(metrics[0].start, 3u);
  EXPECT_EQ(metrics[0].width.value, 56.0f);
}

TEST(TokenChips, StoredWidthsFollowTheKeyTheTextAndTheTokens) {
  ChipPage<TextareaMode> page;
  page.with([&](auto& s, Window& w, auto& cx) {
    // A copy, since the updates below change the cache that holds the original.
    const auto key = *s.token_layout_cache->key;
    const auto metric_count = [&] { return s.token_layout_cache->metrics.size(); };
    // Names one chip only; @bob's width is already stored from the frames drawn during setup.
    const std::vector<MeasuredChip> only_ann = {{ann(), 56.0f}};
    // The same width again is not news: both metrics stay.
    s.update_token_layout(only_ann, key, w, cx);
    EXPECT_EQ(metric_count(), 2u);
    // Another font size clears every stored width: only the chip measured now keeps one.
    TokenMeasureKey bigger = key;
    bigger.font_size += 2;
    s.update_token_layout(only_ann, bigger, w, cx);
    EXPECT_EQ(s.token_layout_cache->widths.size(), 1u);
    EXPECT_EQ(metric_count(), 1u);
    // A token gone from the store loses its width at the next stale update.
    s.update_token_layout(std::vector<MeasuredChip>{{bob(), 24.0f}}, bigger, w, cx);
    // @bob is now measured under the bigger key too, so both tokens have a width again.
    EXPECT_EQ(s.token_layout_cache->widths.size(), 2u);
    // Drops @ann from the value. Her width is still stored at this point and goes with the update
    // that follows.
    s.set_value(*InputContent::from("@bob").with_token({0, 4}, bob()), w, cx);
    s.update_token_layout(std::vector<MeasuredChip>{{bob(), 24.0f}}, bigger, w, cx);
    EXPECT_EQ(s.token_layout_cache->widths.size(), 1u);
    EXPECT_TRUE(s.token_layout_cache->widths.contains(bob()));
  });
}

TEST(TokenChips, WithoutSoftWrapALineIsAsWideAsItsTextPiecesAndChips) {
  ChipPage<TextareaMode> page;
  page.with([&](auto& s, Window& w, auto& cx) {
    s.soft_wrap = false;
    // 'ab' + chip + 'cd': 16 + 40 + 16 with 8 px characters.
    const InlineToken chip = InlineToken::make("c", "@x");
    s.set_value(*InputContent::from("ab@xcd\nshort").with_token({2, 4}, chip), w, cx);
    TokenMeasureKey key = *s.token_layout_cache->key;
    // The wrap mode is part of the measuring key, so this update differs from the one the drawn
    // frames stored.
    key.no_wrap = true;
    s.update_token_layout(std::vector<MeasuredChip>{{chip, 40.0f}}, key, w, cx);
    // The chip counts with its measured 40 px in place of its two text characters. The second
    // line, "short", is 5 x 8 = 40 px and does not compete.
    EXPECT_EQ(s.token_layout_cache->widest_line_width, 72.0f);
    // A longer plain line is the widest.
    s.set_value(*InputContent::from("ab@xcd\n0123456789abc").with_token({2, 4}, chip), w, cx);
    s.update_token_layout(std::vector<MeasuredChip>{{chip, 40.0f}}, key, w, cx);
    EXPECT_EQ(s.token_layout_cache->widest_line_width, 13 * 8.0f);
  });
}

TEST(TokenChips, AnAutoGrowingFieldRepaintsWhenChipsChangeItsRowCount) {
  ChipPage<TextareaMode> page;
  page.with([&](auto& s, Window&, auto& cx) { s.set_auto_grow(1, 6, cx); });
  page.settle();
  const auto rows = [&] { return page.read([](const auto& s) { return s.layout_mode.auto_grow()->rows; }); };
  ASSERT_EQ(rows(), 1u);
  const size_t before = page.notifications;
  // Chips as wide as the field push the text onto more rows.
  page.with([&](auto& s, Window& w, auto& cx) {
    // "hi " and the first chip need 24 + 280 = 304 px, more than the 300 px field, so the text has
    // to wrap. The key is the stored one, which leaves the widths as the sole change.
    s.update_token_layout(std::vector<MeasuredChip>{{ann(), 280.0f}, {bob(), 280.0f}}, *s.token_layout_cache->key, w,
                          cx);
  });
  EXPECT_GT(rows(), 1u);
  EXPECT_GT(page.notifications, before);
  // The same widths again change no rows: no repaint asked.
  const size_t after = page.notifications;
  page.with([&](auto& s, Window& w, auto& cx) {
    s.update_token_layout(std::vector<MeasuredChip>{{ann(), 280.0f}, {bob(), 280.0f}}, *s.token_layout_cache->key, w,
                          cx);
  });
  EXPECT_EQ(page.notifications, after);
}

TEST(TokenChips, TheChipTableUpdateReconcilesOneUnhoverAtATime) {
  ChipPage<InputMode> page;
  // Real chip bounds, read before the state is borrowed for the update below.
  const Bounds<Pixels> a = page.chip(3);
  const Bounds<Pixels> b = page.chip(8);
  page.with([&](auto& s, Window&, auto&) {
    (void)s.token_hover(3, a, true, nullptr);
    (void)s.token_hover(8, b, true, nullptr);
    // Both chips gone from the frame: two un-hovers, one per update, A first (it was owed first).
    std::optional<dedo_rive::input::TokenHoverCall> first = s.update_token_chips({ChipTableUpdate::Kind::Clear, {}});
    // An update with nothing in it still hands out the next owed un-hover, so a caller repeats it
    // until it returns none, as the third call does here.
    std::optional<dedo_rive::input::TokenHoverCall> second = s.update_token_chips({});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->event.token, ann());
    EXPECT_EQ(second->event.token, bob());
    EXPECT_FALSE(s.update_token_chips({}));
  });
}

}  // namespace kit_token_chips_test
