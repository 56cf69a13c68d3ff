// Hot reload over real files on the virtual clock: what a scan counts, when a change settles into
// one reload, failed reloads under their toast, refusals, and watching that ends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/init.h"
#include "kit/shell/app/loading.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "kit/shell/watch/scan.h"
#include "kit/shell/watch/watcher.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/app.h"
#include "zoda/platform/input.h"
#include "zoda/window/window.h"
#include "zoda_test/platform.h"

namespace watch_test {

namespace qjs = rizi_vivuz::engine::quickjs;
namespace watch = rizi_vivuz::watch;
using rizi_vivuz::root::ShellRoot;
using zoda::Duration;

// Reports a failed scan as a test failure and returns 0, so the caller can go on comparing counts.
uint64_t files_in(const std::string& folder) {
  auto s = watch::scan(folder);
  EXPECT_TRUE(s) << (s ? "" : s.error().message());
  return s ? s->files : 0;
}

TEST(SourceScan, WhatCounts) {
  shell_test::TempTree tree;
  tree.file("main.js", "1234");
  tree.file("lib.mjs", "12");
  // The extension must match exactly, case included: `d.JS` is out, `js` has no extension at all,
  // and a leading dot hides an otherwise valid name.
  for (const char* ignored : {"a.ts", "b.json", "c.css", "js", ".hidden.js", "d.JS"}) tree.file(ignored);
  for (const char* skipped : {"node_modules", "target", ".git"}) {
    tree.folder(skipped);
    // A file that would count anywhere else, so only the folder's name can keep it out.
    tree.file(std::string(skipped) + "/x.js");
  }
  // The link targets live in a second tree, so far.js can enter the count only if a link is
  // followed.
  shell_test::TempTree outside;
  outside.file("far.js");
  tree.link("linked.js", outside.at("far.js"));
  tree.link("linked", outside.path());
  auto s = watch::scan(tree.path());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->files, 2u);
  // Four bytes of main.js and two of lib.mjs; the ignored files add nothing.
  EXPECT_EQ(s->bytes, 6u);
  ASSERT_TRUE(s->newest);
  // Eight folders deep is read; nine is not.
  std::string deep;
  // Builds one chain, d1, d1/d2 and so on, with a source at depth eight and another at nine. Only
  // the first raises the count, from 2 to 3.
  for (int i = 1; i <= 9; ++i) {
    deep += (i > 1 ? "/" : "") + std::string("d") + std::to_string(i);
    tree.folder(deep);
    if (i == 8) tree.file(deep + "/eight.js");
    if (i == 9) tree.file(deep + "/nine.js");
  }
  EXPECT_EQ(files_in(tree.path()), 3u);
  ::unlink(tree.at("lib.mjs").c_str());  // a deletion changes the count
  EXPECT_EQ(files_in(tree.path()), 2u);
  // A missing folder holds nothing.
  EXPECT_EQ(files_in(tree.at("missing")), 0u);
}

TEST(SourceScan, FileLimit) {
  shell_test::TempTree tree;
  // Fills the folder exactly to the limit, which is still accepted; one file more turns the scan
  // into an error rather than a shortened count. Empty files are enough, as the limit is on their
  // number.
  for (uint64_t i = 0; i < watch::source_file_limit; ++i) tree.file(std::to_string(i) + ".js", "");
  EXPECT_EQ(files_in(tree.path()), watch::source_file_limit);
  tree.file("one-more.js", "");
  auto s = watch::scan(tree.path());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "source watch for `" + tree.path() + "` exceeds the 4096-file limit");
}

// The log call is at module level, so a load writes its line once and renders add none. That makes
// the line a count of loads.
constexpr const char* kApp = R"(import { View, div } from "zoda";
console.log("evaluated %s");
export default class extends View { render(cx) { return div().child("%s"); } })";

std::string app_source(const std::string& tag) {
  std::string s = kApp;
  // The search restarts from the front after a replacement, so a tag must not contain the
  // placeholder itself or the loop would never end.
  for (size_t at; (at = s.find("%s")) != std::string::npos;) s.replace(at, 2, tag);
  return s;
}

struct Watching : testing::Test {
  shell_test::TempTree tree;
  zoda_test::TestApp t;
  zoda::Rc<qjs::ShellRuntime> rt = shell_test::isolated_runtime();
  std::optional<zoda::WindowHandle<ShellRoot>> handle;
  std::optional<zoda::Entity<ShellRoot>> root;
  shell_test::LogLines log{"warn,rizi_vivuz=info"};

