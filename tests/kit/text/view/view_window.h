// The text view tests' window: a headless 400 x 300 window whose root view shows what the test
// builds, under the window's text selection layer, in 16 px text on 20 px lines of the test text
// system (8 px per character of Latin text). Frames are drawn as the platform asks for them; mouse
// and key input goes through the window's dispatch; what a frame painted is read from its scene.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/base/init.h"
#include "kit/base/input/base/actions.h"
#include "kit/base/theme/theme.h"
#include "kit/base/text/state.h"
#include "kit/base/text/text_view.h"
#include "kit/base/text_selection/layer.h"
#include "kit/base/text_selection/participant.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/platform/keystroke.h"
#include "zoda/platform/input.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/element_state.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/text_system.h"

namespace text_view_test {

using dedo_rive::text::TextView;
using dedo_rive::text::TextViewState;
using zoda::AnyElement;
using zoda::App;
using zoda::Bounds;
using zoda::Context;
using zoda::Pixels;
using zoda::Point;
using zoda::Window;
using zoda::px;

// The point is in window pixels from the top left. In unpadded text, character n starts at x = 8n
// and row m at y = 20m, so at(41, 10) is just inside character 5 of the first row.
inline Point<Pixels> at(float x, float y) { return {px(x), px(y)}; }

// The window's root view holds no content of its own. Each render calls back into the fixture that
// made it, so that fixture has to outlive the window's last frame.
struct ViewScene {
  zoda::Callback<AnyElement(Window&, App&)> build;
  AnyElement render(Window& window, Context<ViewScene>& cx) { return build(window, cx.app()); }
};

struct ViewWindow : testing::Test {
  static constexpr float kWidth = 400;
  static constexpr float kHeight = 300;
  static constexpr float kLine = 20;

  // Declared before the app because members are initialised in order and the app is built from it.
  std::shared_ptr<zoda_test::text_system::TestTextSystem> fonts =
      std::make_shared<zoda_test::text_system::TestTextSystem>();
  zoda_test::TestApp t{fonts};
  // Empty until SetUp opens the window; the helpers dereference it without a check.
  std::optional<zoda::WindowHandle<ViewScene>> handle;
  // What the page shows under the selection layer; rebuilt every frame.
  std::function<AnyElement(Window&, App&)> content = [](Window&, App&) { return zoda::element::into_any_element(zoda::div()); };
  // Actions that reached the page's own listeners (they propagated out of the views).
  std::vector<std::string> page_actions;

  void SetUp() override {
    t.update([](App& app) { dedo_rive::init(app); });
    handle = t.open_window<ViewScene>([&](Window&, App& app) {
      return app.new_entity<ViewScene>([&](Context<ViewScene>&) {
        return ViewScene{[this](Window& w, App& a) { return page(w, a); }};
      });
    });
    // At scale 1 the scene's device pixels equal the layout's pixels, which lets quads_of() and
    // glyphs() copy scene numbers straight into Pixels.
    t.platform_window(*handle).simulate_resize({px(kWidth), px(kHeight)}, 1.0f);
    t.run_until_parked();
    frame();
  }
  void TearDown() override {
    states.clear();
    // The last builder may refer to locals of the test body, which has returned by now, so it has
    // to be replaced before the redraw runs the content again.
    content = [](Window&, App&) { return zoda::element::into_any_element(zoda::div()); };
    redraw();
    t.run_until_parked();
  }

  AnyElement page(Window& window, App& app) {
    zoda::Div root = zoda::div().flex().flex_col();
    root.style().size.width = zoda::relative(1.0f);
    root.style().size.height = zoda::relative(1.0f);
    root.style().text.font_size = zoda::AbsoluteLength(px(16));
    root.style().text.line_height = zoda::DefiniteLength(px(kLine));
    zoda::Interactivity& record = root.interactivity();
    record.key_context = zoda::KeyContext::try_from("Page");
    // The listeners sit on the page's root, so an action a view handles and stops leaves
    // page_actions unchanged.
    record.on_action<dedo_rive::input::state::Copy>(
        [this](const dedo_rive::input::state::Copy&, Window&, App&) { page_actions.push_back("copy"); });
    record.on_action<dedo_rive::input::state::SelectAll>(
        [this](const dedo_rive::input::state::SelectAll&, Window&, App&) { page_actions.push_back("select-all"); });
    return zoda::element::into_any_element(
        std::move(root).child(dedo_rive::TextSelectionLayer()).child(content(window, app)));
  }

  template <class F>
  void in_window(F&& f) {
    // ASSERT_TRUE needs a function returning void, so callers take results out through captured
    // variables. A failure returns from this helper only, and the caller runs on.
    ASSERT_TRUE(t.in_window(*handle, f));
  }
  void draw() {
    in_window([](Window& window, App& app) { window.draw(app).clear(app); });
  }
  bool frame() { return t.frame(*handle); }
  bool redraw() {
    in_window([](Window& window, App&) { window.refresh(); });
    return frame();
  }
  // Every frame asked for until the window is idle (a few at most).
  void settle() {
    // redraw() asks for a new frame on each pass, so the count is what normally ends this loop.
    // The second loop asks for nothing and stops once no frame is due. One call can therefore run
    // the builder many times, but it does not advance the clock.
    for (int i = 0; i < 8 && redraw();) ++i;
    for (int i = 0; i < 8 && frame();) ++i;
  }
  template <class F>
  void show(F build) {
    // The builder is kept and runs again on later frames, so whatever it captures by reference
    // must live until the next show() or TearDown.
    content = std::move(build);
    settle();
  }

