// Call scopes: frames, their generations, the queries natives ask, lending the host context,
// and the window queries scripts reach through them.
#include <gtest/gtest.h>

#include "kit/shell/view/script_view.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;

// With an empty stack the optional queries answer nullopt, the application generation is null and
// the phase name is "none". The policy is the exception: it falls back to one shared default
// object, which is why it is compared by pointer.
TEST(Scope, NothingOpen) {
  EXPECT_EQ(scope::current_phase(), std::nullopt);
  EXPECT_EQ(scope::phase_name(scope::current_phase()), "none");
  EXPECT_FALSE(scope::current_view().has_value());
  EXPECT_FALSE(scope::current_generation().has_value());
  EXPECT_FALSE(scope::current_application_generation());
  EXPECT_TRUE(ptr_eq(scope::policy(), rizi_vivuz::policy::default_policy()));
  // A refused request shows as an empty optional. The closure returns 1 only so that a granted
  // call would have a value to tell apart.
  EXPECT_FALSE(scope::with_current([](zoda::Window&, zoda::App&) { return 1; }).has_value());
  EXPECT_FALSE(scope::with_current_app([](zoda::App&) { return 1; }).has_value());
  EXPECT_FALSE(scope::with_context(1, [](zoda::Window&, zoda::App&) { return 1; }).has_value());
  // An application frame takes its phase from the frame below it, so with an empty stack there is
  // nothing to enter from and, as the depth shows, nothing is pushed.
  EXPECT_FALSE(scope::enter_application(zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>()).has_value());
  EXPECT_EQ(scope::depth(), 0u);
  { scope::CallScopeGuard moved_from(0); }  // a guard with nothing to pop changes nothing
  EXPECT_EQ(scope::depth(), 0u);
}

TEST(Scope, GenerationsOnlyGrow) {
  uint64_t first;
  {
    auto a = bare_frame(scope::Phase::Event);
    // Frames of earlier tests in the same process may have moved the counter, so the start is read
    // here and later values are compared with it.
    first = a.generation();
    EXPECT_NE(first, 0u);
    // Declared after `a`, so it is destroyed before it; guards have to leave in that order.
    auto b = bare_frame(scope::Phase::Render);
    EXPECT_EQ(b.generation(), first + 1);
    EXPECT_EQ(scope::current_generation(), first + 1);
    EXPECT_EQ(scope::current_phase(), scope::Phase::Render);
  }
  auto c = bare_frame(scope::Phase::Task);
  // Both frames are gone by now, yet the count goes on: if `a` had 5 and `b` had 6, this one has
  // 7.
  EXPECT_EQ(c.generation(), first + 2);  // never reused
}

TEST(ScopeDeathTest, LeavingOutOfOrderIsFatal) {
  // The guard sits in a unique_ptr because plain locals would unwind in the right order. The block
  // runs in a child process, so the broken stack does not reach the tests that follow.
  EXPECT_DEATH(
      {
        auto outer = std::make_unique<scope::CallScopeGuard>(bare_frame(scope::Phase::Event));
        auto inner = bare_frame(scope::Phase::Render);
        outer.reset();
      },
      "a call scope was left out of order");
}

