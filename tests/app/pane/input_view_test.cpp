// The pane's input through a headless window, as the platform hands it over: keys and
// input-method text reach the core as bytes, a drag selects and copies, the wheel scrolls the
// history, a link under the pointer is underlined while Ctrl alone is held, and the find bar
// opens over the pane.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "src/keys/keymap.h"
#include "src/terminal/terminal_view.h"
#include "zoda/keymap/binding.h"
#include "tests/app/pane/pane_fixture.h"
#include "zoda/platform/keystroke.h"
#include "zoda/window/input/input_handler.h"
#include "zoda/window/window.h"

namespace mirvo_app::terminal {
namespace {

using pane_test::reply;
using zoda::App;
using zoda::Window;
using Ctx = TerminalView::Context;

// The fake core's script: greet, wait for the attach, grant channel 5, then keep serving. The
// tests that read sent_on(5) or typed_frames() depend on that number.
const std::string pane_input_attaching = std::string(pane_test::hello_plain) +
                                         "\nawait terminal.attach\nreply terminal.attach " + reply(R"({"channel":5})") +
                                         "\nserve";

// Drives a real TerminalView by platform events and reads the result in two places: the view's
// state through in_window, and the frames the fake core logged. A test calls start() first, since
// the other helpers use the window and the core it sets up. An ASSERT inside a helper ends that
// helper alone; the test body goes on.
class PaneInputTest : public pane_test::PaneWindowTest {
 protected:
  // A shown, focused pane whose attach succeeded, with `output` written to its screen; `script`
  // is what the fake core does.
  void start(std::string_view output = {}, const std::string& script = pane_input_attaching) {
    core = connected(script);
    ASSERT_TRUE(core);
    open(core);
    // The attach is answered asynchronously, so this polls until the grid has its channel. Keys
    // sent earlier would have no channel to travel on.
    run_until([&] {
      bool attached = false;
      in_window([&](TerminalView& view, Window&, Ctx&) { attached = view.grid->borrow()->channel.has_value(); });
      return attached;
    });
    in_window([&](TerminalView& view, Window& window, Ctx&) { window.focus(view.focus); });
    draw();
    if (!output.empty()) write(output);
  }
  // Feeds the emulator directly, without passing the connection, so the output is on the screen
  // when this returns. The notify tells the view that its content changed, which the emulator
  // alone does not do.
  void write(std::string_view output) {
    in_window([&](TerminalView& view, Window&, Ctx& cx) {
      view.grid->borrow_mut()->vt->write(output);
      cx.notify();
    });
    draw();
  }
  // Runs the queued work to its end after the event, so a test can check the effects on the next
  // line.
  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
  }
  // `text` names the key and `typed` is the character it produces, if it produces one: key("a",
  // "a") is a letter, key("ctrl-c") has no text of its own.
  void key(const char* text, std::optional<std::string> typed = std::nullopt) {
    auto stroke = zoda::Keystroke::parse(text);
    ASSERT_TRUE(stroke.has_value()) << text;
    stroke->key_char = std::move(typed);
    send(zoda::KeyDownEvent{*stroke, false, false});
  }
  // The keyboard state is set before the event goes out, so a handler that asks the window for the
  // modifiers sees the same ones as the event carries.
  void modifiers(zoda::Modifiers held) {
    t.platform_window(*handle).set_keyboard_state(held, false);
    send(zoda::ModifiersChangedEvent{held, false});
  }
  // A point of cell (col, row) in window coordinates: `across` of the way from its left edge,
  // halfway down. A selection takes a cell once the pointer passes its middle.
  zoda::Point<zoda::Pixels> cell_point(uint16_t col, uint16_t row, float across = 0.5f) {
    // Uses the grid's current origin and cell size, so the result holds until the layout changes.
    // For column 4 and `across` 0.9, x is the origin plus 4.9 cell widths.
    zoda::Point<zoda::Pixels> at;
    in_window([&](TerminalView& view, Window&, Ctx&) {
      const Grid& g = *view.grid->borrow();
      at = {zoda::px(g.origin.x.value + (float(col) + across) * g.cell.width),
            zoda::px(g.origin.y.value + (float(row) + 0.5f) * g.cell.height)};
    });
    return at;
  }
  // Forgets what the pane sent so far, once the fake has logged all of it.
  void forget_sent() {
    // The order matters: clearing first would let frames still on their way land in the next
    // check.
    settle(*core);
    clear_log();
  }
  // What the pane typed to the program: the payloads of the kind-0 frames, in order.
  std::vector<std::string> typed_frames() {
    // Settles first, then returns what was typed since the last forget_sent(), so repeated calls
    // see earlier frames again. The kind and its space are cut off: "0 abc" becomes "abc".
    settle(*core);
    std::vector<std::string> out;
    for (const std::string& frame : sent_on(5))
      if (frame.starts_with("0 ")) out.push_back(frame.substr(2));
    return out;
  }
  // Returns the first string entry. An empty clipboard and one without text both give nullopt.
  std::optional<std::string> clipboard_text() {
    std::optional<zoda::platform::ClipboardItem> item = t.platform().read_from_clipboard();
    if (!item) return std::nullopt;
    for (const zoda::platform::ClipboardEntry& entry : item->entries)
      if (const auto* s = std::get_if<zoda::platform::ClipboardString>(&entry)) return s->text;
    return std::nullopt;
  }
  // Text the input method commits to whatever holds the keyboard (the find field, say).
  void type(const char* text) {
    auto& native = t.platform_window(*handle);
    // Taking the handler removes it from the window. It has to be put back below, or the next call
    // would find none and fail.
    auto handler = native.take_input_handler();
    ASSERT_TRUE(handler) << "the field takes the input method's text";
    handler->replace_text_in_range(std::nullopt, text);
    native.set_input_handler(std::move(handler));
    t.run_until_parked();
  }
  // The find bar's count once its search had time to go on.
  std::string find_status() {
    // Moves the test clock by 300 ms on each call, because the search goes on as time passes.
    // Reading the status is therefore not free of effects on other timers.
    t.advance_clock(zoda::Duration::milliseconds(300));
    t.run_until_parked();
    std::string text;
    in_window([&](TerminalView& view, Window&, Ctx&) { text = view.find_status_text(); });
    return text;
  }
  // Counted in lines from the oldest one: 0 is the top of the history, and the value grows towards
  // the newest output.
  uint64_t scroll_offset() {
    uint64_t offset = 0;
    in_window([&](TerminalView& view, Window&, Ctx&) { offset = view.grid->borrow()->vt->scrollbar()->offset; });
    return offset;
  }

