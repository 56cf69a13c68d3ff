// Loading an application folder into a shell root and checking it: manifests and entries, the
// duplicated default policy, failed evaluations that leave nothing running, and the check's
// text, its render errors and the check view it leaves in the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/shell/app/check_view.h"
#include "kit/shell/app/loading.h"
#include "kit/shell/component_registry/materializer.h"
#include "kit/shell/engine/quickjs/ports.h"
#include "kit/shell/policy/policy.h"
#include "kit/shell/root/shell_root.h"
#include "kit/shell/view/script_view.h"
#include "tests/app/restore.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/temp_tree.h"
#include "zoda/app/app.h"
#include "zoda/window/window.h"

namespace loading_test {

namespace qjs = rizi_vivuz::engine::quickjs;
using rizi_vivuz::root::ShellRoot;

constexpr const char* kHello = R"(import { View, div } from "zoda";
export default class extends View { render(cx) { return div().child(globalThis.word ?? "hello"); } })";

struct Loading : testing::Test {
  shell_test::TempTree tree;
  shell_test::WindowApp w;
  zoda::Rc<qjs::ShellRuntime> rt = shell_test::isolated_runtime();

  ~Loading() override {
    rt = {};
    w.t.run_until_parked();
    w.t.dispatcher().shutdown();
  }
  qjs::Result<zoda::Entity<ShellRoot>> load(const std::string& path) {
    std::optional<qjs::Result<zoda::Entity<ShellRoot>>> out;
    w.in_window([&](zoda::Window& window, zoda::App& app) { out.emplace(qjs::try_load(*rt, path, window, app)); });
    return std::move(*out);
  }
  std::string error_of(const std::string& path) {
    auto r = load(path);
    return r ? "loaded" : r.error().detailed();
  }
  template <class F>
  auto read_root(const zoda::Entity<ShellRoot>& root, F f) {
    return w.t.read([&](const zoda::App& app) { return f(root.read(app)); });
  }
};

TEST_F(Loading, FoldersFilesAndManifests) {
  tree.file("main.js", kHello);
  auto root = load(tree.path());
  ASSERT_TRUE(root) << root.error().detailed();
  read_root(*root, [&](const ShellRoot& r) {
    EXPECT_EQ(r.application()->root, tree.path());
    EXPECT_EQ(r.application()->entry, "main.js");
    // A duplicate of the default policy: its own, sharing the default's stores.
    const zoda::Rc<rizi_vivuz::policy::Policy>& policy = *r.policy();
    EXPECT_FALSE(ptr_eq(policy, rizi_vivuz::policy::default_policy()));
    EXPECT_TRUE(policy->shares_cells_with(*rizi_vivuz::policy::default_policy()));
    return 0;
  });
  // Two loads, two roots with two policies.
  auto second = load(tree.path());
  ASSERT_TRUE(second);
  auto policy_of = [&](const zoda::Entity<ShellRoot>& r) { return read_root(r, [](const ShellRoot& s) { return s.policy()->get(); }); };
  EXPECT_NE(policy_of(*second), policy_of(*root));
  // A file names its folder; a manifest that is a folder is no manifest.
  EXPECT_EQ(error_of(tree.at("main.js")), "loaded");
  tree.folder("rizi-vivuz.json");
  EXPECT_EQ(error_of(tree.path()), "loaded");
}

// The registered-component module is served with nothing registered, so mods may import it.
TEST_F(Loading, TheComponentModuleLoadsWithNothingRegistered) {
  tree.file("main.js", std::string("import {} from \"rari-dodorivod\";\nimport * as c from \"rari-dodorivod\";\n"
                                   "globalThis.word = String(Object.keys(c).length);\n") + kHello);
  auto root = load(tree.path());
  ASSERT_TRUE(root) << root.error().detailed();
}