TEST(Scope, LendingAndGenerations) {
  WindowApp w;
  w.in_window([](zoda::Window& window, zoda::App& app) {
    auto outer = scope::enter(window, app, scope::Phase::Event, std::nullopt);
    auto inner = scope::enter(window, app, scope::Phase::Layout, std::nullopt);
    EXPECT_EQ(scope::current_phase(), scope::Phase::Layout);
    // Only the innermost frame answers for its generation, or for the one it adopted.
    EXPECT_FALSE(scope::with_context(outer.generation(), [](zoda::Window&, zoda::App&) { return 1; }).has_value());
    EXPECT_TRUE(scope::with_context(inner.generation(), [](zoda::Window&, zoda::App&) { return 1; }).has_value());
    // The adopted number belongs to neither open frame, so only the adoption can make it match.
    // With `outer` at 8 and `inner` at 9, a request for 8 is refused, 9 is granted, and 7 is
    // granted once adopted.
    scope::adopt_generation(outer.generation() - 1);
    EXPECT_TRUE(scope::with_context(outer.generation() - 1, [](zoda::Window&, zoda::App&) { return 1; }).has_value());

    // While one closure holds the host context, every nested request is refused, also in a
    // frame entered inside it.
    auto nested = scope::with_current([&](zoda::Window& win, zoda::App& a) {
      EXPECT_TRUE(scope::host_context_borrowed());
      // This frame gets a real window and app, so the refusal below comes from the outstanding
      // borrow and not from a missing context.
      auto deeper = scope::push(&win, &a, scope::Phase::Task, std::nullopt, {}, {}, {});
      return scope::with_current_app([](zoda::App&) { return 1; }).has_value();
    });
    // The result is an optional bool. Comparing with false passes only if the outer closure ran
    // and the inner request was refused; an empty optional would fail.
    EXPECT_EQ(nested, false);
    EXPECT_FALSE(scope::host_context_borrowed());
    {
      auto borrow = scope::HostContextBorrow::acquire();
      ASSERT_TRUE(borrow.has_value());
      // The refused attempt must leave the first borrow in place; that one ends with the block,
      // after which acquiring works again.
      EXPECT_FALSE(scope::HostContextBorrow::acquire().has_value());
    }
    EXPECT_TRUE(scope::HostContextBorrow::acquire().has_value());
  });
}

TEST(Scope, EnterResolvesPolicyRuntimeAndGenerationByPass) {
  WindowApp w;
  auto rt = isolated_runtime();
  auto view_generation = zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>();
  auto frame_generation = zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>();
  // The two policies differ in application name, so each later check can tell which source was
  // chosen.
  auto view_policy = zoda::make_rc<rizi_vivuz::policy::Policy>(rizi_vivuz::policy::Policy().with_application("view"));
  auto frame_policy = zoda::make_rc<rizi_vivuz::policy::Policy>(rizi_vivuz::policy::Policy().with_application("frame"));
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto with_generation = app.new_entity<rizi_vivuz::view::ScriptView>([&](auto&) {
      // The view gets a weak handle, so `rt` in the test body is what keeps the runtime alive.
      return rizi_vivuz::view::ScriptView{view_policy, rt.downgrade(), view_generation};
    });
    auto without_generation = app.new_entity<rizi_vivuz::view::ScriptView>([&](auto&) {
      return rizi_vivuz::view::ScriptView{view_policy, rt.downgrade(), {}};
    });

    // No frame open: the view is kept but not read; the defaults apply.
    {
      auto g = scope::enter(window, app, scope::Phase::Event, with_generation);
      EXPECT_TRUE(ptr_eq(scope::policy(), rizi_vivuz::policy::default_policy()));
      EXPECT_FALSE(scope::current_application_generation());
      EXPECT_TRUE(scope::current_view().has_value());
    }
    // Stays open for the remaining blocks. With a frame below, entering with a view now reads that
    // view, and its policy goes before "frame".
    auto outer = scope::enter_with_runtime(rt, window, app, scope::Phase::Event, std::nullopt, frame_policy);
    {
      auto g = scope::enter(window, app, scope::Phase::Render, with_generation);
      EXPECT_EQ(scope::policy()->application(), "view");
      EXPECT_TRUE(ptr_eq(scope::current_application_generation(), view_generation));
    }
    {
      // No view generation: the frame's own application generation instead.
      auto frame_app = scope::enter_application(frame_generation);
      ASSERT_TRUE(frame_app.has_value());
      EXPECT_EQ(scope::current_phase(), scope::Phase::Event);  // inherited
      EXPECT_FALSE(scope::current_view().has_value());
      // Policy and generation are resolved separately: this view has a policy but no generation,
      // so one comes from the view and the other from the frame below.
      auto g = scope::enter(window, app, scope::Phase::Render, without_generation);
      EXPECT_TRUE(ptr_eq(scope::current_application_generation(), frame_generation));
      EXPECT_EQ(scope::policy()->application(), "view");
    }
    {
      // Without a view, the policy of the enclosing frame carries over.
      auto g = scope::enter(window, app, scope::Phase::Task, std::nullopt);
      EXPECT_EQ(scope::policy()->application(), "frame");
    }
  });
}