  std::shared_ptr<mrc::Core> core;
};

TEST_F(PaneInputTest, KeysAndInputMethodTextReachTheCoreAsBytes) {
  start();
  // Drops the frames of the start, such as the display facts and the focus, so that the checks
  // below see what the keys sent.
  forget_sent();
  key("a", "a");
  key("ctrl-c");
  key("enter");
  key("shift");  // a modifier alone types nothing
  // The input method commits text through the pane's input handler, as the platform calls it.
  auto& native = t.platform_window(*handle);
  ASSERT_TRUE(native.has_input_handler());
  auto handler = native.take_input_handler();
  // Marked text is a composition in progress. It must stay out of the typed frames until the
  // commit, or the program would get both "e" and "é".
  handler->replace_and_mark_text_in_range(std::nullopt, "e", std::nullopt);
  std::optional<std::string> marked;
  in_window([&](TerminalView& view, Window&, Ctx&) { marked = view.grid->borrow()->marked_text; });
  EXPECT_EQ(marked, "e") << "the composition is held for display, not sent";
  handler->replace_text_in_range(std::nullopt, "é");
  native.set_input_handler(std::move(handler));
  t.run_until_parked();
  // One frame per key that types something: Ctrl+C is byte 3, Enter is a carriage return, and é is
  // two bytes in UTF-8. The lone Shift and the composition leave no trace.
  EXPECT_EQ(typed_frames(), (std::vector<std::string>{"a", "\\x03", "\\x0d", "\\xc3\\xa9"}));
  in_window([&](TerminalView& view, Window&, Ctx&) {
    EXPECT_FALSE(view.grid->borrow()->marked_text) << "the commit ends the composition";
    EXPECT_TRUE(view.last_input_at);
  });
}

TEST_F(PaneInputTest, ADragSelectsAndCopiesOnRelease) {
  start("hello world\r\nsecond line");
  // The press lies at 0.1 of cell 0, before its middle, and the release at 0.9 of cell 4, past its
  // middle. So cells 0 to 4 are taken, which is "hello". A press at 0.6 would leave out the first
  // letter.
  send(zoda::MouseDownEvent{zoda::MouseButton::Left, cell_point(0, 0, 0.1f), {}, 1});
  send(zoda::MouseMoveEvent{cell_point(3, 0), zoda::MouseButton::Left, {}});
  send(zoda::MouseMoveEvent{cell_point(4, 0, 0.9f), zoda::MouseButton::Left, {}});
  EXPECT_EQ(clipboard_text(), std::nullopt) << "nothing is copied before the release";
  send(zoda::MouseUpEvent{zoda::MouseButton::Left, cell_point(4, 0, 0.9f), {}, 1});
  EXPECT_EQ(clipboard_text(), "hello");
  std::optional<zoda::platform::ClipboardItem> primary = t.platform().read_from_primary();
  ASSERT_TRUE(primary) << "a finished selection is also the primary selection";
  EXPECT_EQ(std::get<zoda::platform::ClipboardString>(primary->entries[0]).text, "hello");
  in_window([&](TerminalView& view, Window&, Ctx&) { EXPECT_FALSE(view.selecting); });
  // The middle button pastes the primary selection, else the clipboard.
  t.platform().write_to_clipboard(zoda::platform::ClipboardItem::new_string("clip"));
  forget_sent();
  send(zoda::MouseDownEvent{zoda::MouseButton::Middle, cell_point(5, 1), {}, 1});
  t.platform().write_to_primary(zoda::platform::ClipboardItem::new_string(""));
  send(zoda::MouseDownEvent{zoda::MouseButton::Middle, cell_point(5, 1), {}, 1});
  EXPECT_EQ(typed_frames(), (std::vector<std::string>{"hello", "clip"}));
  forget_sent();
  key("x", "x");
  in_window([&](TerminalView& view, Window&, Ctx&) {
    EXPECT_FALSE(view.grid->borrow()->vt->selection_text()) << "typing clears the selection";
  });
}

// While the program tracks the mouse, presses belong to it and Shift is the user's way to select
// all the same. The test first shows the report, then the local selection on the same screen.
TEST_F(PaneInputTest, UnderMouseTrackingAPressIsReportedAndShiftSelectsLocally) {
  // Mode 1000 asks for presses and releases, mode 1006 for the report format with decimal numbers.
  start("hello world\x1b[?1000h\x1b[?1006h");
  forget_sent();
  send(zoda::MouseDownEvent{zoda::MouseButton::Left, cell_point(2, 0), {}, 1});
  send(zoda::MouseUpEvent{zoda::MouseButton::Left, cell_point(2, 0), {}, 1});
  // Reports count from 1, so cell (2, 0) becomes 3;1. The leading 0 is the left button; a final M
  // marks the press and a final m the release.
  EXPECT_EQ(typed_frames(), (std::vector<std::string>{"\\x1b[<0;3;1M", "\\x1b[<0;3;1m"}));
  zoda::Modifiers shift;
  shift.shift = true;
  // The word "world" fills columns 6 to 10, and the points lie just outside the middles of its
  // first and last cell.
  send(zoda::MouseDownEvent{zoda::MouseButton::Left, cell_point(6, 0, 0.1f), shift, 1});
  send(zoda::MouseMoveEvent{cell_point(10, 0, 0.9f), zoda::MouseButton::Left, shift});
  send(zoda::MouseUpEvent{zoda::MouseButton::Left, cell_point(10, 0, 0.9f), shift, 1});
  EXPECT_EQ(clipboard_text(), "world");
  // The two frames are those of the plain click, since the log was not cleared in between.
  EXPECT_EQ(typed_frames().size(), 2u) << "the Shift drag went to no program";
}

TEST_F(PaneInputTest, TheWheelScrollsHistoryAndGoesToTheProgramOnTheAlternateScreen) {
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "line " + std::to_string(i) + "\r\n";
  start(lines);
  const uint64_t bottom = scroll_offset();
  // The offsets are unsigned, so the history must be long enough for bottom - 3 not to wrap
  // around.
  ASSERT_GT(bottom, 10u);
  // A positive y turns the wheel towards older output, which lowers the offset.
  send(zoda::ScrollWheelEvent{cell_point(1, 1), zoda::ScrollDelta::lines(0, 1), {}, zoda::TouchPhase::Moved});
  EXPECT_EQ(scroll_offset(), bottom - 3) << "one notch shows three older lines";
  forget_sent();
  key("a", "a");
  EXPECT_EQ(scroll_offset(), bottom) << "typing scrolls back to the bottom";

  // Switches to the alternate screen, which keeps no history to scroll. There the wheel is turned
  // into arrow keys, three per notch as for the history, and ESC [ B is the down arrow.
  write("\x1b[?1049h");
  forget_sent();
  send(zoda::ScrollWheelEvent{cell_point(1, 1), zoda::ScrollDelta::lines(0, -1), {}, zoda::TouchPhase::Moved});
  EXPECT_EQ(typed_frames(), (std::vector<std::string>{"\\x1b[B\\x1b[B\\x1b[B"})) << "three arrows in one frame";
}

// Two conditions must hold at once: the pointer is over a link, and Ctrl is held without Shift.
// The test changes one of them at a time and redraws before it looks.
TEST_F(PaneInputTest, ALinkUnderThePointerIsUnderlinedWhileCtrlAloneIsHeld) {
  start("see https://example.com/a, then");
  const zoda::Point<zoda::Pixels> over = cell_point(8, 0);
  send(zoda::MouseMoveEvent{over, std::nullopt, {}});
  // Draws first so that the spans belong to the current hover state. It returns nullopt without a
  // hovered link, which is not the same as a link with an empty list of spans.
  auto hovered = [&] {
    draw();
    std::optional<std::vector<LinkSpan>> spans;
    in_window([&](TerminalView& view, Window&, Ctx&) {
      if (view.hover_link) spans = view.grid->borrow()->link_spans;
    });
    return spans;
  };
  EXPECT_FALSE(hovered()) << "no modifier: no link";
  zoda::Modifiers ctrl;
  ctrl.control = true;
  modifiers(ctrl);
  send(zoda::MouseMoveEvent{over, std::nullopt, ctrl});
  std::optional<std::vector<LinkSpan>> spans = hovered();
  ASSERT_TRUE(spans);
  ASSERT_EQ(spans->size(), 1u);
  EXPECT_EQ((*spans)[0].row, 0);
  EXPECT_EQ((*spans)[0].first, 4);
  // The link starts at column 4 and is 21 characters long, so its last column is 4 + 21 - 1 = 24.
  // `last` is inclusive.
  EXPECT_EQ((*spans)[0].last, 24) << "the trailing comma is not part of the link";
  zoda::Modifiers ctrl_shift = ctrl;
  ctrl_shift.shift = true;
  modifiers(ctrl_shift);
  EXPECT_FALSE(hovered()) << "Ctrl+Shift is no link gesture";
  // No mouse move follows this change: the view has to look again at the resting pointer when the
  // modifiers change.
  modifiers(ctrl);
  EXPECT_TRUE(hovered());
  send(zoda::MouseMoveEvent{zoda::Point<zoda::Pixels>{zoda::px(1000), zoda::px(1000)}, std::nullopt, ctrl});
  EXPECT_FALSE(hovered()) << "the pointer left the pane";
  modifiers({});
}

TEST_F(PaneInputTest, A40MiBPasteArrivesWholeInOrderedFramesOfAtMost1MiB) {
  start();
  // Numbered blocks, so that a lost, doubled or reordered frame shows; no line ends, so the
  // paste goes as it is.
  std::string text;
  text.reserve(size_t(40) << 20);
  // A block is its number, a colon and filler up to 1024 bytes, so block 0 is "0:" and 1022 times
  // a. The number makes it unique, and the filler letter changes from block to block.
  for (size_t block = 0; text.size() < (size_t(40) << 20); ++block) {
    std::string head = std::to_string(block) + ":";
    text += head + std::string(1024 - head.size(), char('a' + block % 26));
  }
  // 40960 blocks of 1024 bytes are already 40 MiB, so this cuts nothing now. It keeps the size
  // exact if the block length changes.
  text.resize(size_t(40) << 20);
  t.platform().write_to_clipboard(zoda::platform::ClipboardItem::new_string(text));
  forget_sent();
  in_window([&](TerminalView& view, Window&, Ctx& cx) { view.paste(cx); });
  // The fake logs 40 MiB before it answers: more time than the usual settling.
  ASSERT_TRUE(core->call_timeout("echo", nullptr, 60000));
  // The fake logs payloads escaped; the text has nothing to escape.
  std::vector<size_t> sizes;
  std::string arrived;
  for (const std::string& frame : typed_frames()) {
    sizes.push_back(frame.size());
    arrived += frame;
  }
  // Forty frames of at most 1 MiB that add up to 40 MiB leave no room for a short one: each is
  // full.
  EXPECT_EQ(sizes.size(), 40u);
  EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), size_t(1) << 20);
  EXPECT_EQ(arrived.size(), text.size());
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 40 MiB strings on a failure.
  EXPECT_TRUE(arrived == text) << "nothing lost, doubled or reordered";
}