  // Tears down by hand while the test app still exists: the root handle and window go first, the
  // work they leave behind runs, then the runtime is released, and the dispatcher stops last. The
  // handle is checked because the window may never have opened.
  ~Watching() override {
    root.reset();
    if (handle) (void)t.in_window(*handle, [](zoda::Window& w, zoda::App&) { w.remove_window(); });
    t.run_until_parked();
    rt = {};
    t.dispatcher().shutdown();
  }
  void SetUp() override {
    tree.file("main.js", app_source("one"));
    t.update([](zoda::App& app) { dedo_rive::init(app); });
    handle = t.open_window<ShellRoot>([&](zoda::Window& window, zoda::App& app) {
      auto loaded = qjs::try_load(*rt, tree.path(), window, app);
      if (!loaded) ADD_FAILURE() << loaded.error().detailed();
      // Keeps a handle to the root that the window also owns, so tests can reach the application
      // without going through the window.
      root = *loaded;
      return *loaded;
    });
    draw();
  }
  template <class F>
  void in_window(F f) {
    ASSERT_TRUE(t.in_window(*handle, f));
  }
  void draw() {
    in_window([](zoda::Window& w, zoda::App& app) { w.draw(app).clear(app); });
  }
  // The caller has to hold the returned task for as long as it wants to watch, even if it never
  // reads it: dropping the task ends the watch.
  zoda::Task<void> start() {
    std::optional<zoda::Task<void>> task;
    in_window([&](zoda::Window& w, zoda::App& app) {
      auto started = watch::watch(*rt, *root, w, app);
      ASSERT_TRUE(started) << started.error().message();
      task.emplace(std::move(*started));
    });
    t.run_until_parked();
    return std::move(*task);
  }
  // Moves in 10 ms steps and drains the work after each, so a timer set by one step's work can
  // fire in a later step. One large jump would not keep that order. Amounts are rounded up to a
  // multiple of ten.
  void advance(int ms) {
    for (int i = 0; i < ms; i += 10) {
      t.advance_clock(Duration::milliseconds(10));
      t.run_until_parked();
    }
  }
  // Includes the load made in SetUp, so an untouched fixture reads 1.
  size_t evaluations() { return log.count("evaluated "); }
  size_t reload_toasts() {
    return t.read([&](const zoda::App& app) {
      size_t n = 0;
      for (const auto& toast : root->read(app).toasts().toasts)
        n += std::string_view(toast.key) == "shell-reload" && toast.status != dedo_rive::ToastTransitionStatus::Exiting;
      return n;
    });
  }
  std::optional<std::string> view_failure() {
    // Looks the view up through the root on each call, so the answer is about the view on screen
    // now.
    return t.read([&](const zoda::App& app) { return root->read(app).application()->view.read(app).failure; });
  }
};

TEST_F(Watching, SavesSettleIntoOneReload) {
  zoda::Task<void> task = start();
  ASSERT_EQ(evaluations(), 1u);
  advance(240);
  // The tags "one" and "two" have the same length, so the byte total does not change and only the
  // file's modification time reveals this save.
  tree.file("main.js", app_source("two"));
  advance(100);
  // Three characters longer than "two", and the tag appears twice, so this save also adds 6 bytes.
  tree.file("main.js", app_source("three!"));  // 100 ms later
  // No reload while the saves go on, nor sooner than 200 ms after the last one was seen.
  int reloaded_at = 340;
  // Steps by 10 ms to find when the reload came. Counting starts at 340, the 240 and 100 ms
  // already advanced, and the cap ends the loop if no reload ever happens.
  while (evaluations() == 1 && reloaded_at < 2000) {
    advance(10);
    reloaded_at += 10;
  }
  EXPECT_EQ(evaluations(), 2u);
  // At least 540 ms: the quiet period has to restart at the second save, not run on from the
  // first.
  EXPECT_GE(reloaded_at, 340 + 200);
  EXPECT_LE(reloaded_at, 340 + 200 + 2 * 250);
  // With only two evaluations so far, this line also shows that the intermediate "two" was never
  // loaded.
  EXPECT_TRUE(log.contains("evaluated three!"));
  EXPECT_TRUE(log.contains("reloaded " + tree.path()));
  advance(1000);
  EXPECT_EQ(evaluations(), 2u);  // nothing changed since
  // A new module counts; an edit of a .ts file does not.
  tree.file("other.ts", "x");
  advance(1000);
  EXPECT_EQ(evaluations(), 2u);
  // Nothing imports this module; its presence in the folder is enough to cause a reload.
  tree.file("extra.mjs", "export const x = 1;");
  advance(1000);
  EXPECT_EQ(evaluations(), 3u);
}

