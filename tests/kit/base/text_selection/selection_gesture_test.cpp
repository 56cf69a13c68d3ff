// Selection gestures through the window's mouse dispatch, over the demo's selection page (three
// labels in 16 px text of the headless text system, 8 px per character, on 20 px lines at y 20,
// 60 and 100): drags, clicks in empty space, shift-clicks, multi-clicks, presses an input takes,
// edge auto-scroll, long presses, touch handles and the primary selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../overlay/overlay_window.h"
#include "kit/base/global_state.h"
#include "kit/base/text_selection/participant.h"
#include "kit/base/text_selection/window_state.h"
#include "tools/zoda_demo/selection_page.h"
#include "zoda/elements/canvas.h"

namespace kit_selection_gesture_test {
namespace {

using dedo_rive::GlobalState;
using dedo_rive::TextSelection;
using dedo_rive::WindowSelectionState;
using dedo_rive::text_selection::SelectionEdge;
using kit_overlay_test::at;
using zoda::App;
using zoda::MouseButton;
using zoda::Point;
using zoda::Pixels;
using zoda::TouchPhase;
using zoda::Window;
using zoda::px;
namespace page = zoda_demo::selection_page;

// The expected strings are cut from these labels, but some tests also use the literals "quick" and
// "The ", so the first label has to keep "The quick" as its first nine characters.
const std::vector<std::string> kLabels = page::default_labels();

// Where character `i` of label `row` starts, in the middle of its row.
Point<Pixels> char_at(size_t row, size_t i) {
  // The extra pixel puts the point inside character `i` but left of its centre, 4 px in. A drag
  // from character 4 to character 9 therefore takes 4 to 8 and leaves 9 out. For row 1 and
  // character 3 the point is 25 px right of the text's left edge, at y 20 + 40 + 10 = 70.
  return at(page::kLeft + 8.0f * float(i) + 1, page::kTop + page::kPitch * float(row) + 10);
}

// Draws the selection page with a canvas over the whole window that watches presses and wheels.
// The input helpers all go through send(), so each event meets a freshly drawn frame, and the
// tests then look at the selected text or at the window's selection state.
struct Gestures : kit_overlay_test::OverlayWindow {
  // A later element that takes every primary press for itself, as a text input does.
  bool claim_presses = false;
  // Vertical delta of each wheel event the window dispatches, in order. Nothing empties it by
  // itself, so a test clears it between two measurements.
  std::vector<float> wheel_deltas;

  void SetUp() override {
    open_sized([this](Window& window, App& app) {
      page::Options options;
      zoda::AnyElement root = page::root(options, window, app);
      zoda::Div div = zoda::div();
      div.style().size.width = zoda::Length(zoda::relative(1.0f));
      div.style().size.height = zoda::Length(zoda::relative(1.0f));
      (void)std::move(div).child(std::move(root));
      (void)std::move(div).child(
          zoda::canvas([](zoda::Bounds<Pixels>, Window&, App&) {},
                       [this](zoda::Bounds<Pixels>, Window& w, App&) {
                         // Registered while the canvas paints, so each drawn frame sets the
                         // handlers up again. They read `claim_presses` when the event arrives,
                         // which lets a test switch it without a redraw.
                         w.on_mouse_event<zoda::MouseDownEvent>(
                             [this](const zoda::MouseDownEvent&, zoda::DispatchPhase phase, Window&, App& a) {
                               if (phase == zoda::DispatchPhase::Bubble && claim_presses) {
                                 // The handler only raises this flag and leaves the event itself
                                 // alone. Ignoring the press is up to the selection code that
                                 // reads the flag.
                                 a.default_global<GlobalState>().press_claimed = true;
                               }
                             });
                         w.on_mouse_event<zoda::ScrollWheelEvent>(
                             [this](const zoda::ScrollWheelEvent& e, zoda::DispatchPhase phase, Window&, App&) {
                               // A handler runs once per dispatch phase; taking just the capture
                               // phase records each wheel a single time.
                               if (phase == zoda::DispatchPhase::Capture) wheel_deltas.push_back(e.delta.y);
                             });
                       })
              .absolute()
              .size_full());
      return zoda::element::into_any_element(std::move(div));
    });
  }
  // Runs queued work while the members that the canvas's handlers reach through `this` still
  // exist.
  void TearDown() override { t.run_until_parked(); }