TEST_F(Loading, ManifestEntryAndRefusals) {
  tree.file("main.js", "throw new Error('main.js must not run');");
  tree.file("app.js", kHello);
  tree.file("rizi-vivuz.json",
            R"({"id": "com.example.app", "name": "App", "entry": "app.js", "capabilities": {"process": {"exit": true}}})");
  auto root = load(tree.path());
  ASSERT_TRUE(root) << root.error().detailed();
  read_root(*root, [](const ShellRoot& r) {
    EXPECT_EQ(r.application()->entry, "app.js");
    EXPECT_FALSE((*r.policy())->capabilities().process_exit);  // loading applies none of them
    return 0;
  });
  // An unknown key fails before any module runs.
  tree.file("rizi-vivuz.json", R"({"id": "a", "name": "A", "entry": "main.js", "oops": 1})");
  EXPECT_TRUE(error_of(tree.path()).starts_with(tree.at("rizi-vivuz.json") + ": unknown field `oops`"));
  tree.file("rizi-vivuz.json", R"({"id": "a", "name": "A", "entry": "app.js", "dependencies": {"lib": "owner/repo"}})");
  {
    // The dependency cache is found at the first load that needs it: only such a load fails
    // without a usable home folder.
    mirvo_test::RestoreEnv env{"HOME", "USERPROFILE"};
    ::setenv("HOME", "relative", 1);
    EXPECT_EQ(error_of(tree.path()), "cannot locate the Git dependency cache: HOME must be an absolute path, got `relative`");
  }
  tree.file("rizi-vivuz.json", R"({"id": "a", "name": "A", "entry": "missing.js"})");
  EXPECT_TRUE(error_of(tree.path()).starts_with("no `missing.js` in " + tree.path())) << error_of(tree.path());
}

TEST_F(Loading, AFailedEvaluationLeavesNothingRunning) {
  shell_test::LogLines log;
  tree.file("main.js", "__timer_after(10, () => console.log('timer fired')); throw new Error('top level failed');");
  std::string e1 = error_of(tree.path());
  EXPECT_NE(e1.find("top level failed"), std::string::npos) << "[" << e1 << "]";
  tree.folder("init");
  tree.file("init/main.js", R"(import { View, div } from "zoda";
export default class extends View {
  init(props, cx) { cx.timer.after(10, () => console.log('init timer fired')); throw new Error('init failed'); }
  render() { return div(); }
})");
  std::string e2 = error_of(tree.at("init"));
  EXPECT_NE(e2.find("init failed"), std::string::npos) << e2;
  // Beside them a good load, whose timer does fire.
  tree.folder("good");
  tree.file("good/main.js", R"(import { View, div } from "zoda";
export default class extends View { init(props, cx) { cx.timer.after(10, () => console.log('good one ran')); } render() { return div(); } })");
  auto good = load(tree.at("good"));
  ASSERT_TRUE(good);
  w.t.run_until_parked();
  w.t.advance_clock(zoda::Duration::milliseconds(100));
  w.t.run_until_parked();
  EXPECT_TRUE(log.contains("good one ran"));
  EXPECT_FALSE(log.contains("timer fired"));
}

TEST_F(Loading, Checking) {
  tree.file("main.js", kHello);
  std::optional<qjs::Result<std::string>> text;
  w.in_window([&](zoda::Window& window, zoda::App& app) { text.emplace(qjs::check(*rt, tree.path(), window, app)); });
  ASSERT_TRUE(*text) << (*text).error().detailed();
  EXPECT_NE((*text)->find("\"hello\""), std::string::npos) << **text;
  // The window now shows the check view, which rendered once.
  bool check_view = false;
  w.in_window([&](zoda::Window& window, zoda::App&) { check_view = window.root()->downcast<qjs::CheckView>().has_value(); });
  EXPECT_TRUE(check_view);
  // A render error is the result and leaves the window's root alone.
  tree.folder("bad");
  tree.file("bad/main.js", R"(import { View } from "zoda";
export default class extends View { render() { throw new Error('render failed'); } })");
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    zoda::AnyView before = *window.root();
    text.emplace(qjs::check(*rt, tree.at("bad"), window, app));
    EXPECT_EQ(window.root()->entity_id(), before.entity_id());
  });
  ASSERT_FALSE(*text);
  EXPECT_NE(text->error().detailed().find("render failed"), std::string::npos);
}