TEST(Scope, ReadingAViewTheFrameworkIsUpdatingIsFatal) {
  WindowApp w;
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto view = app.new_entity<rizi_vivuz::view::ScriptView>([](auto&) { return rizi_vivuz::view::ScriptView{}; });
    auto outer = scope::enter(window, app, scope::Phase::Event, std::nullopt);
    // Updating the view holds it while the closure runs, and entering with it needs to read it.
    // `outer` is required for this: with an empty stack the view would not be read.
    EXPECT_FATAL(view.update(app,
                             [&](rizi_vivuz::view::ScriptView&, zoda::Context<rizi_vivuz::view::ScriptView>&) {
                               auto inner = scope::enter(window, app, scope::Phase::Render, view);
                             }),
                 "cannot read rizi_vivuz::view::ScriptView while it is already being updated");
    EXPECT_FALSE(scope::host_context_borrowed());
    // Only `outer` remains, so the failed entry left no frame behind.
    EXPECT_EQ(scope::depth(), 1u);
  });
}

// A script view entity for the window query tests is not needed: the queries read the window.
TEST(WindowQueries, AnswerFromTheInnermostFrameAndRefuseOutside) {
  WindowApp w;
  auto rt = isolated_runtime();
  // Evaluated before a frame is open, so the script gets an error naming the call and the places
  // where it works.
  auto outside = eval_json(*rt, "__window_rem_size()");
  ASSERT_FALSE(outside.has_value());
  EXPECT_TRUE(outside.error().starts_with(
      "window.rem_size() needs a live host call; call it from render(), init(), an event handler or a task"));
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    // The frame is not told about `rt`; the natives find the window through the scope stack.
    auto frame = scope::enter(window, app, scope::Phase::Render, std::nullopt);
    // Joins names and order in one check, since object keys keep their insertion order.
    EXPECT_EQ(eval_json(*rt, "Object.keys(__window_bounds())"), R"(["x","y","width","height"])");
    EXPECT_EQ(eval_json(*rt, "[typeof __window_rem_size(), typeof __window_line_height(), typeof __window_is_fullscreen(), "
                             "typeof __window_is_maximized()]"),
              R"(["number","number","boolean","boolean"])");
  });
  // Vibrant appearances fold to the plain two.
  using zoda::platform::WindowAppearance;
  // The expected names carry quotes because eval_json returns JSON text.
  const std::pair<WindowAppearance, const char*> appearances[] = {{WindowAppearance::Light, "\"light\""},
                                                                  {WindowAppearance::VibrantLight, "\"light\""},
                                                                  {WindowAppearance::Dark, "\"dark\""},
                                                                  {WindowAppearance::VibrantDark, "\"dark\""}};
  for (const auto& [appearance, name] : appearances) {
    w.t.platform_window(w.handle).simulate_appearance(appearance);
    // Runs pending work first, so the window has taken in the new appearance before the script
    // asks.
    w.t.run_until_parked();
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto frame = scope::enter(window, app, scope::Phase::Layout, std::nullopt);
      EXPECT_EQ(eval_json(*rt, "__window_appearance()"), name);
    });
  }
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    auto frame = scope::enter(window, app, scope::Phase::Event, std::nullopt);
    // Refused while another closure holds the window.
    auto lent = scope::with_current([&](zoda::Window&, zoda::App&) { return eval_json(*rt, "__window_is_maximized()"); });
    // Two layers: the closure itself was granted and ran, while the script's query inside it
    // failed with the same wording as when no frame is open.
    ASSERT_TRUE(lent.has_value());
    EXPECT_TRUE(lent->error().starts_with("window.is_maximized() needs a live host call"));
  });
}

}  // namespace
