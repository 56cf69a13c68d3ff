// Memory of applications sharing one runtime: one that runs out of the shared heap is disabled
// and everything it kept is released, while its neighbour goes on; reloads free what the load
// they replace held.
#include <gtest/gtest.h>

#include "kit/base/text/format/markdown_ast.h"
#include "kit/shell/app/application.h"
#include "kit/shell/engine/quickjs/application_context.h"
#include "kit/shell/engine/quickjs/modules.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "kit/shell/scheduler/drain.h"
#include "kit/shell/scheduler/task.h"
#include "shell_fixture.h"
#include "temp_tree.h"

namespace {

using namespace shell_test;
namespace sch = qjs::scheduler;

struct Memory : ::testing::Test {
  ManualClock clock;  // standing still: a slow machine never meets the watchdog here
  WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = isolated_runtime();

  ~Memory() override {
    rt = {};
    w.t.dispatcher().shutdown();
  }
  size_t engine_bytes() {
    JS_RunGC(rt->engine());
    JSMemoryUsage usage;
    JS_ComputeMemoryUsage(rt->engine(), &usage);
    return static_cast<size_t>(usage.malloc_size);
  }
  // A loaded and constructed application of `folder`, under an event frame of the window.
  std::optional<qjs::ViewObject> start(const std::string& folder) {
    std::optional<qjs::ViewObject> out;
    w.in_window([&](zoda::Window& win, zoda::App& app) {
      auto frame = scope::push(&win, &app, scope::Phase::Event, std::nullopt, rt.downgrade(),
                               rizi_vivuz::policy::default_policy(), {});
      auto type = qjs::load_app(*rt, folder, "main.js");
      ASSERT_TRUE(type.has_value()) << type.error().message();
      auto object = qjs::construct(*rt, *type);
      ASSERT_TRUE(object.has_value()) << object.error().message();
      out = std::move(*object);
    });
    return out;
  }
  qjs::Result<qjs::Snapshot> render(const qjs::ViewObject& object) {
    std::optional<qjs::Result<qjs::Snapshot>> out;
    w.in_window([&](zoda::Window& win, zoda::App& app) {
      out.emplace(qjs::build_snapshot(rt, object, std::nullopt, rizi_vivuz::policy::default_policy(), win, app));
    });
    return std::move(*out);
  }
};

TEST_F(Memory, AnApplicationPastTheHeapIsDisabledAndReleasedWhileItsNeighbourGoesOn) {
  TempTree x, y;
  y.file("main.js", "import { View, div } from 'zoda'; export default class extends View { "
                    "render() { return div().on_click(() => {}).child('y'); } }");
  x.file("main.js", "import { View, div } from 'zoda'; export default class extends View { "
                    "render() { globalThis.hoard = []; for (;;) hoard.push(new ArrayBuffer(32 << 20)); } }");
  auto app_y = start(y.path());
  ASSERT_TRUE(app_y);
  auto first = render(*app_y);
  ASSERT_TRUE(first.has_value());
  size_t before = engine_bytes();

  auto app_x = start(x.path());
  ASSERT_TRUE(app_x);
  auto generation_x = app_x->application_generation;
  auto failed = render(*app_x);
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().message().find("out of"), std::string::npos) << failed.error().message();
  const std::string disabled = "the script application `" + x.path().substr(x.path().rfind('/') + 1) +
                               "` ran out of script memory (the 256 MiB heap it shares) and was disabled";
  EXPECT_EQ(failed.error().message(), disabled);
  EXPECT_EQ(app_x->app()->failure, disabled);
  EXPECT_FALSE(generation_x->live);  // retired at once, its handlers and tasks gone
  app_x.reset();                     // the view lets go of its object

  auto again = render(*app_y);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(rt->callbacks().borrow()->committed_count(), 2u);  // y's two snapshots
  size_t after = engine_bytes();
  EXPECT_LT(after, before + before / 10) << "before " << before << ", after " << after;
}

// A render that records a large description and then fails (thrown here; stopped by its budget
// the same way) leaves the room it took nowhere: the runtime's next recording starts empty, and
// a small description drawn after it holds room for its own nodes only, not for the failed pass.
TEST_F(Memory, AFailedRenderLeavesTheRoomItRecordedInNowhere) {
  TempTree x;
  x.file("main.js", "import { View, div } from 'zoda'; let renders = 0; export default class extends View { "
                    "render() { if (renders++ === 0) { const d = div(); for (let i = 0; i < 20000; i++) "
                    "d.child(div().child('row')); throw new Error('stopped'); } return div().child('small'); } }");
  auto app = start(x.path());
  ASSERT_TRUE(app);
  auto failed = render(*app);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(rt->recording().description.borrow()->node_capacity(), 0u);
  auto drawn = render(*app);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().message();
  EXPECT_EQ((*drawn)->description.node_count(), 2u);
  EXPECT_LE((*drawn)->description.node_capacity(), 128u);
}