// Follows one find bar through its life: it opens with the keyboard in its field, searches, steps
// through the matches, edits its text, closes and reopens. The steps build on one another, as the
// expected text comes from the edits before it.
TEST_F(PaneInputTest, TheFindBarsFieldSearchesNavigatesAndClosesBackToThePane) {
  start("one apple\r\ntwo apple\r\nthree apple");
  in_window([&](TerminalView& view, Window& window, Ctx& cx) {
    view.shown_frame = FRAME;
    view.open_search(window, cx);
  });
  draw();
  in_window([&](TerminalView& view, Window& window, Ctx& cx) {
    ASSERT_TRUE(view.find_field);
    EXPECT_TRUE(view.find_field_focused(window));
    EXPECT_TRUE(view.owns_keyboard_focus(window, cx)) << "the pane still holds the keyboard";
    EXPECT_EQ(view.focus_target(cx).id(), view.find_field->focus_handle().id());
  });
  settle(*core);
  // Frames of kind 4 report the focus. The last one is checked and not their number, since what
  // counts is the state the program was left with.
  std::vector<std::string> focus_frames;
  for (const std::string& frame : sent_on(5))
    if (frame.starts_with("4 ")) focus_frames.push_back(frame);
  EXPECT_EQ(focus_frames.back(), "4 \\x01") << "the pane counts as focused while its find field is";
  forget_sent();
  type("appl");
  // A key event with text is not what types into the field; text comes through the input handler.
  // If this x were taken, the needle would be "applxe" and match nothing.
  key("x", "x");  // not the field's key: the pane sends nothing either
  type("e");
  EXPECT_EQ(find_status(), "3 matches");
  // The search alone counts the matches without choosing one. The first Enter selects a match, and
  // the next one moves on.
  key("enter");
  EXPECT_EQ(find_status(), "1 / 3");
  key("enter", std::nullopt);
  EXPECT_EQ(find_status(), "2 / 3");
  // Backspace turns "apple" into "appl", Left puts the caret before the l, and Shift+Home selects
  // "app". The paste below replaces that with "twoap", and the l behind it stays: "twoapl".
  key("backspace");
  key("left");
  key("shift-home");
  key("ctrl-c");
  std::optional<std::string> copied;
  if (auto item = t.platform().read_from_clipboard())
    for (const auto& entry : item->entries)
      if (const auto* s = std::get_if<zoda::platform::ClipboardString>(&entry)) copied = s->text;
  EXPECT_EQ(copied, "app") << "Shift+Home selected what stands before the caret";
  t.platform().write_to_clipboard(zoda::platform::ClipboardItem::new_string("two\nap"));
  key("ctrl-v");
  std::string needle;
  in_window([&](TerminalView& view, Window&, Ctx&) { needle = view.search_query; });
  EXPECT_EQ(needle, "twoapl") << "the paste replaced the selection, without its line end";
  settle(*core);
  // Covers the keys since forget_sent(): Enter, Backspace, the arrows and Ctrl+C would have sent
  // bytes if the pane had handled them, and Ctrl+C would have interrupted the program.
  EXPECT_EQ(sent_on(5), std::vector<std::string>{}) << "keys of the field never reach the program, nor does focus change";

  key("escape");
  draw();
  in_window([&](TerminalView& view, Window& window, Ctx& cx) {
    EXPECT_FALSE(view.search_open);
    const vt::Vt& v = *view.grid->borrow()->vt;
    EXPECT_EQ(v.search_total, 0u) << "closing clears the counts";
    EXPECT_FALSE(v.search_selected);
    EXPECT_EQ(window.focused_id(), view.focus.id()) << "closing gives the keyboard back to the pane";
    // Reopening brings the old needle back, so closing has to clear the counts and the selected
    // match but keep the query.
    view.open_search(window, cx);
  });
  draw();
  in_window([&](TerminalView& view, Window&, Ctx&) { EXPECT_EQ(view.search_query, "twoapl"); });
  type("apple");  // the old needle was selected on reopening: typing replaces it
  EXPECT_EQ(find_status(), "3 matches");
}

