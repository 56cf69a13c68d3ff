// The platform services reached through the App, the drag hand-off between the App and the
// platform, and the default HTTP client.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "zoda/app/async_app.h"
#include "zoda/platform/http_client.h"
#include "zoda/async/oneshot.h"
#include "zoda/platform/platform.h"

namespace zoda_app_test {
namespace {

using zoda::AnyDrag;
using zoda::Async;
using zoda::AsyncApp;
using zoda::ClipboardItem;
using zoda::DisplayId;
using zoda::Task;
using zoda::http_client::HttpResult;
using zoda_test::TestDisplay;

// Drives the App through a TestApp and compares what comes back, or what the test platform
// recorded, with what went in. Prompt and HTTP replies reach the test through spawned tasks, so
// run_until_parked has to come before their results are checked. The drag test walks a single App
// through a table of hand-offs and, after each step, compares the App's active drag and the window
// of the platform's drag with the row. Each test builds its own TestApp, so no state crosses from
// one to the next.
TEST(Services, ForwardsPassArgumentsAndResultsThroughUnchanged) {
  TestApp t;
  // Outside input is handed on as it stands: nothing here parses or rewrites it.
  std::vector<std::string> urls = {"https://example.org/a b?c=%20", "file:///tmp/x;rm -rf", ""};
  t.with_app([&](App& app) {
    for (const std::string& url : urls) app.open_url(url);
    app.activate(true);
    app.hide();
    app.write_to_clipboard(ClipboardItem::new_string("copied"));
    EXPECT_EQ(app.read_from_clipboard(), ClipboardItem::new_string("copied"));
    EXPECT_EQ(app.displays().size(), 1u);
    EXPECT_EQ(app.primary_display()->id(), DisplayId{1});
  });
  // Compares content and order together: the space, the "%20", the semicolon and the empty string
  // must all arrive as they were written above.
  EXPECT_EQ(t.platform().opened_urls(), urls);
  EXPECT_EQ(t.platform().activations(), 1u);
  EXPECT_TRUE(t.platform().hidden());

  std::vector<std::string> answer = {"/tmp/../etc", "relative/path", "name with\nnewline"};
  // The answer is queued before the prompt is opened, so the platform already has a reply when
  // prompt_for_paths asks for one.
  t.platform().push_path_prompt_answer(std::optional(answer));
  zoda::oneshot::Receiver<zoda::platform::PathPromptResult> rx =
      t.with_app([](App& app) { return app.prompt_for_paths({.files = true, .directories = true, .multiple = true}); });
  Task<void> read = t.with_app([&](App& app) {
    // The receiver is moved into the closure, and awaiting it needs a non-const object, hence
    // mutable. The answer is captured by reference, which holds because the task finishes in
    // run_until_parked below, while the vector is still in scope.
    return app.spawn([rx = std::move(rx), &answer](AsyncApp) mutable -> Async<void> {
      auto got = co_await rx;
      // Two layers are tested before the comparison, so a closed channel or a failed prompt fails
      // the expectation instead of being dereferenced.
      EXPECT_TRUE(got && *got && **got == answer);
    });
  });
  t.run_until_parked();
  EXPECT_TRUE(read.is_finished());
  // An ASSERT rather than an EXPECT, because the next line indexes the first element.
  ASSERT_EQ(t.platform().path_prompts().size(), 1u);
  EXPECT_TRUE(t.platform().path_prompts()[0].multiple);
}

TEST(Services, FindDisplayKeepsOnlyTheMatch) {
  TestApp t;
  zoda::Bounds<zoda::Pixels> screen{{}, {zoda::px(800), zoda::px(600)}};
  auto first = std::make_shared<TestDisplay>(DisplayId{4}, screen, screen, 1.0f);
  auto second = std::make_shared<TestDisplay>(DisplayId{9}, screen, screen, 2.0f);
  t.platform().set_displays({first, second});
  std::shared_ptr<zoda::PlatformDisplay> found = t.with_app([](App& app) { return app.find_display(DisplayId{9}); });
  EXPECT_EQ(found, second);
  EXPECT_EQ(first.use_count(), 2);  // ours and the platform's: the list was released
  // One more than for the first display: the local variable, the platform's list and `found` each
  // own it.
  EXPECT_EQ(second.use_count(), 3);
  // An id that matches no display gives a null pointer, not the first or primary display.
  EXPECT_EQ(t.with_app([](App& app) { return app.find_display(DisplayId{5}); }), nullptr);
}

TEST(Services, ReduceMotionRefreshesOnlyOnChange) {
  TestApp t;
  WindowHandle<Root> window = open_root_window(t);
  auto refreshing = [&] {
    return t.with_app([&](App& app) {
      return *app.update_window(window, [](AnyView, Window& w, App&) { return w.is_refreshing(); });
    });
  };
  // Draws one frame, which also resets the refreshing flag. Each check below therefore starts from
  // a drawn window and sees only what the setter after the draw did.
  auto draw = [&] {
    (void)t.with_app([&](App& app) {
      return app.update_window(window, [](AnyView, Window& w, App& inner) { w.draw(inner).clear(inner); });
    });
  };
  draw();
  // False is already the current value, so this call is no change and must not ask for a frame.
  t.update([](App& app) { app.set_reduce_motion(false); });
  EXPECT_FALSE(refreshing());
  t.update([](App& app) { app.set_reduce_motion(true); });
  EXPECT_TRUE(refreshing());
  EXPECT_TRUE(t.read([](const App& app) { return app.reduce_motion(); }));
  // Without this draw the flag raised by the change to true would still be set, and the repeated
  // true below could not be told apart from a real change.
  draw();
  t.update([](App& app) { app.set_reduce_motion(true); });
  EXPECT_FALSE(refreshing());
}

TEST(Services, TheDefaultHttpClientFailsOnTheFirstPoll) {
  TestApp t;
  std::shared_ptr<zoda::HttpClient> client = t.read([](const App& app) { return app.http_client(); });
  EXPECT_EQ(client->user_agent(), std::nullopt);
  std::vector<HttpResult> results;
  // The handle stays alive to the end of the test, since dropping a Task cancels it.
  Task<void> task = t.with_app([&](App& app) {
    return app.spawn([client, &results](AsyncApp) -> Async<void> {
      // Futures made first: no temporaries inside a co_await expression (g++ 12).
      Async<HttpResult> send = client->send({"GET", "https://example.org", {}, {}});
      Async<HttpResult> get = client->get("https://example.org");
      Async<HttpResult> post = client->post_json("https://example.org", "{}");
      HttpResult sent = co_await std::move(send);
      results.push_back(std::move(sent));
      HttpResult got = co_await std::move(get);
      results.push_back(std::move(got));
      HttpResult posted = co_await std::move(post);
      results.push_back(std::move(posted));
    });
  });
  // The clock is never advanced here, so a request that waited on a timer would leave `results`
  // short of three entries.
  t.run_until_parked();
  ASSERT_EQ(results.size(), 3u);
  for (const HttpResult& r : results) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No HttpClient available");
  }
}

// ---- drag hand-off

AnyDrag drag(TestApp& t, int tag) {
  // The tag goes into both the view's count and the drag's value; `active` reads the value back,
  // which lets the table tell one drag from another.
  Entity<Counter> view = make<Counter>(t, Counter{.count = tag});
  return AnyDrag{AnyView(view), zoda::make_rc<zoda::Box>(zoda::Box::make<int>(tag)), {}};
}

std::optional<int> active(TestApp& t) {
  // An App without an active drag gives nullopt, the `{}` in the table's active_after column.
  return t.read([](const App& app) -> std::optional<int> {
    if (!app.active_drag()) return std::nullopt;
    return app.active_drag()->value->downcast<int>();
  });
}

// One App runs through all rows, so each row starts from the state the row before it left, and
// adding or moving a row changes what the later ones meet. A platform drag is either held by the
// platform or restored into its window. In both states platform_drag_window names that window, and
// only a successful end clears it.
TEST(DragHandOff, StateTable) {
  TestApp t;
  // Plain ids are enough: no window is opened, and the hand-off functions only get the id to
  // compare or record.
  WindowId w{1, 1};
  WindowId other{2, 1};
  enum Op { HandActive, Restore, HandRestored, End };
  struct Step {
    // Empty means that the row works with whatever drag the earlier rows left active.
    std::optional<int> start;  // a new drag in the window before the operation
    Op op;
    WindowId window;
    bool result;
    std::optional<int> active_after;
    std::optional<WindowId> platform_after;
  };
  const std::vector<Step> steps = {
      // Out to the platform, back, out again, back, and ended in the restored state.
      {1, HandActive, w, true, {}, w},
      {{}, Restore, other, false, {}, w},
      {{}, Restore, w, true, 1, w},
      {{}, Restore, w, false, 1, w},  // already restored: the active drag stays
      {{}, HandRestored, w, true, {}, w},
      {{}, Restore, w, true, 1, w},
      {{}, End, other, false, 1, w},
      {{}, End, w, true, {}, {}},
      // After an end nothing acts until a drag is handed over again.
      {{}, Restore, w, false, {}, {}},
      {{}, HandRestored, w, false, {}, {}},
      {{}, End, w, false, {}, {}},
      {{}, HandActive, w, false, {}, {}},
      // A hand-off without an active drag keeps the platform's drag.
      {2, HandActive, w, true, {}, w},
      {{}, HandActive, other, false, {}, w},
      // Handing back while the platform holds its drag (not restored) changes nothing.
      {3, HandRestored, w, false, 3, w},
      {{}, Restore, w, true, 2, w},  // the platform's drag replaces the one in the window
      {{}, End, w, true, {}, {}},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    // Setting a drag replaces only the window's side. In the row starting with 3, the platform
    // still holds drag 2, which is why the following restore brings back 2 and drag 3 is gone.
    if (s.start) {
      AnyDrag d = drag(t, *s.start);
      t.with_app([&](App& app) { app.set_active_drag(std::move(d)); });
    }
    bool r = t.with_app([&](App& app) {
      switch (s.op) {
        case HandActive: return app.hand_active_drag_to_platform(s.window);
        case Restore: return app.restore_platform_drag(s.window);
        case HandRestored: return app.hand_restored_drag_to_platform(s.window);
        case End: return app.end_platform_drag(s.window);
      }
      // Reached by no enumerator; it gives the lambda a return value on the path after the switch.
      return false;
    });
    // The step number is the zero-based row: step 2 is the first successful restore, where drag 1
    // becomes active again while the platform window stays `w`.
    EXPECT_EQ(r, s.result) << "step " << i;
    EXPECT_EQ(active(t), s.active_after) << "step " << i;
    EXPECT_EQ(t.read([](const App& app) { return app.platform_drag_window(); }), s.platform_after) << "step " << i;
  }
}

}  // namespace
}  // namespace zoda_app_test
