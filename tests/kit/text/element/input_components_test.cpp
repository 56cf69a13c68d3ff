// The field builders: `Input` and `Textarea` move their token presentation into the state when
// they render (the last builder of a frame wins, a builder without callbacks removes the old
// ones) and draw the state itself; `InputBase` merges its styles in order.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/base/input/base/token_events.h"
#include "kit/base/input/input.h"
#include "kit/base/input/input_base.h"
#include "tests/kit/text/element/field_page.h"

namespace kit_text_element_test {
namespace {

using dedo_rive::input::FieldBuilder;
using dedo_rive::input::InlineTokenClickEvent;
using dedo_rive::input::InlineTokenContext;
using dedo_rive::input::InlineTokenHoverEvent;
using dedo_rive::input::InlineTokenPresentation;

// Counts the handlers alive that carry it: a handler released by its slot drops its copy.
struct Marker {
  // The pointer's use count is the measure: the marker holds one reference and each live closure
  // made from it holds another. A count of 1 means no handler is left, 2 means exactly one is.
  std::shared_ptr<int> tag;
  explicit Marker(int n) : tag(std::make_shared<int>(n)) {}
};

// The closure copies the shared pointer, so it owns a reference for as long as it lives. The cast
// to void only marks the capture as used. The hover and renderer helpers work the same way.
auto click_with(const Marker& m) {
  return [tag = m.tag](const InlineTokenClickEvent&, Window&, App&) { (void)tag; };
}
auto hover_with(const Marker& m) {
  return [tag = m.tag](const InlineTokenHoverEvent&, Window&, App&) { (void)tag; };
}
auto renderer_with(const Marker& m) {
  return [tag = m.tag](const InlineTokenContext&, Window&, App&) -> zoda::AnyElement {
    (void)tag;
    return zoda::element::into_any_element(zoda::div());
  };
}

// A page whose root draws the field through the builders the test gives for each frame.
template <class M>
struct BuilderRoot {
  zoda::Entity<InputBaseState<M>> field;
  // Shared with the page, which swaps the function between frames without having to update this
  // view.
  std::shared_ptr<zoda::Callback<std::vector<FieldBuilder<M>>(zoda::Entity<InputBaseState<M>>)>> builders;
  zoda::AnyElement render(Window&, zoda::Context<BuilderRoot>&) {
    zoda::Div page = zoda::div();
    page.style().size.width = zoda::Length(Pixels(300));
    page.style().size.height = zoda::Length(Pixels(100));
    // The function runs on each render, and its builders become children in vector order. That
    // order decides which one counts as the last of the frame. Each builder is moved into the
    // page, so the page leaves no second copy to disturb the use counts.
    for (FieldBuilder<M>& b : (*builders)(field)) std::move(page).child(std::move(b));
    return zoda::element::into_any_element(std::move(page).flex().flex_col());
  }
};

template <class M>
struct BuilderPage {
  using State = InputBaseState<M>;
  using Make = zoda::Callback<std::vector<FieldBuilder<M>>(zoda::Entity<State>)>;
  zoda_test::TestApp t{std::make_shared<zoda_test::text_system::TestTextSystem>()};
  // Starts with a function that gives no builders, so a render before the first draw() call has
  // something to call and shows an empty page.
  std::shared_ptr<Make> builders = std::make_shared<Make>([](zoda::Entity<State>) { return std::vector<FieldBuilder<M>>{}; });
  std::optional<zoda::WindowHandle<BuilderRoot<M>>> handle;
  std::optional<zoda::Entity<State>> state;