TEST_F(PaneInputTest, AnOpenFindBarSearchesTheOutputOfTheNextConnection) {
  // The second attach is answered on another channel, with output holding the needle twice.
  start({}, std::string(pane_test::hello_plain) + "\nawait terminal.attach\nreply terminal.attach " +
                reply(R"({"channel":5})") + "\nawait terminal.attach\nreply terminal.attach " +
                reply(R"({"channel":6})") + "\nframe 6 0 one apple\\x0d\\x0atwo apple\\x0d\\x0a\nserve");
  in_window([&](TerminalView& view, Window& window, Ctx& cx) {
    view.shown_frame = FRAME;
    view.open_search(window, cx);
  });
  draw();
  type("apple");
  // The first emulator got no output, so matches found later must come from the second connection.
  EXPECT_EQ(find_status(), "No matches");
  in_window([&](TerminalView& view, Window&, Ctx& cx) { view.reattach(core, cx); });
  // The new channel comes before its output: wait for the output, which the bar then searches.
  run_until([&] {
    bool fed = false;
    in_window([&](TerminalView& view, Window&, Ctx&) { fed = view.grid->borrow()->channel == 6u; });
    // The && keeps find_status(), and with it the clock, from running before the new channel is
    // there. After that each poll gives the search another 300 ms.
    return fed && find_status() == "2 matches";
  });
  EXPECT_EQ(find_status(), "2 matches") << "the new emulator is searched for the needle the bar still shows";
  in_window([&](TerminalView& view, Window&, Ctx&) {
    EXPECT_TRUE(view.search_open);
    EXPECT_EQ(view.search_query, "apple");
  });
}

