// The code editor placed in a view through `Editor`: the state's own render lays it out and its
// element commits the layout back into the state.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "kit/base/input/editor/editor_element.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/text_system.h"

namespace {

using dedo_rive::input::Editor;
using State = Editor::State;

struct EditorRoot {
  zoda::Entity<State> editor;
  zoda::AnyElement render(zoda::Window&, zoda::Context<EditorRoot>&) {
    zoda::Div page = zoda::div();
    page.style().size.width = zoda::Length(zoda::Pixels(300));
    page.style().size.height = zoda::Length(zoda::Pixels(200));
    std::move(page).flex().flex_col().child(Editor(editor));
    return zoda::element::into_any_element(std::move(page));
  }
};

TEST(EditorElement, RendersTheEditorStateAsItsView) {
  zoda_test::TestApp t{std::make_shared<zoda_test::text_system::TestTextSystem>()};
  std::optional<zoda::Entity<State>> state;
  zoda::WindowHandle<EditorRoot> handle = t.open_window<EditorRoot>([&](zoda::Window& window, zoda::App& app) {
    state = app.new_entity<State>([&](State::Context& cx) { return State(window, cx); });
    state->update(app, [&](State& s, State::Context& cx) { s.set_value("fn main() {}\n", window, cx); });
    return app.new_entity<EditorRoot>([&](zoda::Context<EditorRoot>&) { return EditorRoot{*state}; });
  });
  t.platform_window(handle).simulate_resize({zoda::Pixels(400), zoda::Pixels(400)}, 1.0f);
  t.run_until_parked();
  t.update([&](zoda::App& app) {
    ASSERT_TRUE(app.update_window(handle, [&](zoda::AnyView, zoda::Window& window, zoda::App& inner) {
      window.refresh();
      window.draw(inner).clear(inner);
    }));
  });
  t.run_until_parked();
  EXPECT_TRUE(t.read([&](const zoda::App& app) { return state->read(app).last_layout.has_value(); }));
}

}  // namespace
