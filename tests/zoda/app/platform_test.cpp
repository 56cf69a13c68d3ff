// Application start-up, the platform events the App registers for, and the test platform.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app_test_support.h"
#include "zoda/assets/assets.h"
#include "zoda/platform/text_system.h"
#include "zoda/image/svg_renderer.h"
#include "zoda/text_system/text_system.h"

namespace zoda_app_test {
namespace {

using zoda::ClipboardItem;
using zoda::platform::ClipboardString;
using zoda::platform::ExternalPaths;
using zoda_test::TestDispatcher;
using zoda_test::TestKeyboardMapper;
using zoda_test::TestPlatform;

// Checks how the App and its platform deal with each other: start-up, the platform events that
// reach App observers, and what the test platform itself stores and replays. The Application tests
// either build one over a TestPlatform by hand, under a UiThreadScope, or use TestApp. An event
// that arrives while an update holds the App is kept back and runs from the main queue later, so
// those tests drain the queue or move the clock. The platform can outlive the App, and its
// callbacks then have nothing to act on.
TEST(Application, ConstructionOffTheMainThreadFailsBeforeAnythingExists) {
  zoda_test::UiThreadScope ui_thread;
  auto dispatcher = std::make_shared<TestDispatcher>();
  auto platform = std::make_shared<TestPlatform>(dispatcher);
  std::optional<std::string> failure;
  // Starts as true, so the false expected below proves that the other thread did report.
  bool marked = true;
  // The error is caught inside the thread, because an exception that leaves a thread function ends
  // the process.
  std::thread other([&] {
    try {
      (void)zoda::Application::with_platform(platform);
    } catch (const zoda::FatalError& e) {
      failure = e.message;
    }
    // Asked after the failed construction, which must not leave this thread marked as the UI
    // thread.
    marked = zoda::ui_thread::is_ui_thread();
  });
  // The join comes before the checks, since the thread writes failure and marked without a lock.
  other.join();
  EXPECT_EQ(failure, "must construct App on main thread");
  EXPECT_FALSE(marked);
  // False because no quit callback was registered. A platform whose App registered one and then
  // went away answers true instead.
  EXPECT_FALSE(platform->simulate_quit_request());
  platform->simulate_sleep();  // nothing was registered
}

TEST(Application, RunLaunchesOnceAndWithAssetsInstallsTheSource) {
  zoda_test::UiThreadScope ui_thread;
  auto dispatcher = std::make_shared<TestDispatcher>();
  auto platform = std::make_shared<TestPlatform>(dispatcher);
  // A source with a single file. A missing path is a successful result holding no value, which
  // keeps it apart from a failed load.
  class OneFile final : public zoda::AssetSource {
   public:
    zoda::Result<std::optional<std::vector<uint8_t>>> load(const std::string& path) const override {
      if (path != "icon.svg") return std::nullopt;
      std::string_view svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"1\"><rect width=\"2\" height=\"1\"/></svg>";
      return std::vector<uint8_t>(svg.begin(), svg.end());
    }
    zoda::Result<std::vector<std::string>> list(const std::string&) const override {
      return std::vector<std::string>{"icon.svg"};
    }
  };
  zoda::Application application = zoda::Application::with_platform(platform);
  zoda::Result<std::vector<std::string>> listed = application.cell()->borrow()->asset_source()->list("");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());  // the default source has nothing
  EXPECT_EQ(*application.cell()->borrow()->asset_source()->load("icon.svg"), std::nullopt);
  // The key asks for a 4 by 4 mask of an image that is 2 by 1. The aspect ratio is kept: the width
  // allows a scale of 2, which gives the 4 by 2 expected at the end.
  const zoda::platform::atlas::SvgKey icon{"icon.svg", {zoda::DevicePixels{4}, zoda::DevicePixels{4}}};
  // Two layers: the rendering itself succeeds, and its value is empty because the default source
  // has no such icon.
  EXPECT_EQ(*application.cell()->borrow()->svg_renderer().render_alpha_mask(icon, std::nullopt), std::nullopt);
  int launches = 0;
  // with_assets and run are called on an rvalue, so application is not to be used after this line.
  std::move(application).with_assets(std::make_shared<OneFile>()).run([&](App& app) {
    ++launches;
    EXPECT_TRUE(app.asset_source()->load("icon.svg")->has_value());
    // The SVG renderer was made again with the installed source.
    auto mask = app.svg_renderer().render_alpha_mask(icon, std::nullopt);
    ASSERT_TRUE(mask && *mask);
    EXPECT_EQ((*mask)->size, (zoda::Size<zoda::DevicePixels>{{4}, {2}}));
  });
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(platform->launches(), 1u);
}

TEST(Application, TheTextSystemRunsOverThePlatforms) {
  TestApp test;
  std::shared_ptr<zoda::TextSystem> text_system = test.read([](const App& app) { return app.text_system(); });
  ASSERT_NE(text_system, nullptr);
  // The same object and not an equal one: the App's text system works on top of the platform's.
  EXPECT_EQ(text_system->platform(), test.platform().text_system());
  EXPECT_EQ(text_system->all_font_names(), test.platform().text_system()->all_font_names());
}

TEST(PlatformEvents, ALayoutChangeReplacesLayoutThenMapperThenRunsObservers) {
  TestApp t;
  std::string seen;
  Subscription s = t.update([&](App& app) {
    return app.on_keyboard_layout_change([&](App& inner) {
      // The static_cast relies on the test platform handing out a TestKeyboardMapper, and nothing
      // checks it at run time.
      auto* mapper = static_cast<TestKeyboardMapper*>(inner.keyboard_mapper().get());
      // All three values are taken in one call. The last part comes from the mapper, so running
      // the observers before the mapper was replaced would show the old id there.
      seen = inner.keyboard_layout().id() + "/" + inner.keyboard_layout().name() + "/" + mapper->layout_id();
      return true;
    });
  });
  t.platform().simulate_keyboard_layout_change("de", "German");
  EXPECT_EQ(seen, "de/German/de");
}

TEST(PlatformEvents, ThermalSleepAndWakeReachTheirObservers) {
  TestApp t;
  Log log;
  std::vector<Subscription> subscriptions = t.update([&](App& app) {
    std::vector<Subscription> s;
    s.push_back(app.on_thermal_state_change([&](App& inner) {
      // Logged as the enumerator's number: Serious is 2, hence "thermal 2" below.
      log.push_back("thermal " + std::to_string(int(inner.platform().thermal_state())));
      return true;
    }));
    s.push_back(app.on_system_sleep([&](App&) {
      log.push_back("sleep");
      return false;  // once
    }));
    s.push_back(app.on_system_wake([&](App&) {
      log.push_back("wake");
      return true;
    }));
    return s;
  });
  t.platform().simulate_thermal_state(zoda::ThermalState::Serious);
  // Sent twice on purpose: the observer answered false to the first and is gone by the second, so
  // the log has one "sleep".
  t.platform().simulate_sleep();
  t.platform().simulate_sleep();
  t.platform().simulate_wake();
  EXPECT_EQ(log, (Log{"thermal 2", "sleep", "wake"}));
}

// Counts the sleep events that reach the App's observers.
Subscription count_sleeps(TestApp& t, int& runs) {
  return t.update([&](App& app) {
    // runs is captured by reference, so the caller's counter must outlive the returned
    // Subscription.
    return app.on_system_sleep([&runs](App&) {
      ++runs;
      return true;
    });
  });
}

TEST(PlatformEvents, ASleepDuringAnUpdateRunsItsObserversAfterTheUpdate) {
  TestApp t;
  int runs = 0;
  Subscription s = count_sleeps(t, runs);
  t.update([&](App&) {
    t.platform().simulate_sleep();  // delivered inside a nested wait, say
    EXPECT_EQ(runs, 0);
  });
  // Still 0 after the update has returned, so the delayed event is not part of the flush. It waits
  // in the main queue until that is drained.
  EXPECT_EQ(runs, 0);
  t.run_until_parked();
  EXPECT_EQ(runs, 1);
}

// Takes the task by value, so that the coroutine owns it while suspended; a reference could dangle
// there.
zoda::Async<void> wait_for(zoda::Task<void> task) { co_await task; }

TEST(PlatformEvents, ASleepDuringANestedWaitOfAnUpdateWaitsForTheUpdateToEnd) {
  TestApp t;
  int runs = 0;
  Subscription s = count_sleeps(t, runs);
  t.update([&](App& app) {
    t.platform().simulate_sleep();
    // A timed wait that runs main-queue work while the App is held, as a clipboard read does.
    auto waited = app.foreground_executor().block_with_timeout(
        zoda::Duration::milliseconds(10), wait_for(app.background_executor().timer(zoda::Duration::seconds(1))));
    // The timer needs 1 s and the wait gives up after 10 ms, so it reports no completion. The wait
    // also runs the queued sleep, which finds the App still held and has to put itself off again.
    EXPECT_FALSE(waited);
    EXPECT_EQ(runs, 0);
  });
  t.run_until_parked();
  EXPECT_EQ(runs, 0);  // still waiting out its step
  // The retry sits behind a timer, which draining the queue does not move. One millisecond of test
  // clock is enough to let it run.
  t.advance_clock(zoda::Duration::milliseconds(1));
  EXPECT_EQ(runs, 1);
}

TEST(PlatformEvents, CallbacksAfterTheAppIsGoneDoNothing) {
  auto t = std::make_unique<TestApp>();
  TestPlatform& platform = t->platform();
  // A weak handle, to show that the callbacks stored in the platform do not keep the App alive: a
  // strong one among them would leave it unexpired after drop_app.
  zoda::WeakRc<zoda::AppCell> weak = t->cell().downgrade();
  t->drop_app();
  EXPECT_TRUE(weak.expired());
  platform.simulate_keyboard_layout_change("fr", "French");
  platform.simulate_thermal_state(zoda::ThermalState::Critical);
  platform.simulate_sleep();
  platform.simulate_wake();
  // The platform ends its loop only when the quit callback agrees; with no App left, it does.
  EXPECT_TRUE(platform.simulate_quit_request());
}

TEST(TestPlatform, KeepsTheClipboardUrlsPromptsAndDisplays) {
  TestApp t;
  TestPlatform& platform = t.platform();
  EXPECT_EQ(platform.read_from_clipboard(), std::nullopt);
  platform.write_to_clipboard(ClipboardItem::new_string("copied"));
  EXPECT_EQ(platform.read_from_clipboard()->text(), "copied");
  platform.open_url("https://example.org");
  EXPECT_EQ(platform.opened_urls(), (std::vector<std::string>{"https://example.org"}));

  // One scripted answer for two prompts. The first takes it, and the second finds none left and
  // comes back as cancelled.
  platform.push_path_prompt_answer(std::optional<std::vector<std::string>>(std::vector<std::string>{"/tmp/a"}));
  std::optional<zoda::platform::PathPromptResult> first;
  std::optional<zoda::platform::PathPromptResult> second;
  // Temporaries stay out of co_await expressions (g++ 12 may destroy them twice).
  auto scripted = platform.prompt_for_paths({});
  auto unscripted = platform.prompt_for_paths({true, true, true, "Open"});
  zoda::Task<void> asked = t.platform().foreground_executor().spawn([&]() -> zoda::Async<void> {
    auto answer = co_await scripted;
    first = std::move(*answer);
    auto again = co_await unscripted;
    second = std::move(*again);
  });
  t.run_until_parked();
  ASSERT_TRUE(first && second);
  // The first star takes the stored answer and the second unwraps its success. What remains is an
  // optional that is empty when the user cancels.
  EXPECT_EQ(**first, (std::vector<std::string>{"/tmp/a"}));
  EXPECT_EQ(**second, std::nullopt);  // unscripted: cancelled
  EXPECT_EQ(platform.path_prompts().size(), 2u);

  auto big = std::make_shared<zoda_test::TestDisplay>(
      zoda::DisplayId{2}, zoda::Bounds<zoda::Pixels>{{zoda::px(100), zoda::px(0)}, {zoda::px(2560), zoda::px(1440)}},
      zoda::Bounds<zoda::Pixels>{{}, {zoda::px(2560), zoda::px(1400)}}, 2.0f);
  // Has to come before the window is opened, which takes its scale factor and its place from the
  // new primary display.
  platform.set_displays({big});
  EXPECT_EQ(platform.primary_display()->id(), zoda::DisplayId{2});
  WindowHandle<Root> window = open_root_window(t);
  EXPECT_EQ(t.platform_window(window).scale_factor(), 2.0f);
  // Placed at the display's default bounds, cascaded inside its visible area.
  zoda::Bounds<zoda::Pixels> placed = big->default_bounds();
  // The cascade moves the window by 25 pixels on both axes from the default position.
  placed.origin.x += zoda::px(25);
  placed.origin.y += zoda::px(25);
  EXPECT_EQ(t.platform_window(window).params().bounds, placed);
}

TEST(TestPlatform, WindowTriggersCallTheStoredCallbacks) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  zoda_test::TestPlatformWindow& native = t.platform_window(window);
  Log log;
  native.on_resize([&](zoda::Size<zoda::Pixels> size, float scale) {
    log.push_back("resize " + std::to_string(int(size.width.value)) + "@" + std::to_string(int(scale)));
  });
  native.on_active_status_change([&](bool active) { log.push_back(active ? "active" : "inactive"); });
  // Refuses until the log has more than two entries. The first close request comes after two, so
  // it fails and logs nothing; the second comes after five and is granted, which adds "closed".
  native.on_should_close([&] { return log.size() > 2; });
  native.on_close([&] { log.push_back("closed"); });
  native.on_select_next_tab([&] {
    log.push_back("next tab");
    // The callback replaces the stored function that is being called, so the caller must keep the
    // running one alive until it returns. The next trigger finds the replacement and logs
    // "replaced".
    native.on_select_next_tab([&] { log.push_back("replaced"); });  // replacing itself while running
  });
  native.simulate_resize({zoda::px(800), zoda::px(600)}, 2.0f);
  native.simulate_activation(false);
  EXPECT_FALSE(native.simulate_close());
  native.simulate_activation(true);
  native.simulate_select_next_tab();
  native.simulate_select_next_tab();
  EXPECT_TRUE(native.simulate_close());
  EXPECT_EQ(log, (Log{"resize 800@2", "inactive", "active", "next tab", "replaced", "closed"}));
  EXPECT_EQ(native.bounds().size, (zoda::Size<zoda::Pixels>{zoda::px(800), zoda::px(600)}));
}