// The right button goes to the program if two things hold: right_click_to_program is set and the
// program tracks the mouse. The three clicks cover tracking alone, both, and the setting alone.
TEST_F(PaneInputTest, ARightClickOpensTheMenuUnlessTheProgramAskedForItAndTracksTheMouse) {
  start("\x1b[?1000h\x1b[?1006h");
  std::vector<std::string> menus;
  std::optional<zoda::Entity<TerminalView>> view;
  in_window([&](TerminalView&, Window&, Ctx& cx) { view = cx.entity(); });
  // The subscription is kept in a variable to the end of the test. Its callback writes to `menus`
  // by reference, so `menus` is declared before it and destroyed after it.
  zoda::Subscription listening = t.update([&](App& app) {
    return app.subscribe<TerminalEvent>(*view, [&](zoda::Entity<TerminalView>, const TerminalEvent& e, App&) {
      if (std::holds_alternative<TerminalEvent::Menu>(e.event)) menus.push_back("menu");
    });
  });
  forget_sent();
  send(zoda::MouseDownEvent{zoda::MouseButton::Right, cell_point(2, 0), {}, 1});
  EXPECT_EQ(menus.size(), 1u) << "tracking alone does not take the right button";
  EXPECT_EQ(typed_frames(), std::vector<std::string>{});
  in_window([&](TerminalView& view, Window&, Ctx&) { view.right_click_to_program = true; });
  send(zoda::MouseDownEvent{zoda::MouseButton::Right, cell_point(2, 0), {}, 1});
  send(zoda::MouseUpEvent{zoda::MouseButton::Right, cell_point(2, 0), {}, 1});
  EXPECT_EQ(menus.size(), 1u);
  // Button 2 is the right one in these reports. The release goes to the program as well, so it
  // does not see a button held down for ever.
  EXPECT_EQ(typed_frames(), (std::vector<std::string>{"\\x1b[<2;3;1M", "\\x1b[<2;3;1m"}));
  // Turns tracking off while right_click_to_program stays set, so the menu comes back.
  write("\x1b[?1000l");
  send(zoda::MouseDownEvent{zoda::MouseButton::Right, cell_point(2, 0), {}, 1});
  EXPECT_EQ(menus.size(), 2u) << "a program that does not track the mouse gets no right click";
}

