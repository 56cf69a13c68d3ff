// The text element tests' page: a headless window whose root puts one text field of the tested
// mode in a box of a given size (line height 20 px, 16 px text of the test font: 8 px a
// character), frames drawn as the platform asks for them, and what the tests read back: the
// state, its committed layout, the painted quads and paths in drawing order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "kit/base/input/base/state.h"
#include "kit/base/input/base/text_element.h"
#include "kit/base/input/editor/display_map/display_map.h"
#include "kit/base/theme/theme.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/view_element.h"
#include "zoda/elements/div_element.h"
#include "zoda/scene/scene.h"
#include "zoda/window/frame/frame.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/text_system.h"

namespace kit_text_element_test {

using dedo_rive::input::ByteRange;
using dedo_rive::input::EditorMode;
using dedo_rive::input::InputBaseState;
using dedo_rive::input::InputMode;
using dedo_rive::input::LastLayout;
using dedo_rive::input::Selection;
using dedo_rive::input::TextareaMode;
using zoda::App;
using zoda::Bounds;
using zoda::Hsla;
using zoda::Pixels;
using zoda::Window;

constexpr float kLineHeight = 20.0f;
constexpr float kAdvance = 8.0f;  // one character of the 16 px test font

// What a test adds to a frame's prepainted records before paint (records other subjects fill).
using AdjustPrepaint = std::shared_ptr<zoda::Callback<void(dedo_rive::input::PrepaintState&, Window&, App&)>>;

// The field's text element alone, its records adjusted between prepaint and paint.
template <class M>
struct AdjustedElement : zoda::element::ElementDefaults {
  using RequestLayoutState = zoda::element::NoState;
  using PrepaintState = dedo_rive::input::PrepaintState;
  dedo_rive::input::TextElement<M> inner;
  AdjustPrepaint adjust;

  AdjustedElement(zoda::Entity<InputBaseState<M>> field, AdjustPrepaint a)
      : inner(std::move(field), zoda::SharedString()), adjust(std::move(a)) {}

  std::pair<zoda::LayoutId, RequestLayoutState> request_layout(const zoda::GlobalElementId* g,
                                                               const zoda::inspector::InspectorElementId* i, Window& w,
                                                               App& a) {
    return inner.request_layout(g, i, w, a);
  }
  PrepaintState prepaint(const zoda::GlobalElementId* g, const zoda::inspector::InspectorElementId* i,
                         Bounds<Pixels> b, RequestLayoutState& r, Window& w, App& a) {
    PrepaintState p = inner.prepaint(g, i, b, r, w, a);
    (*adjust)(p, w, a);
    return p;
  }
  void paint(const zoda::GlobalElementId* g, const zoda::inspector::InspectorElementId* i, Bounds<Pixels> b,
             RequestLayoutState& r, PrepaintState& p, Window& w, App& a) {
    inner.paint(g, i, b, r, p, w, a);
  }
};

template <class M>
struct FieldRoot {
  zoda::Entity<InputBaseState<M>> field;
  float width = 300;
  float height = 200;
  AdjustPrepaint adjust;  // set: the text element is drawn alone, its records adjusted
  zoda::AnyElement render(Window&, zoda::Context<FieldRoot>&) {
    zoda::Div page = zoda::div();
    page.style().text.line_height = zoda::DefiniteLength(Pixels(kLineHeight));
    zoda::Div box = zoda::div();
    box.style().size.width = zoda::Length(Pixels(width));
    box.style().size.height = zoda::Length(Pixels(height));
    if (adjust)
      std::move(box).flex().flex_col().child(AdjustedElement<M>(field, adjust));
    else
      std::move(box).flex().flex_col().child(field);
    std::move(page).child(std::move(box));
    return zoda::element::into_any_element(std::move(page));
  }
};

// One painted primitive, in window pixels (scale 1), in drawing order.
struct Prim {
  enum class Kind { Quad, Path, Sprite, Underline } kind = Kind::Quad;
  Bounds<Pixels> bounds;
  Hsla color;
  uint32_t order = 0;
};

// A selection's byte range, printable in failures.
struct Sel {
  size_t start = 0;
  size_t end = 0;
  friend bool operator==(const Sel&, const Sel&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Sel& s) { return os << "[" << s.start << "," << s.end << "]"; }
};

template <class M>
struct FieldPage {
  using State = InputBaseState<M>;
  using Cx = typename State::Context;

  zoda_test::TestApp t{std::make_shared<zoda_test::text_system::TestTextSystem>()};
  std::optional<zoda::WindowHandle<FieldRoot<M>>> handle;
  std::optional<zoda::Entity<State>> state;
  std::optional<zoda::Entity<FieldRoot<M>>> root;
  size_t notifications = 0;
  std::optional<zoda::Subscription> observing;

