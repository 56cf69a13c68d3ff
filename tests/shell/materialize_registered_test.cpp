// Host-registered components drawn from a description: the registry's materializer gets the
// node's parts and factories for the subtrees of its children and slots, which refuse once their
// runtime or render is gone; an unknown entry or a failure draws a short text, and a trial reports
// the first failure.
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
#include "tests/shell/script_window.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/elements/div_element.h"

namespace materialize_registered_test {

using shell_test::DescriptionWindow;
namespace cr = rizi_vivuz::component_registry;
namespace mz = rizi_vivuz::materialize;
namespace qjs = rizi_vivuz::engine::quickjs;
namespace spec = rizi_vivuz::spec;

// What the host's components saw, and the factories they kept past their call.
struct Seen {
  std::vector<std::string> calls;
  std::vector<cr::ElementFactory> kept;
  std::vector<std::string> child_results;
};

// The host's component as a script writes it: `Card()` with a header slot and a child, each
// drawn by the host through the factory it was given.
struct Card final : cr::ComponentMaterializer {
  Seen* seen;
  explicit Card(Seen* s) : seen(s) {}
  std::expected<zoda::AnyElement, std::string> materialize(cr::MaterializeContext& cx) const override {
    seen->calls.push_back(std::string(cx.name) + " children " + std::to_string(cx.children.size()) + " slots " +
                          std::to_string(cx.slots.size()));
    zoda::Div box = zoda::div();
    auto add = [&](const cr::ElementFactory& factory) {
      auto element = factory(&cx.window, &cx.app);
      seen->child_results.push_back(element ? "element" : element.error());
      if (element) box = std::move(box).child(std::move(*element));
      seen->kept.push_back(factory);
    };
    for (const auto& [slot, factory] : cx.slots) add(factory);
    for (const cr::ElementFactory& factory : cx.children) add(factory);
    return zoda::element::into_any_element(std::move(box));
  }
};

struct Failing final : cr::ComponentMaterializer {
  std::expected<zoda::AnyElement, std::string> materialize(cr::MaterializeContext&) const override {
    return std::unexpected(std::string("boom"));
  }
};

// Card, and Bad, which always fails.
cr::FrozenComponentRegistry card_registry(Seen* seen) {
  cr::FrozenComponentRegistry registry;
  cr::RegisteredComponent card;
  card.name = "Card";
  cr::ConstructorDescriptor constructor;
  constructor.name = "Card";
  constructor.factory = [](const std::vector<cr::ComponentArgument>&)
      -> std::expected<std::shared_ptr<const void>, std::string> { return std::shared_ptr<const void>(); };
  card.constructors.push_back(std::move(constructor));
  card.materializer = std::make_shared<Card>(seen);
  registry.components.push_back(std::move(card));
  cr::RegisteredComponent bad;
  bad.name = "Bad";
  bad.materializer = std::make_shared<Failing>();
  registry.components.push_back(std::move(bad));
  return registry;
}

struct Registered {
  Seen seen;
  DescriptionWindow w;
  Registered() {
    auto rt = qjs::ShellRuntime::new_isolated_with_components(card_registry(&seen));
    EXPECT_TRUE(rt);
    if (rt) w.rt = *rt;
  }
  spec::NodeId node(std::string_view name, uint32_t id, spec::SpecArena& arena) {
    return arena.push(spec::Component::registered(spec::RegisteredSpec{spec::intern(name), nullptr, id}));
  }
};

// The factories draw the subtrees a script gave the component, and may be kept past the call: a
// kept one draws again while its render is shown and refuses once that render is replaced.
TEST(MaterializeRegistered, AScriptsComponentDrawsItsSubtreesThroughFactoriesKeptPastTheCall) {
  Seen seen;
  shell_test::ScriptWindow w;
  auto rt = qjs::ShellRuntime::new_isolated_with_components(card_registry(&seen));
  ASSERT_TRUE(rt);
  w.rt = *rt;
  w.open(R"(import { View, div } from "zoda";
import { Card } from "rari-dodorivod";
export default class Page extends View {
  render() {
    return Card().header(div().w(100).h(20).bg("#ff0000")).child(div().w(100).h(40).bg("#00ff00"));
  }
}
)");
  ASSERT_FALSE(seen.calls.empty());
  EXPECT_EQ(seen.calls[0], "Card children 1 slots 1");
  EXPECT_EQ(seen.child_results[0], "element");
  EXPECT_EQ(seen.child_results[1], "element");
  EXPECT_EQ(w.color_at(50, 10), 0xff0000u);
  EXPECT_EQ(w.color_at(50, 40), 0x00ff00u);

  const cr::ElementFactory kept = seen.kept[1];
  auto late = [&] {
    std::string result;
    w.in_window([&](zoda::Window& window, zoda::App& app) {
      auto element = kept(&window, &app);
      result = element ? "element" : element.error();
      EXPECT_EQ(kept(nullptr, &app).error(), "render Window authority is unavailable");
      EXPECT_EQ(kept(&window, nullptr).error(), "render App authority is unavailable");
    });
    return result;
  };
  EXPECT_EQ(late(), "element");
  // The view keeps the render before its latest one; two renders later this one is gone.
  w.rerender();
  w.rerender();
  EXPECT_EQ(w.color_at(50, 40), 0x00ff00u);
  EXPECT_EQ(late(), "component element factory has no snapshot");
}

// A subtree factory answers the first failure inside its subtree; kept past its call, it refuses
// when its runtime is released, and one drawn from a description another runtime recorded
// refuses from the start; a description drawn without a snapshot (an inline subtree) has none to
// give.
TEST(MaterializeRegistered, AFactoryRefusesAReleasedRuntimeAnotherRuntimesSnapshotAndNoSnapshot) {
  Seen seen;
  DescriptionWindow w;
  auto own = qjs::ShellRuntime::new_isolated_with_components(card_registry(&seen));
  ASSERT_TRUE(own);
  zoda::Rc<qjs::ShellRuntime> runtime = std::move(*own);
  // A Card whose one child holds components of these names, each drawn by the failing one.
  auto card_snapshot = [&](const zoda::Rc<qjs::ShellRuntime>& recorder, std::vector<const char*> failing = {}) {
    auto snapshot = zoda::make_rc<qjs::SnapshotInner>();
    snapshot->runtime = recorder;
    spec::SpecArena& d = snapshot->description;
    snapshot->root = d.push(spec::Component::registered(spec::RegisteredSpec{spec::intern("Card"), nullptr, 0}));
    const spec::NodeId box = d.push(spec::Component::plain(spec::Kind::Div));
    for (const char* name : failing)
      EXPECT_TRUE(d.attach(box, d.push(spec::Component::registered(spec::RegisteredSpec{spec::intern(name), nullptr, 1}))));
    EXPECT_TRUE(d.attach(snapshot->root, box));
    return snapshot;
  };
  auto trial = [&](const zoda::Rc<qjs::ShellRuntime>& drawer, const qjs::Snapshot& snapshot) {
    w.build = [&, drawer, snapshot](zoda::Window& window, zoda::App& app) {
      auto element = mz::try_materialize(drawer, snapshot, window, app);
      return element ? std::move(*element) : zoda::element::into_any_element(zoda::div());
    };
    w.draw();
    w.build = nullptr;
  };
  auto late = [&](const cr::ElementFactory& factory) {
    std::string result;
    w.t.update([&](zoda::App& app) {
      (void)app.update_window(app.windows().front(), [&](zoda::AnyView, zoda::Window& window, zoda::App& a) {
        auto element = factory(&window, &a);
        result = element ? "element" : element.error();
      });
    });
    return result;
  };

  // Drawn by the runtime that recorded it: the factory builds, during the call and after it, and
  // refuses once the snapshot and the runtime are gone.
  {
    qjs::Snapshot snapshot = card_snapshot(runtime);
    trial(runtime, snapshot);
    ASSERT_EQ(seen.child_results, std::vector<std::string>{"element"});
    EXPECT_EQ(late(seen.kept.back()), "element");
    // Two components failing in one subtree: the factory answers the first failure.
    qjs::Snapshot failing = card_snapshot(runtime, {"Bad", "Worse"});
    trial(runtime, failing);
    EXPECT_EQ(seen.child_results.back(), "failed to materialize `Bad`: boom");
  }
  runtime = {};
  EXPECT_EQ(late(seen.kept.back()), "component element factory runtime has been released");

  // Drawn by this runtime's registry from a description another one recorded.
  auto drawer = qjs::ShellRuntime::new_isolated_with_components(card_registry(&seen));
  ASSERT_TRUE(drawer);
  const zoda::Rc<qjs::ShellRuntime> recorder = shell_test::isolated_runtime();
  qjs::Snapshot foreign = card_snapshot(recorder);
  trial(*drawer, foreign);
  EXPECT_EQ(seen.child_results.back(), "component element factory belongs to a different runtime");
  EXPECT_EQ(late(seen.kept.back()), "component element factory belongs to a different runtime");

  // An inline subtree has no snapshot.
  w.rt = *drawer;
  w.root = w.arena.push(spec::Component::registered(spec::RegisteredSpec{spec::intern("Card"), nullptr, 0}));
  w.child(w.root, w.node());
  w.draw();
  EXPECT_EQ(seen.child_results.back(), "component element factory has no snapshot");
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