TEST_F(PaneInputTest, DraggingTheScrollbarMovesThroughTheHistory) {
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += std::to_string(i) + "\r\n";
  start(lines);
  // The bar's place is read from the grid after this draw, so that its track fits the history just
  // written.
  draw();
  std::optional<Scrollbar> bar;
  in_window([&](TerminalView& view, Window&, Ctx&) { bar = view.grid->borrow()->scrollbar; });
  ASSERT_TRUE(bar) << "a history shows the scrollbar";
  const uint64_t bottom = scroll_offset();
  // Aims at the middle of the track's width, and `top` is one pixel inside it, so the press a
  // third of the way down surely hits the bar and not the text.
  const float x = bar->track.origin.x.value + bar->track.size.width.value / 2;
  const float top = bar->track.origin.y.value + 1;
  // A press above the thumb jumps there, a drag to the top shows the oldest lines, and the
  // release anywhere ends the drag.
  send(zoda::MouseDownEvent{zoda::MouseButton::Left, {zoda::px(x), zoda::px(top + bar->track.size.height.value / 3)}, {}, 1});
  const uint64_t jumped = scroll_offset();
  // A third of the way down lies between the two ends, so the jump must leave the bottom without
  // reaching the oldest line.
  EXPECT_LT(jumped, bottom);
  EXPECT_GT(jumped, 0u);
  // The pointer is now 200 pixels to the right of the bar and 100 above it. The drag goes on
  // outside the track, and the position is held at the top instead of running below 0.
  send(zoda::MouseMoveEvent{{zoda::px(x + 200), zoda::px(top - 100)}, zoda::MouseButton::Left, {}});
  EXPECT_EQ(scroll_offset(), 0u);
  send(zoda::MouseUpEvent{zoda::MouseButton::Left, {zoda::px(x + 200), zoda::px(top - 100)}, {}, 1});
  in_window([&](TerminalView& view, Window&, Ctx&) { EXPECT_FALSE(view.scrollbar_drag); });
  EXPECT_EQ(clipboard_text(), std::nullopt) << "the drag selected nothing";
}