TEST(PlatformValues, ClipboardText) {
  struct Case {
    const char* name;
    ClipboardItem item;
    std::optional<std::string> text;
  };
  // An empty text counts as none, so one empty string gives no value. Strings are joined with
  // nothing in between, and paths are left out while there is text. Without text the paths are
  // joined the same way, /a and /b to "/a/b".
  const Case cases[] = {
      {"no entries", {}, std::nullopt},
      {"one empty string", {{ClipboardString{"", std::nullopt}}}, std::nullopt},
      {"strings joined", {{ClipboardString{"a", std::nullopt}, ExternalPaths{{"/x"}}, ClipboardString{"b", "{}"}}}, "ab"},
      {"paths when no text", {{ExternalPaths{{"/a", "/b"}}}}, "/a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.item.text(), c.text);
  }
}

TEST(PlatformValues, DefaultDisplayBounds) {
  // The display sits at 300, 40, and neither result contains that offset: the default bounds are
  // counted from the display's own corner.
  auto bounds = [](float w, float h) {
    zoda::Bounds<zoda::Pixels> b{{zoda::px(300), zoda::px(40)}, {zoda::px(w), zoda::px(h)}};
    return zoda_test::TestDisplay(zoda::DisplayId{1}, b, b, 1.0f).default_bounds();
  };
  // Both sides are below 1536 by 1095, so the window fills the display.
  EXPECT_EQ(bounds(1280, 800), (zoda::Bounds<zoda::Pixels>{{}, {zoda::px(1280), zoda::px(800)}}));
  // Here the size is held at 1536 by 1095 and centred: (2560 - 1536) / 2 is 512 and (1440 - 1095)
  // / 2 is 172.5.
  EXPECT_EQ(bounds(2560, 1440),
            (zoda::Bounds<zoda::Pixels>{{zoda::px(512), zoda::px(172.5)}, {zoda::px(1536), zoda::px(1095)}}));
}

}  // namespace
}  // namespace zoda_app_test
