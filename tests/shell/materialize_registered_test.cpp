// Host-registered components drawn from a description: the registry's materializer gets the
// node's parts and factories for its children and slots; an unknown entry or a failure draws a
// short text, and a trial reports the first failure.
#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/shell/component_registry/materializer.h"
#include "kit/shell/engine/quickjs/ports.h"
#include "kit/shell/engine/quickjs/shell_runtime.h"
#include "kit/shell/materialize/materialize.h"
#include "kit/shell/materialize/thread_state.h"
#include "tests/shell/description_window.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/elements/div_element.h"

namespace materialize_registered_test {

using shell_test::DescriptionWindow;
namespace cr = rizi_vivuz::component_registry;
namespace mz = rizi_vivuz::materialize;
namespace qjs = rizi_vivuz::engine::quickjs;
namespace spec = rizi_vivuz::spec;

// What the fake saw, and the factories it kept past its call.
struct Seen {
  std::vector<std::string> calls;
  std::vector<cr::ElementFactory> kept;
  std::vector<std::string> child_results;
};

struct Fake final : cr::ComponentMaterializer {
  Seen* seen;
  std::optional<std::string> failure;
  Fake(Seen* s, std::optional<std::string> f) : seen(s), failure(std::move(f)) {}
  std::expected<zoda::AnyElement, std::string> materialize(cr::MaterializeContext& cx) const override {
    std::string call = std::string(cx.name) + " children " + std::to_string(cx.children.size());
    for (const auto& [slot, factory] : cx.slots) call += " slot " + slot;
    seen->calls.push_back(call);
    zoda::Div box = zoda::div();
    for (cr::ElementFactory& child : cx.children) {
      auto element = child(&cx.window, &cx.app);
      seen->child_results.push_back(element ? "element" : element.error());
      if (element) box = std::move(box).child(std::move(*element));
      seen->child_results.push_back(child(nullptr, &cx.app).error());
      seen->child_results.push_back(child(&cx.window, nullptr).error());
      seen->kept.push_back(child);
    }
    if (failure) return std::unexpected(*failure);
    return zoda::element::into_any_element(std::move(box));
  }
};

struct Registered {
  Seen seen;
  DescriptionWindow w;
  Registered() {
    cr::FrozenComponentRegistry registry;
    cr::RegisteredComponent good;
    good.name = "Good";
    good.materializer = std::make_shared<Fake>(&seen, std::nullopt);
    cr::RegisteredComponent bad;
    bad.name = "Bad";
    bad.materializer = std::make_shared<Fake>(&seen, "boom");
    registry.components.push_back(std::move(good));
    registry.components.push_back(std::move(bad));
    auto rt = qjs::ShellRuntime::new_isolated_with_components(std::move(registry));
    EXPECT_TRUE(rt);
    if (rt) w.rt = *rt;
  }
  spec::NodeId node(std::string_view name, uint32_t id, spec::SpecArena& arena) {
    return arena.push(spec::Component::registered(spec::RegisteredSpec{spec::intern(name), nullptr, id}));
  }
};

TEST(MaterializeRegistered, TheMaterializerBuildsChildrenThroughFactoriesThatServeOnlyItsCall) {
  Registered f;
  f.w.root = f.node("Good", 0, f.w.arena);
  const spec::NodeId child = f.w.node();
  f.w.child(f.w.root, child);
  const spec::NodeId header = f.w.node();
  f.w.slot(f.w.root, "header", header);
  f.w.draw();
  ASSERT_EQ(f.seen.calls.size(), 1u);
  EXPECT_EQ(f.seen.calls[0], "Good children 1 slot header");
  EXPECT_EQ(f.seen.child_results, (std::vector<std::string>{"element", "render Window authority is unavailable",
                                                            "render App authority is unavailable"}));
  ASSERT_EQ(f.seen.kept.size(), 1u);
  std::string late;
  f.w.t.update([&](zoda::App& app) {
    (void)app.update_window(app.windows().front(), [&](zoda::AnyView, zoda::Window& window, zoda::App& a) {
      late = f.seen.kept[0](&window, &a).error();
    });
  });
  EXPECT_EQ(late, "this factory served a render that is over; build children while the component is materialized");
}

TEST(MaterializeRegistered, AnUnknownEntryAndAFailureDrawTextAndATrialKeepsTheFirstFailure) {
  shell_test::LogLines log{"warn"};
  Registered f;
  f.w.root = f.w.node();
  f.w.child(f.w.root, f.node("Ghost", 7, f.w.arena));
  f.w.child(f.w.root, f.node("Bad", 1, f.w.arena));
  f.w.draw();
  EXPECT_EQ(log.count("registered component `Ghost` has an unknown registry id 7"), 1u);
  EXPECT_EQ(log.count("failed to materialize `Bad`: boom"), 1u);

  auto snapshot = zoda::make_rc<qjs::SnapshotInner>();
  snapshot->runtime = f.w.rt;
  snapshot->root = snapshot->description.push(spec::Component::plain(spec::Kind::Div));
  const spec::NodeId first = f.node("Bad", 1, snapshot->description);
  const spec::NodeId second = snapshot->description.push(
      spec::Component::registered(spec::RegisteredSpec{spec::intern("Worse"), nullptr, 1}));
  EXPECT_TRUE(snapshot->description.attach(snapshot->root, first));
  EXPECT_TRUE(snapshot->description.attach(snapshot->root, second));
  std::optional<std::string> result;
  f.w.build = [&](zoda::Window& window, zoda::App& app) {
    auto element = mz::try_materialize(f.w.rt, snapshot, window, app);
    result = element ? "element" : element.error().message();
    return element ? std::move(*element) : zoda::element::into_any_element(zoda::div());
  };
  f.w.draw();
  EXPECT_EQ(result, "failed to materialize `Bad`: boom");
  EXPECT_TRUE(mz::FACTORY_MATERIALIZE_ERRORS.empty());
}

}  // namespace materialize_registered_test
