// The find bar's field on its own: the kit's single-line field in the application theme's
// colours, focused with its caret blinking, telling the bar of edits, Enter and focus, and taking
// the copy and paste the pane hands it.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/base/input/base/state.h"
#include "src/settings/effective.h"
#include "src/terminal/find_field.h"
#include "zoda/app/app.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/text_system.h"

namespace mirvo_app::terminal {
namespace {

using zoda::App;
using zoda::Window;

TEST(FindFieldStyle, TakesTheThemeColoursItIsGiven) {
  // Each colour gets a hue of its own, so two that were swapped on the way into the style would
  // show up. The selection also has its own alpha, which must survive because the text has to stay
  // readable beneath it.
  settings::FindFieldColors colors;
  colors.text = {0.1f, 0.5f, 0.5f, 1};
  colors.placeholder = {0.2f, 0.5f, 0.5f, 1};
  colors.background = {0.3f, 0.5f, 0.5f, 1};
  colors.border = {0.4f, 0.5f, 0.5f, 1};
  colors.selection = {0.5f, 0.5f, 0.5f, 0.4f};
  colors.cursor = {0.6f, 0.5f, 0.5f, 1};
  const dedo_rive::input::InputEditorStyle style = find_field_style(colors);
  // The kit's style has no names for a placeholder, background or border, so these three arrive as
  // the muted, gutter and indent guide colours.
  const std::pair<zoda::Hsla, float> cases[] = {
      {style.foreground, 0.1f},      {style.muted_color, 0.2f},   {style.gutter_background, 0.3f},
      {style.indent_guide_color, 0.4f}, {style.selection_color, 0.5f}, {style.cursor_color, 0.6f},
  };
  for (const auto& [colour, hue] : cases) EXPECT_EQ(colour.h, hue);
  EXPECT_EQ(style.selection_color.a, 0.4f);
}

// A window showing only the field, and what the field told.
struct FieldRoot {
  // A shared slot rather than the field itself: the fixture and this root both reach the field
  // through it, while the slot remains its only owner.
  std::shared_ptr<std::unique_ptr<FindField>> field;
  zoda::AnyElement render(Window& window, zoda::Context<FieldRoot>& cx) {
    zoda::Div page = zoda::div();
    page.style().size.width = zoda::Length(zoda::px(300));
    page.style().size.height = zoda::Length(zoda::px(30));
    if (*field) std::move(page).flex().child((*field)->element(window, cx.app()));
    return zoda::element::into_any_element(std::move(page));
  }
};

struct FindInputTest : ::testing::Test {
  zoda_test::TestApp t{std::make_shared<zoda_test::text_system::TestTextSystem>()};
  std::shared_ptr<std::unique_ptr<FindField>> field = std::make_shared<std::unique_ptr<FindField>>();
  // Shared with the field's callback, which keeps its own reference to the list and can go on
  // writing to it as long as the field exists.
  std::shared_ptr<std::vector<std::string>> told = std::make_shared<std::vector<std::string>>();
  std::optional<zoda::WindowHandle<FieldRoot>> handle;