  BuilderPage() {
    handle = t.open_window<BuilderRoot<M>>([&](Window& window, App& app) {
      // The state needs the window for its construction, so it is made inside the opening
      // callback, before the root that refers to it.
      state = app.new_entity<State>([&](typename State::Context& cx) { return State(window, cx); });
      return app.new_entity<BuilderRoot<M>>(
          [&](zoda::Context<BuilderRoot<M>>&) { return BuilderRoot<M>{*state, builders}; });
    });
    t.platform_window(*handle).simulate_resize({Pixels(400), Pixels(400)}, 1.0f);
    t.run_until_parked();
  }
  // Installs the function, then draws one frame with it. The function stays installed afterwards,
  // so whatever it captures by reference must outlive any later render or be replaced by another
  // draw() first.
  void draw(Make make) {
    *builders = std::move(make);
    t.update([&](App& app) {
      ASSERT_TRUE(app.update_window(*handle, [&](zoda::AnyView, Window& window, App& inner) {
        // Requests a fresh render of the views, so the new function is really called although no
        // entity was notified.
        window.refresh();
        window.draw(inner).clear(inner);
      }));
    });
    t.run_until_parked();
  }
  template <class F>
  decltype(auto) presentation(F&& f) {
    return t.read([&](const App& app) -> decltype(auto) { return f(state->read(app).token_presentation); });
  }
  bool laid_out() {
    return t.read([&](const App& app) { return state->read(app).last_layout.has_value(); });
  }
};

// Empty because the page type depends on the mode: each test builds its own page from TypeParam.
template <class M>
class FieldBuilders : public ::testing::Test {};
using Modes = ::testing::Types<InputMode, TextareaMode>;
TYPED_TEST_SUITE(FieldBuilders, Modes);

TYPED_TEST(FieldBuilders, EachSlotKeepsItsLastHandlerAndReleasesTheEarlierOne) {
  using M = TypeParam;
  BuilderPage<M> page;
  const Marker first(1), second(2), hover(3), renderer(4);
  // The builder is inspected directly and never drawn. The count for `first` goes from 1 to 2 at
  // the first click call and back to 1 at the last one. The hover and renderer calls in between
  // show that replacing one slot leaves the others alone.
  FieldBuilder<M> b = FieldBuilder<M>(*page.state)
                          .on_token_click(click_with(first))
                          .on_token_hover(hover_with(hover))
                          .token(renderer_with(renderer))
                          .on_token_click(click_with(second));
  EXPECT_EQ(first.tag.use_count(), 1) << "the replaced click handler is released";
  EXPECT_EQ(second.tag.use_count(), 2);
  EXPECT_EQ(hover.tag.use_count(), 2) << "the other slots stay";
  EXPECT_EQ(renderer.tag.use_count(), 2);
  const InlineTokenPresentation& p = b.token_presentation();
  EXPECT_TRUE(p.on_click && p.on_hover && p.renderer);
  EXPECT_FALSE(p.tokens_unsupported);
}

TYPED_TEST(FieldBuilders, TheLastBuilderOfAFrameWinsAndABareOneClearsTheCallbacks) {
  using M = TypeParam;
  BuilderPage<M> page;
  const Marker a(1), b(2), hover(3);
  // Two builders for the same state in one frame: the second's callbacks stay.
  page.draw([&](zoda::Entity<InputBaseState<M>> state) {
    std::vector<FieldBuilder<M>> out;
    out.push_back(FieldBuilder<M>(state).on_token_click(click_with(a)).on_token_hover(hover_with(hover)));
    out.push_back(FieldBuilder<M>(state).on_token_click(click_with(b)));
    return out;
  });
  EXPECT_TRUE(page.laid_out()) << "the builder draws the state itself";
  // Both builders rendered, yet only the second one's callbacks remain. The whole presentation is
  // replaced, not merged slot by slot, which is why the first builder's hover handler goes too.
  EXPECT_EQ(a.tag.use_count(), 1);
  EXPECT_EQ(hover.tag.use_count(), 1) << "the second builder set no hover handler";
  // One reference for the marker and one for the handler now in the state. The builder that
  // carried it is gone after the frame, so a count of 3 would mean a stray copy.
  EXPECT_EQ(b.tag.use_count(), 2);
  EXPECT_TRUE(page.presentation([](const InlineTokenPresentation& p) { return p.on_click != nullptr; }));
  EXPECT_FALSE(page.presentation([](const InlineTokenPresentation& p) { return p.on_hover != nullptr; }));

  // A frame without a builder keeps what the last one gave.
  page.draw([](zoda::Entity<InputBaseState<M>>) { return std::vector<FieldBuilder<M>>{}; });
  EXPECT_EQ(b.tag.use_count(), 2);

  // A builder without token methods leaves the field with no renderer and no handlers.
  page.draw([](zoda::Entity<InputBaseState<M>> state) {
    std::vector<FieldBuilder<M>> out;
    out.push_back(FieldBuilder<M>(state));
    return out;
  });
  // The bare builder's empty presentation overwrites the stored one, which drops the state's
  // reference and leaves the marker's own.
  EXPECT_EQ(b.tag.use_count(), 1);
  EXPECT_TRUE(page.presentation([](const InlineTokenPresentation& p) {
    return !p.on_click && !p.on_hover && !p.renderer && !p.tokens_unsupported;
  }));
}

TEST(InputBaseFrame, StylesMergeInOrderLaterOnesWinning) {
  // The page only supplies a live window and app: the frame under test is rendered by hand and
  // never added to the page.
  FieldPage<InputMode> page;
  // Fills differ in hue alone, so comparing backgrounds tells which style won.
  auto fill = [](float hue) { return zoda::style::Fill{zoda::Background::from(zoda::hsla(hue, 1, 0.5f, 1))}; };
  struct Case {
    bool first, second;
    float hue;     // the background that wins
    float width;   // the width that wins
    float height;  // set by the frame's own style only
  };
  // All four combinations of the two conditions. With both true the background goes 0.1, 0.2, 0.3
  // and the width 10, 30. With only the first true the width stays 10, since that style sets no
  // width.
  for (const Case& c : {Case{false, false, 0.1f, 10, 5}, Case{true, false, 0.2f, 10, 5}, Case{false, true, 0.3f, 30, 5},
                        Case{true, true, 0.3f, 30, 5}}) {
    page.in_window([&](Window& window, App& app) {
      dedo_rive::InputBase frame("number-input", 7);
      // The frame's own style has to be written before the chain below, which moves the frame
      // away.
      frame.style().background = fill(0.1f);
      frame.style().size.width = zoda::Length(Pixels(10));
      frame.style().size.height = zoda::Length(Pixels(5));
      auto box = std::move(frame)
                     .first_style(c.first,
                                  [&](zoda::StyleRefinement s) {
                                    s.background = fill(0.2f);
                                    return s;
                                  })
                     .second_style(c.second,
                                   [&](zoda::StyleRefinement s) {
                                     s.background = fill(0.3f);
                                     s.size.width = zoda::Length(Pixels(30));
                                     return s;
                                   })
                     .render(window, app);
      const zoda::StyleRefinement& style = box.style();
      // On failure the two flags print as digits, so "10" is the case where only the first style
      // applied.
      EXPECT_EQ(style.background, fill(c.hue)) << c.first << c.second;
      EXPECT_EQ(style.size.width, zoda::Length(Pixels(c.width)));
      // Neither conditional style sets a height, so 5 must come through in every case: merging may
      // not reset fields a later style leaves out.
      EXPECT_EQ(style.size.height, zoda::Length(Pixels(c.height)));
      EXPECT_TRUE(box.children_list().empty());
      // The name and number given to the constructor must end up together as the rendered box's
      // element id.
      EXPECT_EQ(*box.interactivity().element_id, zoda::ElementId::named_integer("number-input", 7));
    });
  }
}

}  // namespace
}  // namespace kit_text_element_test
