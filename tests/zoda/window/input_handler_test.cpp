// Text input from the platform to a view: the element adaptor's defaults and bounds, and the
// platform wrapper's answers when the application is busy, quitting or the window closed.
#include "zoda/window/input/input_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/zoda/window/window_test_support.h"
#include "zoda/platform/platform.h"

namespace zoda_input_handler_test {

using zoda::App;
using zoda::Bounds;
using zoda::Context;
using zoda::Pixels;
using zoda::Utf16Range;
using zoda::Window;
using zoda_window_test::rect;
using zoda_window_test::WindowFixture;

// A view that keeps its text and logs every text-input call it gets.
struct TextField {
  std::string text;
  // Only some methods add to this list. The selection, marked-range, bounds and index queries
  // leave no entry, which is why they are missing from the expected lists.
  std::vector<std::string> calls;

  std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>&, Window&, Context<TextField>&) {
    calls.push_back("text_for_range");
    // `substr` throws when the start is past the end, so a test must insert text before it asks
    // for a range beyond it.
    return text.substr(range.start, range.end - range.start);
  }
  std::optional<zoda::SelectedRangeUtf16> selected_text_range(bool, Window&, Context<TextField>&) {
    return zoda::SelectedRangeUtf16{{text.size(), text.size()}, false};
  }
  std::optional<Utf16Range> marked_text_range(Window&, Context<TextField>&) { return std::nullopt; }
  void unmark_text(Window&, Context<TextField>&) { calls.push_back("unmark"); }
  void replace_text_in_range(std::optional<Utf16Range> range, std::string_view inserted, Window&,
                             Context<TextField>&) {
    // The entry tells whether a range was given, but the text is appended at the end either way.
    calls.push_back(std::string(range ? "replace range " : "replace ") + std::string(inserted));
    text += inserted;
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range>, std::string_view marked, std::optional<Utf16Range>,
                                      Window&, Context<TextField>&) {
    // Marked text is logged and not stored, so `text` holds just what was finally inserted.
    calls.push_back("mark " + std::string(marked));
  }
  std::optional<Bounds<Pixels>> bounds_for_range(Utf16Range, Bounds<Pixels> element, Window&, Context<TextField>&) {
    // Hands back the element bounds it was given, which lets a test see what the adaptor passed
    // in.
    return element;
  }
  // A fixed answer that is easy to recognise once it has come back through both layers.
  std::optional<size_t> character_index_for_point(zoda::Point<Pixels>, Window&, Context<TextField>&) { return 3; }
};

struct InputHandlerTest : WindowFixture {
  // The base fixture is built before this member, so `t` is ready to create the entity. Holding
  // the entity here keeps the field readable after its window has closed.
  zoda::Entity<TextField> field =
      t.update([](App& app) { return app.new_entity<TextField>([](Context<TextField>&) { return TextField{}; }); });
  Bounds<Pixels> bounds = rect(10, 20, 200, 30);

  // Built inside an update because `to_async` needs the window, but returned to the test so that
  // it can be called outside one, as the platform would. Each call then enters the application by
  // itself.
  std::unique_ptr<zoda::PlatformInputHandler> wrapper() {
    std::unique_ptr<zoda::PlatformInputHandler> made;
    in_update([&](Window& window, App& app) {
      made = std::make_unique<zoda::PlatformInputHandler>(
          window.to_async(app), std::make_unique<zoda::ElementInputHandler<TextField>>(bounds, field));
    });
    return made;
  }
  // Returns a copy, so the result stays valid after the read ends.
  std::vector<std::string> calls() {
    return t.read([&](const App& app) { return app.read_entity(field).calls; });
  }
};