// A binding whose command starts with "send:" is used up by the pane, which types the rest. Other
// commands must travel on to the handlers above it, or the window's shortcuts would stop working
// while a pane has the focus.
TEST_F(PaneInputTest, SendBindingsTypeTheirTextAndOtherCommandsGoOnToTheWindow) {
  start();
  std::vector<std::string> reached_window;
  t.update([&](App& app) {
    // The hex escape ends at the h, as h is no hex digit. A text beginning with a to f directly
    // after \x15 would be read as part of the number.
    app.bind_keys(zoda::KeyBinding::make("ctrl-k", rizi_vivuz::action::ShellAction("send:\x15hi")));
    app.bind_keys(zoda::KeyBinding::make("ctrl-t", rizi_vivuz::action::ShellAction("tab.new")));
    // Stands in for the window's own handler and notes what the pane let through. That "send:" is
    // missing from the list below proves that the pane consumed it.
    app.on_action<rizi_vivuz::action::ShellAction>(
        [&](const rizi_vivuz::action::ShellAction& action, App&) { reached_window.push_back(std::string(action.action)); });
  });
  forget_sent();
  key("ctrl-k");
  key("ctrl-t");
  EXPECT_EQ(typed_frames(), std::vector<std::string>{"\\x15hi"});
  EXPECT_EQ(reached_window, std::vector<std::string>{"tab.new"});
  // With the find field open the keyboard belongs to it, so the same binding must not type into
  // the program behind it.
  in_window([&](TerminalView& view, Window& window, Ctx& cx) { view.open_search(window, cx); });
  draw();
  forget_sent();
  key("ctrl-k");
  EXPECT_EQ(typed_frames(), std::vector<std::string>{}) << "the find field swallows send: bindings";
}

}  // namespace
}  // namespace mirvo_app::terminal