// A slot element given its owner as a child would make a loop of the description: the script
// is refused at that step, so the check, its dump and the drawing each meet every row once; a
// script that does not catch the refusal fails the check with it.
TEST_F(Loading, CheckingAnElementPutInsideItselfMeetsEachNodeOnce) {
  shell_test::ManualClock clock;  // standing still: a loaded machine never meets the render budget here
  auto script = [](bool caught) {
    return std::string(R"(import { View, div } from "zoda";
export default class extends View {
  render() {
    const a = div(), b = div();
    for (let i = 0; i < 5000; i++) b.child(div().child("row " + i));
    a.content(b);
    )") + (caught ? "try { b.child(a); } catch (e) {}" : "b.child(a);") + R"(
    return a;
  }
})";
  };
  tree.file("main.js", script(true));
  std::optional<qjs::Result<std::string>> text;
  w.in_window([&](zoda::Window& window, zoda::App& app) { text.emplace(qjs::check(*rt, tree.path(), window, app)); });
  ASSERT_TRUE(*text) << text->error().detailed();
  size_t rows = 0;
  for (size_t at = (*text)->find("\"row "); at != std::string::npos; at = (*text)->find("\"row ", at + 1)) ++rows;
  EXPECT_EQ(rows, 5000u);
  EXPECT_NE((*text)->find("@content"), std::string::npos) << (*text)->substr(0, 400);

  tree.folder("uncaught");
  tree.file("uncaught/main.js", script(false));
  w.in_window([&](zoda::Window& window, zoda::App& app) { text.emplace(qjs::check(*rt, tree.at("uncaught"), window, app)); });
  ASSERT_FALSE(*text);
  EXPECT_NE(text->error().detailed().find("an element cannot be placed inside itself"), std::string::npos)
      << text->error().detailed();
}

// A component whose drawing always fails, registered by the host.
struct FailingComponent final : rizi_vivuz::component_registry::ComponentMaterializer {
  std::expected<zoda::AnyElement, std::string> materialize(
      rizi_vivuz::component_registry::MaterializeContext&) const override {
    return std::unexpected("the gauge cannot draw");
  }
};

TEST_F(Loading, CheckingADescriptionThatCannotBeDrawnFailsAfterTheCheckViewReplacedTheRoot) {
  namespace registry = rizi_vivuz::component_registry;
  registry::ConstructorDescriptor gauge{"Gauge", std::nullopt, {},
                                        [](const std::vector<registry::ComponentArgument>&)
                                            -> std::expected<std::shared_ptr<const void>, std::string> {
                                          return std::make_shared<int>(0);
                                        }};
  registry::FrozenComponentRegistry components;
  components.components.push_back({"Gauge", {}, {gauge}, std::make_shared<FailingComponent>()});
  auto made = qjs::ShellRuntime::new_isolated_with_components(std::move(components));
  ASSERT_TRUE(made) << made.error().detailed();
  rt = *made;
  tree.file("main.js", R"(import { View, div } from "zoda";
import { Gauge } from "rari-dodorivod";
export default class extends View { render() { return div().child(Gauge()); } })");
  std::optional<qjs::Result<std::string>> text;
  bool check_view = false;
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    text.emplace(qjs::check(*rt, tree.path(), window, app));
    check_view = window.root()->downcast<qjs::CheckView>().has_value();
  });
  ASSERT_FALSE(*text);
  EXPECT_NE(text->error().detailed().find("the gauge cannot draw"), std::string::npos) << text->error().detailed();
  EXPECT_TRUE(check_view) << "the check view was in the window when the drawing failed";
}

}  // namespace loading_test
