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

}  // namespace