TEST_F(Memory, FiftyReloadsOfAMegabyteOfModulesStayNearOneLoad) {
  TempTree app;
  std::string data = "export const rows = [";
  while (data.size() < (1u << 20)) data += "\"a row of plain module data padding it out\",";
  data += "];";
  app.file("data.js", data);
  app.file("main.js", "import { View, div } from 'zoda'; import { rows } from './data.js'; "
                      "export default class extends View { render() { return div().child(String(rows.length)); } }");
  std::optional<qjs::ViewObject> current = start(app.path());
  ASSERT_TRUE(current);
  ASSERT_TRUE(render(*current).has_value());
  size_t one_load = engine_bytes();
  for (int i = 0; i < 50; ++i) {
    std::optional<qjs::ViewObject> next = start(app.path());
    ASSERT_TRUE(next);
    qjs::release_application_generation_without_context(*rt, current->application_generation);
    current = std::move(next);
    ASSERT_TRUE(render(*current).has_value());
  }
  size_t fifty = engine_bytes();
  EXPECT_LT(fifty, one_load + one_load / 20) << "one load " << one_load << ", after 50 reloads " << fifty;
  EXPECT_GT(fifty, one_load - one_load / 20);
}

size_t heap_now(qjs::ShellRuntime& rt) {
  JSMemoryUsage usage;
  JS_ComputeMemoryUsage(rt.engine(), &usage);
  return static_cast<size_t>(usage.malloc_size);
}

// A window closes and reloads its applications: what a load that went held is no longer anyone's
// to stop, so it does not count against the limit, and the engine collects it at once (its own
// collection threshold is past the limit by then) rather than some day.
TEST_F(Memory, WhatALoadThatWentHeldNeitherCountsNorStays) {
  TempTree hog, victim;
  hog.file("main.js", "import { View, div } from 'zoda'; export default class extends View { render() { "
                      "globalThis.hoard = []; for (let i = 0; i < 15; i++) hoard.push(new ArrayBuffer(16 << 20)); "
                      "globalThis.self = hoard; return div().child('hog'); } }");
  victim.file("main.js", "import { View, div } from 'zoda'; export default class extends View { "
                         "render() { globalThis.mine = new ArrayBuffer(16 << 20); return div().child('served'); } }");
  auto held = start(hog.path());
  ASSERT_TRUE(held);
  ASSERT_TRUE(render(*held).has_value());
  EXPECT_GT(heap_now(*rt), size_t{240} << 20);
  // The hog is saved again: its new load replaces the one holding the heap.
  auto reloaded = start(hog.path());
  qjs::release_application_generation_without_context(*rt, held->application_generation);
  held.reset();
  auto modest = start(victim.path());
  ASSERT_TRUE(modest);
  auto served = render(*modest);
  ASSERT_TRUE(served.has_value()) << served.error().message();
  EXPECT_FALSE(modest->app()->failure);
  EXPECT_LT(heap_now(*rt), size_t{64} << 20);  // collected, without anyone asking
}

// Applications start while the heap holds them with room for the running ones to render; past
// that a load is refused, and nobody within its share is stopped for it.
TEST_F(Memory, LoadingStopsAtWhatTheHeapHoldsAndTheRunningApplicationsGoOn) {
  std::vector<qjs::ApplicationContext*> loaded;
  std::vector<rizi_vivuz::runtime::ApplicationGenerationRef> generations;
  std::optional<std::string> refused;
  while (!refused && loaded.size() < 10'000) {
    generations.push_back(*rt->new_application_generation());
    auto app = rt->new_application_context(generations.back(), "m" + std::to_string(loaded.size()));
    if (app) loaded.push_back(*app);
    else refused = app.error().message();
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, qjs::ShellRuntime::heap_full_text);
  EXPECT_GT(loaded.size(), 100u);
  // One asked to be seen now (a dialog, help) may use part of what is kept for the running ones.
  const size_t headroom = rt->set_load_headroom(qjs::ShellRuntime::asked_load_headroom);
  generations.push_back(*rt->new_application_generation());
  auto asked = rt->new_application_context(generations.back(), "asked");
  rt->set_load_headroom(headroom);
  ASSERT_TRUE(asked) << asked.error().message();
  loaded.push_back(*asked);
  for (qjs::ApplicationContext* app : loaded) {
    ASSERT_EQ(eval_json(*rt, *app, "[1, 2].map((x) => x * 2).join()"), "\"2,4\"") << app->name;
    ASSERT_FALSE(app->failure) << app->name;
  }
  // A hog past its share makes way for a new application instead.
  for (size_t i = 1; i < loaded.size(); ++i) rt->release_application_context(loaded[i]);
  loaded.resize(1);
  ASSERT_EQ(eval_json(*rt, *loaded[0], "globalThis.h = []; for (let i = 0; i < 14; i++) h.push(new ArrayBuffer(16 << 20)); 0"),
            "0");
  generations.push_back(*rt->new_application_generation());
  auto newcomer = rt->new_application_context(generations.back(), "newcomer");
  ASSERT_TRUE(newcomer) << newcomer.error().message();
  EXPECT_EQ(loaded[0]->failure, "the script application `m0` ran out of script memory (the 256 MiB heap it shares) and was disabled");
}

}  // namespace