TEST_F(InputHandlerTest, CallsReachTheViewWithItsDefaultsAndBounds) {
  std::unique_ptr<zoda::PlatformInputHandler> handler = wrapper();
  handler->replace_text_in_range(std::nullopt, "héllo");
  std::optional<Utf16Range> adjusted;
  EXPECT_EQ(handler->text_for_range({0, 1}, adjusted), "h");
  EXPECT_EQ(handler->bounds_for_range({0, 1}), bounds);
  EXPECT_EQ(handler->character_index_for_point({zoda::px(1), zoda::px(1)}), 3u);
  // The view defines neither of these two, so the answers are defaults.
  EXPECT_TRUE(handler->query_prefers_ime_for_printable_keys());
  EXPECT_TRUE(handler->apple_press_and_hold_enabled());

  in_update([&](Window& window, App& app) {
    // Goes past the wrapper to the inner handler, which takes the window and application directly.
    // Within this update the wrapper would find the application busy and answer empty.
    zoda::InputHandler& inner = handler->handler();
    EXPECT_EQ(inner.element_bounds(window, app), bounds);
    EXPECT_TRUE(inner.accepts_text_input(window, app));
    EXPECT_EQ(inner.text_length_utf16(window, app), std::nullopt);
    EXPECT_EQ(inner.text_input_editable_range(window, app), std::nullopt);
    EXPECT_EQ(inner.text_input_configuration(window, app), zoda::TextInputConfiguration{});
    inner.set_selected_text_range({0, 0}, window, app);  // the default does nothing
  });

  // A paste with text replaces the selection once; one without text does nothing.
  handler->paste(zoda::ClipboardItem::new_string("!"));
  // Holds a list of paths and no text, so no second "replace !" may appear below.
  handler->paste(zoda::ClipboardItem{{zoda::ExternalPaths{}}});
  EXPECT_EQ(calls(), (std::vector<std::string>{"replace héllo", "text_for_range", "replace !"}));
}

TEST_F(InputHandlerTest, ABusyApplicationAnswersEmptyAndGetsItsTextOnceFree) {
  std::unique_ptr<zoda::PlatformInputHandler> handler = wrapper();
  // Being inside an update is what makes the application busy. Queries need an answer at once and
  // come back empty, while edits can wait.
  t.update([&](App&) {
    std::optional<Utf16Range> adjusted;
    EXPECT_EQ(handler->text_for_range({0, 1}, adjusted), std::nullopt);
    EXPECT_EQ(handler->selected_text_range(false), std::nullopt);
    // The same question gets true when the application is free.
    EXPECT_FALSE(handler->query_prefers_ime_for_printable_keys());
    EXPECT_TRUE(handler->apple_press_and_hold_enabled());  // answers without the application
    handler->replace_and_mark_text_in_range(std::nullopt, "e", std::nullopt);
    handler->replace_text_in_range(std::nullopt, "é");
    handler->unmark_text();
  });
  // Queued while busy, delivered in order once the update is over; nothing is lost.
  t.run_until_parked();
  // Sent once the queue has run, so it must land after the three waiting edits.
  handler->replace_text_in_range(std::nullopt, "!");
  EXPECT_EQ(calls(), (std::vector<std::string>{"mark e", "replace é", "unmark", "replace !"}));
}

TEST_F(InputHandlerTest, AfterTheWindowClosesEveryCallIsEmpty) {
  std::unique_ptr<zoda::PlatformInputHandler> handler = wrapper();
  in_update([](Window& window, App&) { window.remove_window(); });
  // Lets the removal finish before the handler is asked anything.
  t.run_until_parked();
  std::optional<Utf16Range> adjusted;
  EXPECT_EQ(handler->text_for_range({0, 1}, adjusted), std::nullopt);
  EXPECT_EQ(handler->marked_text_range(), std::nullopt);
  EXPECT_EQ(handler->bounds_for_range({0, 1}), std::nullopt);
  EXPECT_EQ(handler->character_index_for_point({}), std::nullopt);
  EXPECT_FALSE(handler->query_prefers_ime_for_printable_keys());
  // Unlike an edit made while busy, this one is not kept for later: the list is still empty after
  // everything pending has run.
  handler->replace_text_in_range(std::nullopt, "lost");
  t.run_until_parked();
  EXPECT_TRUE(calls().empty());
}

TEST(DummyKeyboardMapper, ReturnsTheKeystrokeUnchangedAndNoTable) {
  zoda::DummyKeyboardMapper mapper;
  for (const char* text : {"ctrl-a", "cmd-shift-]", "alt-a->å", "f12"}) {
    // The result is dereferenced unchecked, so each string in the list has to parse.
    zoda::Keystroke keystroke = *zoda::Keystroke::parse(text);
    EXPECT_EQ(mapper.map_key_equivalent(keystroke, false), keystroke) << text;
    // The flag makes no difference to this mapper.
    EXPECT_EQ(mapper.map_key_equivalent(keystroke, true), keystroke) << text;
  }
  EXPECT_FALSE(mapper.get_key_equivalents());
}

}  // namespace zoda_input_handler_test