  // Delivers one event and settles the window: the first run finishes work the event queued, the
  // draw paints the result and registers the handlers for the next event, and the second run
  // finishes what the draw queued. Without it the next event could meet the previous frame.
  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
    draw();
    t.run_until_parked();
  }
  // Hovers to the point with no button held, then presses. `clicks` goes into the event as the
  // click count; no timing is involved.
  void down(Point<Pixels> p, uint32_t clicks = 1, bool shift = false) {
    zoda::Modifiers m;
    m.shift = shift;
    send(zoda::MouseMoveEvent{p, std::nullopt, m});
    send(zoda::MouseDownEvent{MouseButton::Left, p, m, clicks, false});
  }
  // The held left button is what makes this a drag step and not a hover.
  void move(Point<Pixels> p) { send(zoda::MouseMoveEvent{p, MouseButton::Left, {}}); }
  void up(Point<Pixels> p, uint32_t clicks = 1) { send(zoda::MouseUpEvent{MouseButton::Left, p, {}, clicks}); }
  // A double click is one press and one release that both carry the count 2, not two pairs of
  // events.
  void click(Point<Pixels> p, uint32_t clicks = 1, bool shift = false) {
    down(p, clicks, shift);
    up(p, clicks);
  }
  void drag(Point<Pixels> from, Point<Pixels> to) {
    down(from);
    move(to);
    up(to);
  }
  std::string selected() {
    std::string out;
    in_window([&](Window& w, App& app) { out = TextSelection::selected_text(w, app); });
    return out;
  }
  // Runs `f` on the window's selection state, which must already exist, and returns its result by
  // value so that it outlives the in_window() call. read() gives a const reference and the cast
  // only removes that; callbacks should just read, since a change made here would bypass the
  // state's update.
  template <class F>
  auto with_state(F f) {
    using R = decltype(f(std::declval<WindowSelectionState&>(), std::declval<App&>()));
    std::optional<R> out;
    in_window([&](Window& w, App& app) {
      auto state = WindowSelectionState::existing(w.window_id(), app);
      ASSERT_TRUE(state);
      out.emplace(f(const_cast<WindowSelectionState&>(state->read(app)), app));
    });
    return *out;
  }
  // Reads the platform's primary selection, which is separate from what TextSelection reports. It
  // is empty when nothing has been written there.
  std::optional<std::string> primary() {
    std::optional<zoda::ClipboardItem> item = t.platform().read_from_primary();
    if (!item) return std::nullopt;
    return item->text();
  }
};

TEST_F(Gestures, ADragAcrossTheLabelsSelectsThemAll) {
  // The end point lies well below the last label, which ends at y 120, so that label is taken to
  // its end whatever the x.
  drag(char_at(0, 0), at(200, 250));
  const std::string all = kLabels[0] + "\n" + kLabels[1] + "\n" + kLabels[2];
  EXPECT_EQ(selected(), all);
  EXPECT_EQ(primary(), all);
  // A click in empty space clears it; the release there leaves nothing.
  click(at(390, 290));
  EXPECT_EQ(selected(), "");
  EXPECT_FALSE(with_state([](WindowSelectionState& s, App&) { return s.anchor.has_value(); }));
}

TEST_F(Gestures, APressAndReleaseOnTextShowsNothing) {
  click(char_at(1, 3));
  EXPECT_EQ(selected(), "");
  // The anchor survives a press that selects nothing, unlike after the click in empty space above,
  // so a later shift-click has a place to extend from. With both ends on one point there is no
  // snapshot to show.
  EXPECT_TRUE(with_state([](WindowSelectionState& s, App& app) { return s.anchor && !s.snapshot(app); }));
}

TEST_F(Gestures, MultiClicksSelectAWordAndALine) {
  // Character 5 is the "u" of "quick", so the word has to grow to both sides of the press.
  click(char_at(0, 5), 2);
  EXPECT_EQ(selected(), "quick");
  EXPECT_EQ(primary(), "quick");
  click(char_at(1, 5), 3);
  EXPECT_EQ(selected(), kLabels[1]);
}

TEST_F(Gestures, ShiftClickExtendsIntoAnotherLabel) {
  drag(char_at(0, 4), char_at(0, 9));
  EXPECT_EQ(selected(), "quick");
  // The anchor stays at character 4 of the first label and only the other end moves: the rest of
  // that label, then the first ten characters of the second.
  click(char_at(1, 10), 1, true);
  EXPECT_EQ(selected(), kLabels[0].substr(4) + "\n" + kLabels[1].substr(0, 10));
}

TEST_F(Gestures, APressAnInputTakesClearsAndStartsNothing) {
  // Makes a selection first, so that the claimed press has something to clear.
  drag(char_at(0, 4), char_at(0, 9));
  claim_presses = true;
  drag(char_at(1, 0), char_at(1, 8));
  EXPECT_EQ(selected(), "");
  click(char_at(1, 2), 2);
  EXPECT_EQ(selected(), "");
  claim_presses = false;
}

TEST_F(Gestures, TwoDownsWithoutAnUpPrepareOnce) {
  down(char_at(0, 4));
  move(char_at(0, 9));
  // A lost mouse-up: the second press neither clears nor starts anything.
  send(zoda::MouseDownEvent{MouseButton::Left, char_at(2, 0), {}, 1, false});
  // This tells the two presses apart: had the second one moved the anchor to the third label, the
  // text up to here would not be "quick".
  move(char_at(0, 9));
  up(char_at(0, 9));
  EXPECT_EQ(selected(), "quick");
}

TEST_F(Gestures, ADragAndDropInProgressLeavesTheSelectionAlone) {
  down(char_at(0, 4));
  move(char_at(0, 9));
  ASSERT_EQ(selected(), "quick");
  // Another element turns the press into a drag and drop: moves while it lasts select nothing more.
  t.update([&](App& app) {
    // The active drag belongs to the app, not to the selection, so the selection code has to look
    // for it on each move.
    app.update_window(*handle, [&](zoda::AnyView root, Window&, App& inner) {
      inner.set_active_drag(zoda::AnyDrag{root, zoda::make_rc<zoda::Box>(), {}});
    });
  });
  move(at(200, 250));
  EXPECT_EQ(selected(), "quick");
  // The drag ends before the release, so the button goes up as in a plain selection drag, yet its
  // far-off position must not become the new end.
  t.update([](App& app) { app.set_active_drag(std::nullopt); });
  up(at(200, 250));
  EXPECT_EQ(selected(), "quick");
}

TEST_F(Gestures, EdgeAutoScrollSendsWheelsUntilNothingMoves) {
  down(char_at(2, 0));
  // 26 px into the bottom band (the window is 300 px high): 12 + 52 * 26 / 96 px per tick.
  move(at(100, 310));
  // Six ticks pass although three wheels are expected; the other three show that the scrolling has
  // really stopped.
  for (int i = 0; i < 6; ++i) {
    t.advance_clock(zoda::Duration::milliseconds(16));
    t.run_until_parked();
  }
  ASSERT_EQ(wheel_deltas.size(), 3u);  // the labels never move: three ticks, then quiet
  // Scrolling towards the bottom edge gives negative deltas.
  for (float d : wheel_deltas) EXPECT_FLOAT_EQ(d, -(12 + 52 * 26.0f / 96));
  wheel_deltas.clear();
  // Full speed 96 px past the band; a move restarts the count.
  move(at(100, 500));
  t.advance_clock(zoda::Duration::milliseconds(16));
  t.run_until_parked();
  ASSERT_FALSE(wheel_deltas.empty());
  EXPECT_FLOAT_EQ(wheel_deltas.back(), -64);
  up(at(100, 500));
  wheel_deltas.clear();
  // Time for four more ticks; a timer still running after the release would record a wheel here.
  t.advance_clock(zoda::Duration::milliseconds(64));
  t.run_until_parked();
  EXPECT_TRUE(wheel_deltas.empty());
}

TEST_F(Gestures, TheSelectedPartOfARunIsFoundGeometrically) {
  // The first label's painted run, as its participant keeps it.
  std::optional<dedo_rive::text_selection::TextSelectionRun> run;
  in_window([&](Window& w, App& app) {
    auto state = WindowSelectionState::existing(w.window_id(), app);
    auto map = state->read(app).participants->borrow();
    for (const auto& [id, entry] : *map) {
      // Orders start at 1 in paint order, so this is the first label.
      if (entry.registration->order != 1) continue;
      auto runs = entry.participant.upgrade()->read(app).runs->borrow();
      // Copies the run out, because the borrowed list is gone once the callback returns.
      run = runs->front();
    }
  });
  ASSERT_TRUE(run);
  // One unwrapped line with its line height as extra height spans one line height.
  auto [top, bottom] = dedo_rive::text_selection::text_rows_extent(run->layout, px(page::kLineHeight));
  EXPECT_EQ(top, px(page::kTop));
  EXPECT_EQ(bottom, px(page::kTop + page::kLineHeight));
  using dedo_rive::text_selection::selection_range_for_run;
  // `a` and `b` are the two ends in either order. `want` is empty when no character centre lies
  // between them.
  struct Case {
    const char* name;
    Point<Pixels> a, b;
    std::optional<zoda::IndexRange> want;
  };
  const size_t len = kLabels[0].size();
  // The row covers y 20 to 40. An end above or below it counts as the start or end of the text and
  // its x is ignored, so x 300 at y 5 still means character 0. From x 52 to x 92 is 40 px, which
  // holds the centres of five 8 px characters: 4 to 8, the range 4..9.
  for (const Case& c : std::vector<Case>{
           {"centres between two points on the row", at(52, 30), at(92, 30), zoda::IndexRange{4, 9}},
           {"the same, backwards", at(92, 30), at(52, 30), zoda::IndexRange{4, 9}},
           {"from above to below", at(300, 5), at(0, 55), zoda::IndexRange{0, len}},
           {"from the row to below", at(92, 30), at(0, 55), zoda::IndexRange{9, len}},
           {"from above into the row", at(300, 5), at(52, 30), zoda::IndexRange{0, 4}},
           {"wholly below", at(0, 45), at(10, 55), std::nullopt},
           {"between two characters' centres", at(53, 30), at(55, 30), std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(selection_range_for_run(*run, c.a, c.b), c.want);
  }
}

// ---- touch

struct Touch : Gestures {
  // Hands the window a gesture that is already recognized, so no touch points or hold time need
  // simulating. `start` stays where the finger went down while `position` follows it.
  void long_press(TouchPhase phase, Point<Pixels> start, Point<Pixels> position) {
    in_window([&](Window& window, App& app) {
      window.dispatch_recognized_touch_gesture(zoda::LongPressEvent{start, position, phase}, app);
    });
    t.run_until_parked();
    draw();
    t.run_until_parked();
  }
  void touch_drag(TouchPhase phase, Point<Pixels> start, Point<Pixels> position) {
    in_window([&](Window& window, App& app) {
      window.dispatch_recognized_touch_gesture(zoda::TouchDragEvent{start, position, phase}, app);
    });
    t.run_until_parked();
    draw();
    t.run_until_parked();
  }
  // Counts the touch handles that label `row` paints. The participant table is keyed by entity id,
  // so entries are sorted by paint order to find the row; `row` must be below the number of
  // participants.
  size_t handles_of(size_t row) {
    return with_state([&](WindowSelectionState& s, App& app) {
      std::vector<std::pair<uint64_t, zoda::EntityId>> by_order;
      {
        // The inner scope ends the borrow of the table before touch_handles_of() runs.
        auto map = s.participants->borrow();
        for (const auto& [id, entry] : *map) by_order.emplace_back(entry.registration->order, id);
      }
      std::sort(by_order.begin(), by_order.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      return s.touch_handles_of(by_order[row].second, app).size();
    });
  }
};

TEST_F(Touch, ALongPressOnTextSelectsTheWordAndShowsHandles) {
  long_press(TouchPhase::Started, char_at(0, 5), char_at(0, 5));
  EXPECT_EQ(selected(), "quick");
  long_press(TouchPhase::Ended, char_at(0, 5), char_at(0, 5));
  EXPECT_TRUE(with_state([](WindowSelectionState& s, App&) { return s.touch.handles_visible; }));
  EXPECT_EQ(handles_of(0), 2u);  // one participant paints both
  EXPECT_EQ(handles_of(1), 0u);
  // Painting the same handles again stores nothing and asks for no further frame.
  EXPECT_TRUE(redraw());
  EXPECT_FALSE(frame());
  // A press on the end handle's hit area, 20 px beside its caret, starts a handle drag.
  const Point<Pixels> end_caret = char_at(0, 9);
  // A mouse press on the handle is enough: the dragged edge is set before any move with the button
  // held.
  down(at(end_caret.x.value + 20, end_caret.y.value + 5));
  EXPECT_EQ(with_state([](WindowSelectionState& s, App&) { return s.touch.dragged_edge; }), SelectionEdge::End);
  up(at(end_caret.x.value + 20, end_caret.y.value + 5));
}

TEST_F(Touch, ALongPressOnNothingDoesNothing) {
  // Starts as true so that the test fails if the callback below never runs.
  bool prevented = true;
  long_press(TouchPhase::Started, at(390, 290), at(390, 290));
  in_window([&](Window& w, App&) { prevented = w.long_press_owner().has_value(); });
  EXPECT_FALSE(prevented);
  EXPECT_EQ(selected(), "");
}

TEST_F(Touch, HandlesAcrossThreeLabelsAndATouchScroll) {
  long_press(TouchPhase::Started, char_at(0, 5), char_at(0, 5));
  // The finger moves on without lifting, which extends the selection from the word in the first
  // label into the third. The start handle then belongs to the first label, the end handle to the
  // last, and the middle one has none.
  long_press(TouchPhase::Moved, char_at(0, 5), char_at(2, 5));
  long_press(TouchPhase::Ended, char_at(0, 5), char_at(2, 5));
  EXPECT_EQ(handles_of(0), 1u);
  EXPECT_EQ(handles_of(1), 0u);
  EXPECT_EQ(handles_of(2), 1u);
  // A touch scroll: unsettled once at its start, settled once at its end.
  auto settled = [&] { return with_state([](WindowSelectionState& s, App&) { return s.touch.handles_settled; }); };
  EXPECT_TRUE(settled());
  send(zoda::ScrollWheelEvent{at(100, 100), zoda::ScrollDelta::pixels(0, 5), {}, TouchPhase::Started});
  EXPECT_FALSE(settled());
  send(zoda::ScrollWheelEvent{at(100, 100), zoda::ScrollDelta::pixels(0, 5), {}, TouchPhase::Moved});
  send(zoda::ScrollWheelEvent{at(100, 100), zoda::ScrollDelta::pixels(0, 5), {}, TouchPhase::Ended});
  EXPECT_TRUE(settled());
  // The scroll moved no label, so the handle is back where it was.
  EXPECT_EQ(handles_of(0), 1u);
}

TEST_F(Touch, ATouchDoubleTapShowsHandlesAMouseDoubleClickNone) {
  click(char_at(0, 5), 2);
  EXPECT_FALSE(with_state([](WindowSelectionState& s, App&) { return s.touch.handles_visible; }));
  // The only difference between the two double clicks: a touch gesture comes before the second
  // one, which marks the input as touch.
  touch_drag(TouchPhase::Started, char_at(0, 5), char_at(0, 5));
  click(char_at(0, 5), 2);
  EXPECT_TRUE(with_state([](WindowSelectionState& s, App&) { return s.touch.handles_visible; }));
  EXPECT_EQ(selected(), "quick");
}

TEST_F(Touch, DraggingTheEndHandleOntoTheStartIsRefusedPastItSwaps) {
  long_press(TouchPhase::Started, char_at(0, 5), char_at(0, 5));
  long_press(TouchPhase::Ended, char_at(0, 5), char_at(0, 5));
  const Point<Pixels> end_caret = char_at(0, 9);
  // Grabs the handle 5 px below the middle of the row, so the pointer is not exactly on the caret.
  const Point<Pixels> grab = at(end_caret.x.value, end_caret.y.value + 5);
  touch_drag(TouchPhase::Started, grab, grab);
  ASSERT_EQ(with_state([](WindowSelectionState& s, App&) { return s.touch.dragged_edge; }), SelectionEdge::End);
  // Onto the start caret: the selection would be empty.
  const Point<Pixels> start_caret = char_at(0, 4);
  // Taking off the pixel char_at() adds lands exactly on the boundary before character 4. The move
  // is refused and the last non-empty selection stays.
  touch_drag(TouchPhase::Moved, grab, at(start_caret.x.value - 1, grab.y.value));
  EXPECT_EQ(selected(), "quick");
  // Past it: the dragged edge becomes the start.
  touch_drag(TouchPhase::Moved, grab, char_at(0, 0));
  EXPECT_EQ(with_state([](WindowSelectionState& s, App&) { return s.touch.dragged_edge; }), SelectionEdge::Start);
  EXPECT_EQ(selected(), "The ");
  touch_drag(TouchPhase::Ended, grab, char_at(0, 0));
  EXPECT_FALSE(with_state([](WindowSelectionState& s, App&) { return s.touch.dragged_edge.has_value(); }));
}

}  // namespace
}  // namespace kit_selection_gesture_test