  explicit FieldPage(float width = 300, float height = 200, zoda::Callback<void(State&, Window&, Cx&)> setup = {},
                     AdjustPrepaint adjust = nullptr) {
    handle = t.open_window<FieldRoot<M>>([&](Window& window, App& app) {
      state = app.new_entity<State>([&](Cx& cx) { return State(window, cx); });
      if (setup) state->update(app, [&](State& s, Cx& cx) { setup(s, window, cx); });
      observing.emplace(app.observe(*state, [this](zoda::Entity<State>, App&) { ++notifications; }));
      root = app.new_entity<FieldRoot<M>>([&](zoda::Context<FieldRoot<M>>&) { return FieldRoot<M>{*state, width, height, adjust}; });
      return *root;
    });
    t.platform_window(*handle).simulate_resize({Pixels(400), Pixels(400)}, 1.0f);
    t.run_until_parked();
    draw();
  }

  template <class F>
  void in_window(F&& f) {
    ASSERT_TRUE(t.in_window(*handle, f));
  }
  // f(State&, Window&, Context&) as one update of the state, without drawing.
  template <class F>
  void with(F&& f) {
    in_window([&](Window& w, App& app) { state->update(app, [&](State& s, Cx& cx) { f(s, w, cx); }); });
    t.run_until_parked();
  }
  template <class F>
  decltype(auto) read(F&& f) {
    return t.read([&](const App& app) -> decltype(auto) { return f(state->read(app)); });
  }
  // Draws now, every view rendered again.
  void draw() {
    in_window([&](Window& window, App& app) {
      window.refresh();
      const uint64_t before = window.invalidator().invalidation_requests();
      window.draw(app).clear(app);
      drawn_requests = window.invalidator().invalidation_requests() - before;
    });
    t.run_until_parked();
  }
  // Draws until the field stops asking for frames (a commit that changed something asks for one).
  void settle() {
    for (int i = 0; i < 4; ++i) draw();
  }
  // Whether the last frame asked for another one (a notify while drawing marks the field's view
  // for the next frame).
  bool wants_frame() const { return drawn_requests > 0; }
  uint64_t drawn_requests = 0;
  void set_value(std::string_view v) {
    with([&](State& s, Window& w, Cx& cx) { s.set_value(v, w, cx); });
  }
  void focus() {
    in_window([&](Window& w, App& app) { w.focus(state->read(app).focus_handle); });
    t.run_until_parked();
  }
  void set_selection(size_t start, size_t end, bool reversed = false) {
    with([&](State& s, Window&, Cx&) {
      Selection sel = s.selections.active();
      sel.start = start;
      sel.end = end;
      sel.reversed = reversed;
      s.selections.replace_all({sel});
    });
  }
  LastLayout layout() {
    return read([](const State& s) { return *s.last_layout; });
  }
  Bounds<Pixels> field_bounds() {
    return read([](const State& s) { return s.input_bounds; });
  }
  // A window point at (x, y) from the field's top-left corner.
  zoda::Point<Pixels> at(float x, float y) {
    const Bounds<Pixels> f = field_bounds();
    return {Pixels(f.origin.x.value + x), Pixels(f.origin.y.value + y)};
  }

  // The primitives of the last drawn frame, in drawing order.
  std::vector<Prim> painted() {
    std::vector<Prim> out;
    in_window([&](Window& window, App&) {
      const zoda::Scene& scene = window.rendered_frame().scene;
      const auto logical = [](const auto& b) {
        return Bounds<Pixels>{{Pixels(b.origin.x.value), Pixels(b.origin.y.value)},
                              {Pixels(b.size.width.value), Pixels(b.size.height.value)}};
      };
      for (const zoda::scene::Quad& q : scene.quads())
        out.push_back({Prim::Kind::Quad, logical(q.bounds), q.background.solid, q.order});
      for (const zoda::scene::Path<zoda::ScaledPixels>& p : scene.paths())
        out.push_back({Prim::Kind::Path, logical(p.bounds), p.color.solid, p.order});
      for (const zoda::scene::MonochromeSprite& s : scene.monochrome_sprites())
        out.push_back({Prim::Kind::Sprite, logical(s.bounds), s.color, s.order});
      for (const zoda::scene::SubpixelSprite& s : scene.subpixel_sprites())
        out.push_back({Prim::Kind::Sprite, logical(s.bounds), s.color, s.order});
      for (const zoda::scene::Underline& u : scene.underlines())
        out.push_back({Prim::Kind::Underline, logical(u.bounds), u.color, u.order});
    });
    std::stable_sort(out.begin(), out.end(), [](const Prim& a, const Prim& b) { return a.order < b.order; });
    return out;
  }
  std::vector<Prim> painted(Hsla color) {
    std::vector<Prim> all = painted();
    std::erase_if(all, [&](const Prim& p) { return !(p.color == color); });
    return all;
  }
  dedo_rive::input::InputEditorStyle style() {
    return read([](const State& s) { return s.editor_style; });
  }
};

}  // namespace kit_text_element_test