TEST_F(Watching, AFailedReloadKeepsTheOldViewUntilTheFix) {
  std::vector<std::string> heard;
  // Keeps a readable trail of what the runtime reports: the fault's text, marked when it came from
  // a load, or "clean" when there is none.
  rt->hooks().application_fault = [&](const qjs::ApplicationContext* app) {
    heard.push_back(app->fault ? app->fault->what + (app->fault->load ? " (load)" : "") : "clean");
  };
  zoda::Task<void> task = start();
  tree.file("main.js", "export default class extends {");
  advance(1000);
  EXPECT_EQ(reload_toasts(), 1u);
  EXPECT_TRUE(log.contains("reload failed: reloading " + tree.path() + ": "));
  draw();
  EXPECT_FALSE(view_failure());  // the old view still renders
  // The running load's fault: its clean renders leave it, only a load that works replaces it.
  EXPECT_EQ(heard, std::vector<std::string>{"reload (load)"});
  // Forces the old view to render again without error, to show that such a render does not report
  // the fault as cleared.
  in_window([&](zoda::Window&, zoda::App& app) {
    rizi_vivuz::view::mark_dirty(app, root->read(app).application()->view);
  });
  draw();
  EXPECT_EQ(heard, std::vector<std::string>{"reload (load)"});
  tree.file("main.js", app_source("fixed"));
  advance(1000);
  draw();
  EXPECT_EQ(reload_toasts(), 0u);
  EXPECT_TRUE(log.contains("evaluated fixed"));
  EXPECT_EQ(heard.back(), "clean");  // the new load's first render
  // The hook captures the local `heard` by reference, while the runtime lives on until the
  // fixture's destructor, so it must be removed before this function returns.
  rt->hooks().application_fault = nullptr;
}

// A syntax error leaves the old view on screen and answering the pointer, under the toast; the
// fix replaces the view and takes the toast away.
TEST_F(Watching, TheOldViewAnswersClicksUnderTheToastUntilTheFix) {
  // Views drawn by the materializer, so that their handlers are on screen; the ports restored after.
  struct Materialized {
    // The two copies are taken by member initializers, which run before the constructor body
    // installs the materializer, so they hold the previous ports for the destructor to put back.
    rizi_vivuz::view::BuildView build = rizi_vivuz::view::build_view_port();
    rizi_vivuz::view::MaterializeSnapshot snapshot = rizi_vivuz::view::materialize_port();
    Materialized() { rizi_vivuz::materialize::install(); }
    ~Materialized() {
      rizi_vivuz::view::build_view_port() = build;
      rizi_vivuz::view::materialize_port() = snapshot;
    }
  } materialized;
  // The tag appears both in the module's log line and in the click handler's, so the log tells
  // which version was loaded and which one answered. The div fills the window, so the click point
  // lands on it.
  auto clickable = [](const std::string& tag) {
    return "import { View, div } from \"zoda\";\nconsole.log(\"evaluated " + tag +
           "\");\nexport default class extends View { render(cx) { return div().size_full().bg(\"#ff0000\")"
           ".on_click(() => console.log(\"clicked " + tag + "\")); } }";
  };
  zoda::Task<void> task = start();
  advance(300);
  // The view from SetUp has no click handler, so the clickable one has to arrive through a reload
  // first.
  tree.file("main.js", clickable("old"));
  advance(1000);
  ASSERT_TRUE(log.contains("evaluated old"));
  t.platform_window(*handle).simulate_resize({zoda::px(400), zoda::px(300)}, 1.0f);
  // A click on the view, each event followed by its work and a frame, as the platform sends them.
  auto click = [&] {
    // The work is drained twice: once for what the event caused, and again for what the frame
    // after it caused, before the next event is sent.
    auto send = [&](zoda::PlatformInput event) {
      (void)t.platform_window(*handle).simulate_input(std::move(event));
      t.run_until_parked();
      t.platform_window(*handle).simulate_frame_request();
      t.run_until_parked();
    };
    // The pointer is moved to the spot before the press, and press and release share one position,
    // so together they make a single click. The point (40, 260) lies inside the 400 by 300 window.
    send(zoda::MouseMoveEvent{{zoda::px(40), zoda::px(260)}, std::nullopt, {}});
    send(zoda::MouseDownEvent{zoda::MouseButton::Left, {zoda::px(40), zoda::px(260)}, {}, 1});
    send(zoda::MouseUpEvent{zoda::MouseButton::Left, {zoda::px(40), zoda::px(260)}, {}, 1});
  };
  t.platform_window(*handle).simulate_frame_request();  // the frame at the new size
  t.run_until_parked();
  click();
  ASSERT_EQ(log.count("clicked old"), 1u);
  tree.file("main.js", "export default class extends View { render( {");
  advance(1000);
  EXPECT_EQ(reload_toasts(), 1u);
  click();
  // The second click reached the old view's handler although a failed reload came in between.
  EXPECT_EQ(log.count("clicked old"), 2u);
  EXPECT_FALSE(view_failure());
  tree.file("main.js", clickable("new"));
  advance(1000);
  EXPECT_EQ(reload_toasts(), 0u);
  click();
  // Still 2: the old handler is gone from the screen, not merely joined by the new one.
  EXPECT_EQ(log.count("clicked old"), 2u);
  EXPECT_EQ(log.count("clicked new"), 1u);
}

