// A description built by hand, materialized in every render of a window's root view on the test
// platform, with the built element handed to the test before it is drawn.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/shell/description/arena.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/style/table.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/element/any_element.h"
#include "zoda/window/window.h"
#include "zoda_test/app.h"
#include "zoda_test/platform.h"

namespace shell_test {

namespace spec = rizi_vivuz::spec;

// Materializes a hand-built description in a test window and lets a test look at the element
// before it is drawn. A test fills `arena` through node(), style(), handler() and the like, sets
// `root`, and calls draw(); Page::render then walks the tree from that root again. The page reads
// everything through a pointer back to this object, so changes to the description take effect at
// the next render. The window must therefore close before the fields it reads go away, which the
// destructor sees to.
class DescriptionWindow {
 public:
  struct Page {
    // Set to `this` when the constructor makes the page; the deleted copy operations keep that
    // address from going stale.
    DescriptionWindow* owner;
    zoda::AnyElement render(zoda::Window& window, zoda::Context<Page>& cx) {
      namespace mz = rizi_vivuz::materialize;
      // When `build` is set it replaces the whole walk: `root`, `reported` and `inspect` are not
      // used in that render.
      if (owner->build) return owner->build(window, cx.app());
      const mz::Drawing drawing{owner->rt, nullptr, owner->arena, std::nullopt};
      // Stays in scope until render returns, so it spans both the walk and the call of `inspect`.
      mz::ReportScope reporting(owner->reported);
      zoda::AnyElement element = mz::materialize_node(mz::RenderContext{drawing, owner->root, zoda::color::black(), window, cx.app()});
      if (owner->inspect) owner->inspect(element);
      return element;
    }
  };

  DescriptionWindow() {
    // `handle_` is filled only after open_window returns, so code that runs inside this callback
    // may use `page_` but not `handle_`.
    handle_ = t.open_window<Page>([&](zoda::Window&, zoda::App& app) {
      page_ = app.new_entity<Page>([&](zoda::Context<Page>&) { return Page{this}; });
      return *page_;
    });
    // Fixes the window at 400 by 300 px with scale 1, so the coordinates given to click() mean the
    // same in each test.
    t.platform_window(*handle_).simulate_resize({zoda::px(400), zoda::px(300)}, 1.0f);
    t.run_until_parked();
  }
  // The body runs while all fields still exist, so closing the window can still reach the page's
  // owner, its arena and its runtime.
  ~DescriptionWindow() {
    t.update([&](zoda::App& app) {
      (void)app.update_window(*handle_, [](zoda::AnyView, zoda::Window& w, zoda::App&) { w.remove_window(); });
    });
    t.run_until_parked();
    // Without this line the runtime would be released with the other fields, after the dispatcher
    // had shut down.
    rt = {};
    t.dispatcher().shutdown();
  }
  DescriptionWindow(const DescriptionWindow&) = delete;
  DescriptionWindow& operator=(const DescriptionWindow&) = delete;

  // Renders and draws one frame.
  void draw() {
    t.update([&](zoda::App& app) {
      // Notifies the page in the same update, ahead of the draw, so that the frame is made from
      // the current description.
      app.notify(page_->entity_id());
      (void)app.update_window(*handle_, [](zoda::AnyView, zoda::Window& w, zoda::App& a) { w.draw(a).clear(a); });
    });
    t.run_until_parked();
  }

  zoda_test::TestPlatformWindow& platform() { return t.platform_window(*handle_); }
  // A left click as the platform gives it, and the work it causes.
  void click(float x, float y) {
    // All three events share one point and a click count of 1. Nothing here draws, so call draw()
    // first after changing the description.
    const zoda::Point<zoda::Pixels> at{zoda::px(x), zoda::px(y)};
    (void)platform().simulate_input(zoda::MouseMoveEvent{at, std::nullopt, {}});
    (void)platform().simulate_input(zoda::MouseDownEvent{zoda::MouseButton::Left, at, {}, 1});
    (void)platform().simulate_input(zoda::MouseUpEvent{zoda::MouseButton::Left, at, {}, 1});
    t.run_until_parked();
  }

  // ---- building the description
  spec::NodeId node(spec::Kind kind = spec::Kind::Div) { return arena.push(spec::Component::plain(kind)); }
  void child(spec::NodeId parent, spec::NodeId c) { EXPECT_TRUE(arena.attach(parent, c)); }
  // The op stores the style's table index and not its text, so `name` must be one that
  // nullary_index finds.
  void style(spec::NodeId n, std::string_view name) {
    EXPECT_TRUE(arena.push_op(n, spec::SpecOp{spec::NullaryStyle{*rizi_vivuz::style::nullary_index(name)}}));
  }
  void param(spec::NodeId n, std::string_view name, rizi_vivuz::value::Bridged value) {
    spec::OpArguments args;
    args.push_back(std::move(value));
    EXPECT_TRUE(arena.push_op(n, spec::SpecOp{spec::ParamStyle{spec::intern(name), std::move(args)}}));
  }
  // Moves the values into the op in the order given; with the default empty list the op has a name
  // and no arguments.
  void behavior(spec::NodeId n, std::string_view name, std::vector<rizi_vivuz::value::Bridged> values = {}) {
    spec::OpArguments args;
    for (auto& v : values) args.push_back(std::move(v));
    EXPECT_TRUE(arena.push_op(n, spec::SpecOp{spec::BehaviorCall{spec::intern(name), std::move(args)}}));
  }
  // `callback` is stored as a bare number; nothing here registers a function under it.
  void handler(spec::NodeId n, std::string_view name, uint64_t callback = 1) {
    EXPECT_TRUE(arena.push_op(n, spec::SpecOp{spec::Handler{callback, spec::intern(name)}}));
  }
  // Claims the target before recording the op that points to it; both steps must succeed or the
  // test fails.
  void state(spec::NodeId n, std::string_view name, spec::NodeId target) {
    EXPECT_TRUE(arena.claim(target));
    EXPECT_TRUE(arena.push_op(n, spec::SpecOp{spec::StateStyle{target, spec::intern(name)}}));
  }
  void slot(spec::NodeId n, std::string_view name, spec::NodeId target) {
    EXPECT_TRUE(arena.claim(target));
    EXPECT_TRUE(arena.push_op(n, spec::SpecOp{spec::Slot{target, spec::intern(name)}}));
  }

  // Declared first and so destroyed last, after the runtime, the arena and the window and page
  // handles.
  zoda_test::TestApp t;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();
  spec::SpecArena arena;
  spec::NodeId root = 0;
  rizi_vivuz::materialize::Reported reported;
  std::function<void(zoda::AnyElement&)> inspect;
  // Builds the page in place of the walk, when set.
  std::function<zoda::AnyElement(zoda::Window&, zoda::App&)> build;

 private:
  std::optional<zoda::WindowHandle<Page>> handle_;
  // Kept so that draw() can notify the page by its entity id.
  std::optional<zoda::Entity<Page>> page_;
};

}  // namespace shell_test
