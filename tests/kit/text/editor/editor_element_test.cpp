// The code editor placed in a view through `Editor`: the state's own render lays it out and its
// element commits the layout back into the state.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "kit/base/input/editor/editor_element.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/text_system.h"

namespace {

using dedo_rive::input::Editor;
using State = Editor::State;

// The root view of the test window. It holds the handle to the editor state and wraps it in a new
// Editor on each render, so what must last between frames lives in the state.
struct EditorRoot {
  zoda::Entity<State> editor;
  zoda::AnyElement render(zoda::Window&, zoda::Context<EditorRoot>&) {
    zoda::Div page = zoda::div();
    // The page has a fixed size smaller than the 400 by 400 window, so the number of visible lines
    // does not depend on the window. The upper bound in the search test relies on that.
    page.style().size.width = zoda::Length(zoda::Pixels(300));
    page.style().size.height = zoda::Length(zoda::Pixels(200));
    std::move(page).flex().flex_col().child(Editor(editor));
    return zoda::element::into_any_element(std::move(page));
  }
};

// `state` must stay declared before `handle`: the initialiser of `handle` fills it while opening
// the window, and in the reverse order the default initialisation of `state` would come afterwards
// and lose the entity.
struct EditorPage {
  zoda_test::TestApp t{std::make_shared<zoda_test::text_system::TestTextSystem>()};
  std::optional<zoda::Entity<State>> state;
  zoda::WindowHandle<EditorRoot> handle = t.open_window<EditorRoot>([&](zoda::Window& window, zoda::App& app) {
    state = app.new_entity<State>([&](State::Context& cx) { return State(window, cx); });
    return app.new_entity<EditorRoot>([&](zoda::Context<EditorRoot>&) { return EditorRoot{*state}; });
  });

  EditorPage() {
    t.platform_window(handle).simulate_resize({zoda::Pixels(400), zoda::Pixels(400)}, 1.0f);
    t.platform_window(handle).simulate_activation(true);
    t.run_until_parked();
  }
  template <class F>
  void in_window(F&& f) {
    // A failed ASSERT leaves this helper but not the test that called it, so the lines after the
    // call still run.
    ASSERT_TRUE(t.in_window(handle, f));
    t.run_until_parked();
  }
  template <class F>
  void with(F&& f) {
    in_window([&](zoda::Window& w, zoda::App& app) {
      state->update(app, [&](State& s, State::Context& cx) { f(s, w, cx); });
    });
  }
  // Draws a frame; the number of paths it painted.
  size_t draw() {
    size_t paths = 0;
    in_window([&](zoda::Window& window, zoda::App& app) {
      window.refresh();
      window.draw(app).clear(app);
      // The count is read after draw, when the rendered frame is the one just made.
      paths = window.rendered_frame().scene.paths().size();
    });
    return paths;
  }
};

TEST(EditorElement, RendersTheEditorStateAsItsView) {
  EditorPage page;
  page.with([](State& s, zoda::Window& w, State::Context& cx) { s.set_value("fn main() {}\n", w, cx); });
  page.draw();
  // The layout is written back by the element during the frame, so its presence shows that the
  // element ran for this very state entity.
  EXPECT_TRUE(page.t.read([&](const zoda::App& app) { return page.state->read(app).last_layout.has_value(); }));
}

TEST(EditorElement, SearchMatchesAreDrawnOnlyWhereVisible) {
  EditorPage page;
  std::string text;
  for (int i = 0; i < 200; ++i) text += "match " + std::to_string(i) + "\n";
  page.with([&](State& s, zoda::Window& w, State::Context& cx) { s.set_value(text, w, cx); });
  const size_t without = page.draw();
  page.with([](State& s, zoda::Window&, State::Context& cx) {
    // The first five bytes are the word "match". They have to be selected before open_search,
    // which takes its query from the selection; the 200 matches below, one for each line, confirm
    // it.
    dedo_rive::input::Selection word;
    word.start = 0;
    word.end = 5;
    s.selections.replace_all({word});
    s.open_search(false, cx);
  });
  // This frame's count is dropped. The one compared comes from the next frame, drawn after a
  // complete frame with the search open.
  page.draw();
  const size_t with = page.draw();
  const size_t all = page.t.read([&](const zoda::App& app) { return page.state->read(app).search.matcher.matches()->size(); });
  EXPECT_EQ(all, 200u);
  // Every visible line shows its match, the current one twice over; lines past the view none.
  EXPECT_GT(with, without + 1);
  // Painting the matches of all 200 lines would add far more than 40 paths, so this bound fails if
  // lines outside the view are drawn.
  EXPECT_LT(with, without + 40);
}

}  // namespace