TEST_F(Watching, ADroppedTaskNeverReloads) {
  {
    // The task is destroyed at the end of this inner scope, before the source changes.
    zoda::Task<void> task = start();
  }
  tree.file("main.js", app_source("changed"));
  // Longer than the 1000 ms that suffices for a reload in the other tests, so a watch that was
  // still alive would have shown itself.
  advance(1500);
  EXPECT_EQ(evaluations(), 1u);
}

TEST_F(Watching, Refusals) {
  // A reload asked for while a script renders is refused, and nothing reloads.
  in_window([&](zoda::Window& w, zoda::App& app) {
    // Stands in for a script that is rendering; the request is judged by the phase of the frame it
    // is made under.
    auto frame = rizi_vivuz::scope::push(&w, &app, rizi_vivuz::scope::Phase::Render, std::nullopt, rt.downgrade(),
                                         rizi_vivuz::policy::default_policy(), {});
    auto r = watch::reload_now(*rt, *root, w, app);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "a reload was requested during the render phase; reload from an event, a task, or a host timer instead");
  });
  EXPECT_EQ(evaluations(), 1u);
  in_window([&](zoda::Window& w, zoda::App& app) {
    EXPECT_TRUE(watch::reload_now(*rt, *root, w, app));
    // A root without an application, and a view of another runtime.
    zoda::Entity<ShellRoot> bare = app.new_entity<ShellRoot>([&](ShellRoot::Context& cx) {
      return ShellRoot(zoda::AnyView(app.new_entity<shell_test::Blank>([](auto&) { return shell_test::Blank{}; })), w, cx);
    });
    EXPECT_EQ(watch::watch(*rt, bare, w, app).error().message(), watch::no_application_text);
    EXPECT_EQ(watch::refresh(*rt, bare, app).error().message(), watch::no_application_text);
    zoda::Rc<qjs::ShellRuntime> other = shell_test::isolated_runtime();
    // The root is a valid one with an application, but its view was loaded by `rt`, so a different
    // runtime must refuse to watch it.
    EXPECT_EQ(watch::watch(*other, *root, w, app).error().message(), watch::other_runtime_root_text);
    EXPECT_TRUE(watch::refresh(*rt, *root, app));
  });
  // One from SetUp and one from reload_now: neither the refused calls nor the accepted refresh has
  // evaluated the source again.
  EXPECT_EQ(evaluations(), 2u);
  // Too many sources to start watching at all.
  for (uint64_t i = 0; i < watch::source_file_limit; ++i) tree.file(std::to_string(i) + ".js", "");
  // With main.js the folder now holds 4097 sources, one over the limit. The refusal comes straight
  // from the call, so no task is started.
  in_window([&](zoda::Window& w, zoda::App& app) {
    auto r = watch::watch(*rt, *root, w, app);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "source watch for `" + tree.path() + "` exceeds the 4096-file limit");
  });
}

}  // namespace watch_test
