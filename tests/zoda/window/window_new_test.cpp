// Opening a window: placement with the 25 px cascade, what is asked of the platform window, and
// the failures that leave nothing behind.
#include <gtest/gtest.h>

#include "window_test_support.h"
#include "zoda/accessibility/tree.h"
#include "zoda/base/box.h"
#include "zoda/platform/platform.h"

namespace zoda_window_test {
namespace {

using zoda::Bounds;
using zoda::Pixels;
using zoda::px;
using zoda::WindowBounds;
using zoda::platform::DisplayId;
using zoda_test::platform::TestDisplay;


TEST(Cascade, ShiftsOnlyWhenBothAxesFit) {
  const Bounds<Pixels> visible = rect(0, 30, 1000, 800);  // far corner (1000, 830)
  struct Case {
    const char* what;
    WindowBounds base;
    WindowBounds expected;
  };
  const Case cases[] = {
      {"fits", WindowBounds::windowed(rect(100, 100, 500, 400)), WindowBounds::windowed(rect(125, 125, 500, 400))},
      {"right edge over", WindowBounds::windowed(rect(480, 100, 500, 400)), WindowBounds::windowed(rect(0, 100, 500, 400))},
      {"bottom edge over", WindowBounds::windowed(rect(100, 420, 500, 400)), WindowBounds::windowed(rect(100, 30, 500, 400))},
      {"both over", WindowBounds::windowed(rect(480, 420, 500, 400)), WindowBounds::windowed(rect(0, 30, 500, 400))},
      {"exactly at the edge fits", WindowBounds::windowed(rect(475, 405, 500, 400)),
       WindowBounds::windowed(rect(500, 430, 500, 400))},
      {"variant kept", WindowBounds::maximized(rect(100, 100, 500, 400)), WindowBounds::maximized(rect(125, 125, 500, 400))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(zoda::window::cascade_window_bounds(c.base, visible), c.expected);
  }
}

zoda_test::platform::TestPlatformWindow& native(TestApp& t, const zoda::AnyWindowHandle& handle) {
  return t.platform_window(handle);
}

TEST(WindowNew, WithoutBoundsTheDisplayDefaultIsCascaded) {
  TestApp t;
  auto window = open_root_window(t);
  // The 1920 × 1080 test display: default 1536 × 1095 clamped to 1080 high, centred, then + 25
  // only if it fits; its bottom overflows, so y snaps to 0 and x keeps its coordinate.
  EXPECT_EQ(native(t, window).params().bounds, rect(192, 0, 1536, 1080));

  t.platform().set_displays({std::make_shared<TestDisplay>(DisplayId{1}, rect(0, 0, 2560, 1440), rect(0, 0, 2560, 1440), 1.0f)});
  auto second = open_root_window(t);
  EXPECT_EQ(native(t, second).params().bounds, rect(537, 197.5f, 1536, 1095));
}

TEST(WindowNew, NoDisplayOrAnUnknownDisplayOpensAtTheOrigin) {
  TestApp t;
  zoda::WindowOptions unknown;
  unknown.display_id = DisplayId{99};
  auto window = open_root_window(t, unknown);
  EXPECT_EQ(native(t, window).params().bounds, rect(0, 0, 1536, 1095));
  t.platform().set_displays({});
  auto none = open_root_window(t);
  EXPECT_EQ(native(t, none).params().bounds, rect(0, 0, 1536, 1095));
}

TEST(WindowNew, AMaximizedActiveWindowGivesItsBoundsAndIsZoomed) {
  TestApp t;
  zoda::WindowOptions options;
  options.window_bounds = WindowBounds::maximized(rect(100, 100, 800, 600));
  auto first = open_root_window(t, options);
  EXPECT_EQ(native(t, first).zooms(), 1u);
  t.platform().set_active_window(first.any());
  auto second = open_root_window(t);
  EXPECT_EQ(native(t, second).params().bounds, rect(125, 125, 800, 600));
  EXPECT_EQ(native(t, second).zooms(), 1u);
  EXPECT_EQ(native(t, second).window_bounds().kind, WindowBounds::Kind::Maximized);

  // An active window the application does not know counts as none.
  t.platform().set_active_window(zoda::AnyWindowHandle(zoda::WindowId{77, 1}, nullptr));
  auto third = open_root_window(t);
  EXPECT_EQ(native(t, third).zooms(), 0u);
}

TEST(WindowNew, FullscreenTogglesOnceAndAppIdIsGivenAfterOpening) {
  TestApp t;
  zoda::WindowOptions options;
  options.window_bounds = WindowBounds::fullscreen(rect(0, 0, 640, 480));
  options.app_id = "mirvo";
  auto window = open_root_window(t, options);
  EXPECT_EQ(native(t, window).fullscreen_toggles(), 1u);
  EXPECT_EQ(native(t, window).zooms(), 0u);
  EXPECT_EQ(native(t, window).params().app_id, "mirvo");
  EXPECT_EQ(native(t, window).app_id(), "mirvo");
  EXPECT_EQ(native(t, window).maps(), 1u);
  // The first frame was asked for by `new`; the frame cycle draws it.
  EXPECT_EQ(native(t, window).frame_wakes(), 1u);
}

TEST(WindowNew, StartsWithTheModifiersAndCapsLockHeldWhenItOpens) {
  TestApp t;
  zoda::Modifiers held;
  held.control = true;
  held.shift = true;
  t.platform().set_keyboard_state(held, true);
  auto window = open_root_window(t);
  t.update([&](App& app) {
    ASSERT_TRUE(app.update_window(window, [&](zoda::AnyView, zoda::Window& w, App&) {
      EXPECT_EQ(w.modifiers(), held);
      EXPECT_TRUE(w.capslock());
    }));
  });
}

TEST(WindowNew, AMapFailureReturnsItsErrorAndReleasesThePlatformWindow) {
  TestApp t;
  size_t before = t.platform().open_platform_windows();
  t.platform().fail_next_map(zoda::Error(zoda::Errc::platform, "cannot map"));
  zoda::Result<zoda::WindowHandle<Root>> opened = t.update([](App& app) {
    return app.open_window<Root>({}, [](Window&, App& app) {
      return app.new_entity<Root>([](zoda::Context<Root>&) { return Root{}; });
    });
  });
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code(), zoda::Errc::platform);
  EXPECT_EQ(t.platform().open_platform_windows(), before);
  EXPECT_TRUE(t.read([](const App& app) { return app.windows().empty(); }));
}

TEST(WindowNew, NothingOpensWhileTheAppQuits) {
  TestApp t;
  std::optional<zoda::Error> refused;
  size_t platform_windows = 0;
  zoda::Subscription s = t.with_app([&](App& app) {
    return app.on_app_quit([&](App& inner) -> zoda::Async<void> {
      zoda::Result<zoda::WindowHandle<Root>> opened = inner.open_window<Root>({}, [](Window&, App& app) {
        return app.new_entity<Root>([](zoda::Context<Root>&) { return Root{}; });
      });
      if (!opened) refused = opened.error();
      platform_windows = t.platform().open_platform_windows();
      co_return;
    });
  });
  EXPECT_TRUE(t.platform().simulate_quit_request());
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->message(), "app is quitting");
  EXPECT_EQ(platform_windows, 0u);
}

}  // namespace
}  // namespace zoda_window_test