  void send(zoda::PlatformInput input) {
    (void)t.platform_window(*handle).simulate_input(std::move(input));
    t.run_until_parked();
    // Drawing after each event means the next one meets the layout and listeners that this one led
    // to.
    draw();
    t.run_until_parked();
  }
  void down(Point<Pixels> p, uint32_t clicks = 1, zoda::MouseButton button = zoda::MouseButton::Left) {
    // The pointer first arrives with no button held, so the press happens where the pointer
    // already is.
    send(zoda::MouseMoveEvent{p, std::nullopt, {}});
    send(zoda::MouseDownEvent{button, p, {}, clicks, false});
  }
  void move(Point<Pixels> p) { send(zoda::MouseMoveEvent{p, zoda::MouseButton::Left, {}}); }
  void up(Point<Pixels> p, uint32_t clicks = 1, zoda::MouseButton button = zoda::MouseButton::Left) {
    send(zoda::MouseUpEvent{button, p, {}, clicks});
  }
  void click(Point<Pixels> p, uint32_t clicks = 1, zoda::MouseButton button = zoda::MouseButton::Left) {
    down(p, clicks, button);
    up(p, clicks, button);
  }
  // One move goes straight to the end point. Carets snap to the nearest character edge: from x 1
  // to x 60 runs from edge 0 to edge 8 (60 / 8 = 7.5), which selects eight characters.
  void drag(Point<Pixels> from, Point<Pixels> to) {
    down(from);
    move(to);
    up(to);
  }
  void key(const char* keystroke) {
    // The keystroke is dereferenced unchecked, so it must be one that parses, such as "ctrl-a".
    send(zoda::KeyDownEvent{*zoda::Keystroke::parse(keystroke), false, false});
    send(zoda::KeyUpEvent{*zoda::Keystroke::parse(keystroke)});
  }

  // The view with its state kept by the page under the view's id, so the test can reach it.
  std::map<std::string, zoda::Entity<TextViewState>> states;
  AnyElement tracked(TextView v, const std::string& id, bool html, Window& window, App& app) {
    // The html flag only reaches the state's constructor, so changing it for an id whose state
    // exists has no effect.
    zoda::Entity<TextViewState> kept = window.use_keyed_state<TextViewState>(
        zoda::ElementId(zoda::SharedString("test:" + id)), app,
        [html](Window&, Context<TextViewState>& cx) { return TextViewState(html, "", cx); });
    states.insert_or_assign(id, kept);
    // The view renders from this same entity, so read_state() sees what the view wrote while
    // drawing.
    v.state = kept;
    return zoda::element::into_any_element(std::move(v));
  }
  // Throws if no view was tracked under the id, so show() has to come first.
  zoda::Entity<TextViewState> state_of(const std::string& id) { return states.at(id); }
  template <class F>
  decltype(auto) read_state(const std::string& id, F f) {
    zoda::Entity<TextViewState> s = state_of(id);
    // The result type of f passes through unchanged, references included; return a copy to compare
    // values across frames.
    return t.read([&](const App& app) -> decltype(auto) { return f(s.read(app)); });
  }

  std::vector<zoda::scene::Quad> quads() {
    std::vector<zoda::scene::Quad> out;
    in_window([&](Window& window, App&) {
      for (const zoda::scene::Quad& q : window.rendered_frame().scene.quads()) out.push_back(q);
    });
    return out;
  }
  std::vector<Bounds<Pixels>> quads_of(zoda::Hsla color) {
    std::vector<Bounds<Pixels>> out;
    for (const zoda::scene::Quad& q : quads()) {
      // The match is exact, alpha included: touch handles, painted at full opacity, are found only
      // by the selection colour with its alpha set to 1.
      if (!(q.background.solid == color)) continue;
      out.push_back({{px(q.bounds.origin.x.value), px(q.bounds.origin.y.value)},
                     {px(q.bounds.size.width.value), px(q.bounds.size.height.value)}});
    }
    return out;
  }
  // Glyphs painted, by their left edge and top.
  std::vector<Bounds<Pixels>> glyphs() {
    std::vector<Bounds<Pixels>> out;
    in_window([&](Window& window, App&) {
      // Content masks are not looked at, so a clipped glyph still in the scene counts. White space
      // has no sprite: "Title again" gives 10.
      for (const auto& s : window.rendered_frame().scene.monochrome_sprites())
        out.push_back({{px(s.bounds.origin.x.value), px(s.bounds.origin.y.value)},
                       {px(s.bounds.size.width.value), px(s.bounds.size.height.value)}});
    });
    return out;
  }
  std::string selected() {
    std::string out;
    in_window([&](Window& w, App& app) { out = dedo_rive::TextSelection::selected_text(w, app); });
    return out;
  }
  std::optional<std::string> clipboard() {
    std::optional<zoda::ClipboardItem> item = t.platform().read_from_clipboard();
    if (!item) return std::nullopt;
    return item->text();
  }
  zoda::Hsla selection_color() {
    return t.read([](const App& app) { return dedo_rive::text::TextViewStyle::from_theme(dedo_rive::theme::Theme::global(app)).selection; });
  }
};

}  // namespace text_view_test