  FindInputTest() {
    // The field needs a window to be made in, so it is put into the slot inside this callback,
    // ahead of the root that draws it.
    handle = t.open_window<FieldRoot>([&](Window& window, App& app) {
      *field = make_kit_find_field(window, app, [told = told](const FindFieldEvent& e, App&) {
        if (std::holds_alternative<FindFieldEvent::TextChanged>(e.event)) told->push_back("changed");
        // Enter with shift is told apart because the bar receives both as the same event, with
        // only the flag to distinguish them.
        if (const auto* submit = std::get_if<FindFieldEvent::Submit>(&e.event))
          told->push_back(submit->shift ? "submit shift" : "submit");
        if (std::holds_alternative<FindFieldEvent::Focused>(e.event)) told->push_back("focused");
      });
      return app.new_entity<FieldRoot>([&](zoda::Context<FieldRoot>&) { return FieldRoot{field}; });
    });
    t.platform_window(*handle).simulate_resize({zoda::px(400), zoda::px(100)}, 1.0f);
    t.run_until_parked();
  }
  template <class F>
  void in_window(F&& f) {
    // Fails the test if the window is gone. The assertion returns from the function it stands in,
    // so this helper has to return void.
    ASSERT_TRUE(t.in_window(*handle, f));
    t.run_until_parked();
  }
  void draw() {
    in_window([](Window& w, App& app) {
      w.refresh();
      w.draw(app).clear(app);
    });
  }
  // Goes through the window as a key press, which is how Enter and Backspace reach the field; text
  // goes through type instead.
  void key(const char* text) {
    auto stroke = zoda::Keystroke::parse(text);
    ASSERT_TRUE(stroke.has_value()) << text;
    (void)t.platform_window(*handle).simulate_input(zoda::KeyDownEvent{*stroke, false, false});
    t.run_until_parked();
  }
  void type(const char* text) {
    auto& native = t.platform_window(*handle);
    // Taking the handler removes it from the window, so it is put back below; otherwise the next
    // call would find none. It is there only after the focused field was drawn, which is why the
    // tests draw between focus and type.
    auto handler = native.take_input_handler();
    ASSERT_TRUE(handler) << "the focused field takes the input method's text";
    handler->replace_text_in_range(std::nullopt, text);
    native.set_input_handler(std::move(handler));
    t.run_until_parked();
    draw();
  }
  // Gives the first text entry, or nothing if the clipboard is empty or holds only entries of
  // other kinds.
  std::optional<std::string> clipboard() {
    std::optional<zoda::platform::ClipboardItem> item = t.platform().read_from_clipboard();
    if (!item) return std::nullopt;
    for (const zoda::platform::ClipboardEntry& entry : item->entries)
      if (const auto* s = std::get_if<zoda::platform::ClipboardString>(&entry)) return s->text;
    return std::nullopt;
  }
  std::string text() {
    return t.read([&](const App&) { return (*field)->text(); });
  }
};

TEST_F(FindInputTest, FocusedItTakesTheKeyboardAndTellsOfEditsAndEnter) {
  draw();
  // Focus is asked for after a first draw and followed by another, so that the field is part of
  // the window before and has its input handler after.
  in_window([&](Window& w, App& app) { (*field)->focus(w, app); });
  draw();
  in_window([&](Window& w, App&) { EXPECT_EQ(w.focused_id(), (*field)->focus_handle().id()); });
  EXPECT_EQ(*told, std::vector<std::string>{"focused"});
  told->clear();

  type("needle");
  EXPECT_EQ(text(), "needle");
  // The word arrives in one piece and counts as one edit, not six.
  EXPECT_EQ(*told, std::vector<std::string>{"changed"});
  told->clear();
  key("enter");
  key("shift-enter");
  // Neither key may add "changed" to the list: in a single-line field Enter submits and leaves the
  // text alone.
  EXPECT_EQ(*told, (std::vector<std::string>{"submit", "submit shift"}));
  told->clear();
  key("backspace");
  EXPECT_EQ(text(), "needl");
  EXPECT_EQ(*told, std::vector<std::string>{"changed"});
}

TEST_F(FindInputTest, CopyAndPasteHandedToItActOnTheField) {
  draw();
  in_window([&](Window& w, App& app) { (*field)->focus(w, app); });
  draw();
  type("apple pie");
  in_window([&](Window& w, App& app) {
    (*field)->select_all(w, app);
    (*field)->copy(w, app);
  });
  // Copying leaves the selection in place, which the paste below relies on: it replaces "apple
  // pie" instead of adding to it.
  EXPECT_EQ(clipboard(), "apple pie");

  t.platform().write_to_clipboard(zoda::platform::ClipboardItem::new_string("crumble"));
  in_window([&](Window& w, App& app) { (*field)->paste(w, app); });
  draw();
  EXPECT_EQ(text(), "crumble") << "the paste replaced the selection";
}

}  // namespace
}  // namespace mirvo_app::terminal