namespace zoda_window_test {
namespace {

bool window_refreshing(TestApp& t, const zoda::AnyWindowHandle& handle) {
  return t.update([&](App& app) {
    return *app.update_window(handle, [](zoda::AnyView, Window& w, App&) { return w.is_refreshing(); });
  });
}

TEST(WindowAccessibility, HandlersSetTheFlagAndRefreshTheWindowOnTheUiThread) {
  TestApp t;
  zoda::WindowOptions options;
  options.title = "Mirvo";
  auto window = open_root_window(t, options);
  auto& platform_window = t.platform_window(window);
  ASSERT_TRUE(platform_window.has_a11y_handlers());
  t.run_until_parked();
  EXPECT_FALSE(window_refreshing(t, window));

  zoda::Box tree = platform_window.simulate_a11y_activation();
  ASSERT_TRUE(tree.is<zoda::accessibility::TreeUpdate>());
  const auto& update = tree.downcast<zoda::accessibility::TreeUpdate>();
  ASSERT_EQ(update.nodes.size(), 1u);
  EXPECT_EQ(update.nodes[0].first, zoda::accessibility::ROOT_NODE_ID);
  EXPECT_EQ(update.nodes[0].second.role, zoda::accessibility::Role::Window);
  EXPECT_EQ(update.nodes[0].second.label, "Mirvo");
  EXPECT_EQ(update.focus, zoda::accessibility::ROOT_NODE_ID);
  EXPECT_TRUE(t.update([&](App& app) {
    return *app.update_window(window, [](zoda::AnyView, Window& w, App&) { return w.is_a11y_active(); });
  }));
  t.run_until_parked();
  EXPECT_TRUE(window_refreshing(t, window));

  platform_window.simulate_a11y_action(zoda::Box::make<zoda::accessibility::ActionRequest>());
  platform_window.simulate_a11y_deactivation();
  t.run_until_parked();
  EXPECT_FALSE(t.update([&](App& app) {
    return *app.update_window(window, [](zoda::AnyView, Window& w, App&) { return w.is_a11y_active(); });
  }));
  // The bridge goes away: the tasks end with their channels.
  platform_window.drop_a11y_handlers();
  t.run_until_parked();
}

TEST(WindowAccessibility, AWindowWithoutTitleHasAnUnlabelledRoot) {
  TestApp t;
  auto window = open_root_window(t);
  zoda::Box tree = t.platform_window(window).simulate_a11y_activation();
  EXPECT_FALSE(tree.downcast<zoda::accessibility::TreeUpdate>().nodes[0].second.label.has_value());
}

TEST(WindowAccessibility, SwitchedOffNoHandlersAreGiven) {
  TestApp t;
  t.update([](App& app) { app.set_accessibility_disabled(true); });
  auto window = open_root_window(t);
  EXPECT_FALSE(t.platform_window(window).has_a11y_handlers());
  EXPECT_TRUE(t.update([&](App& app) {
    return *app.update_window(window, [](zoda::AnyView, Window& w, App&) { return w.is_a11y_disabled() && !w.is_a11y_building(); });
  }));
}

}  // namespace
}  // namespace zoda_window_test
