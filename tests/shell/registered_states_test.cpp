// Registered state classes: the retained-state store's limits, the natives scripts create and
// operate states through, state arguments of registered constructors, and the module source.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kit/shell/component_registry/retained_states.h"
#include "kit/shell/description/listing.h"
#include "kit/shell/engine/quickjs/recording.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
namespace registry = rizi_vivuz::component_registry;
using registry::RetainedStateStore;

// Handles start at 1 and go up by one with each successful insert. One store is filled to its
// limit, then freed by a single release and by retiring a load; a second store shows what
// retirement and a spent counter do.
TEST(RetainedStates, LimitsHandlesAndRetiredLoads) {
  RetainedStateStore store;
  auto load = zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>();
  uint64_t first = *store.insert("Counter", load, std::make_shared<int>(1));
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(store.kind(first), "Counter");
  EXPECT_EQ(*static_cast<int*>(store.value(first)), 1);
  // One state is already in, so 4095 more fill the store to 4096. Those with i = 1 and 2 join
  // `first` under `load`; the rest have no owner and outlive its retirement.
  for (size_t i = 1; i < RetainedStateStore::limit; ++i)
    ASSERT_TRUE(store.insert("Counter", i < 3 ? load : rizi_vivuz::runtime::ApplicationGenerationRef(), nullptr));
  auto value = std::make_shared<int>(2);
  EXPECT_EQ(store.insert("Counter", {}, value), std::unexpected(std::string("retained component state limit (4096) reached")));
  EXPECT_EQ(value.use_count(), 1);  // the refused value is released
  store.release(first);
  // The release opened one slot. The refused insert used up no number: 4096 handles were given
  // out, so this one is 4097.
  uint64_t next = *store.insert("Counter", {}, nullptr);
  EXPECT_EQ(next, RetainedStateStore::limit + 1);  // never a handle used before
  EXPECT_EQ(store.kind(first), std::nullopt);
  // A full store takes a new state once a load's states are retired.
  load->retire();
  EXPECT_TRUE(store.insert("Counter", {}, nullptr));
  // The full store dropped the two states still owned by `load` and took one new state: 4096 - 2 +
  // 1 = 4095.
  EXPECT_EQ(store.size(), RetainedStateStore::limit - 1);

  RetainedStateStore loads;
  auto retired = zoda::make_rc<rizi_vivuz::runtime::ApplicationGeneration>();
  uint64_t h = *loads.insert("Counter", retired, nullptr);
  retired->retire();
  // Retiring is enough to end the lookup of a load's states; no release_generation() call has been
  // made yet.
  EXPECT_EQ(loads.kind(h), std::nullopt);
  EXPECT_EQ(loads.value(h), nullptr);
  EXPECT_EQ(loads.insert("Counter", retired, nullptr),
            std::unexpected(std::string("retained component state owner has already been released")));
  loads.release_generation(*retired);
  EXPECT_EQ(loads.size(), 0u);
  // The highest 64-bit number is refused instead of handed out, so the counter can't wrap round to
  // handles already in use.
  loads.set_next_handle_for_test(UINT64_MAX);
  EXPECT_EQ(loads.insert("Counter", {}, nullptr),
            std::unexpected(std::string("retained component state handle space exhausted")));
}

// Counter(start): a number the factory keeps; `read` runs in any phase, `add(n)` changes it.
// Badge(counter): a constructor taking a Counter state.
registry::FrozenComponentRegistry counter_registry() {
  using S = registry::ArgumentSchema;
  registry::StateDescriptor counter;
  counter.name = "Counter";
  counter.parameters = {{{S::FiniteNumber{}}, "start"}};
  // The argument is read without a check of its own because the FiniteNumber schema has turned
  // away other types first. The error text returned here reaches the script as the message of a
  // TypeError.
  counter.factory = [](const std::vector<registry::ComponentArgument>& args, zoda::Window&,
                       zoda::App&) -> std::expected<std::shared_ptr<void>, std::string> {
    double start = std::get<double>(args[0].value);
    if (start < 0) return std::unexpected("Counter(start) needs a start of at least 0");
    return std::make_shared<double>(start);
  };
  // Works in two steps: the state is looked up while the store is at hand, then the returned
  // effect runs with the window and app. The effect holds a raw pointer, so the state must stay in
  // the store until it has run.
  auto read = [](const RetainedStateStore& store, uint64_t handle, const std::vector<registry::ComponentDataValue>& args)
      -> std::expected<registry::StateEffect, std::string> {
    auto* count = static_cast<double*>(store.value(handle));
    if (!count) return std::unexpected("no such counter");
    // With no arguments it adds 0 and so just reports the number, which lets one function serve
    // both methods.
    double add = args.empty() ? 0 : std::get<double>(args[0].value);
    return [count, add](zoda::Window&, zoda::App&) -> std::expected<registry::ComponentDataValue, std::string> {
      *count += add;
      return registry::ComponentDataValue{*count};
    };
  };
  // The third field says whether a method may run during render or layout. Both entries share a
  // handler, so this flag alone makes `add` refuse there.
  counter.methods = {{"read", {}, true, read}, {"add", {}, false, read}};
  registry::ConstructorDescriptor badge{"Badge", std::nullopt, {{{S::Entity{"Counter"}}, "counter"}},
                                        [](const std::vector<registry::ComponentArgument>&)
                                            -> std::expected<std::shared_ptr<const void>, std::string> {
                                          return std::shared_ptr<const void>();
                                        }};
  registry::FrozenComponentRegistry r;
  r.states.push_back(std::move(counter));
  r.components.push_back(registry::RegisteredComponent{"Badge", {}, {badge}});
  return r;
}

// Keeps a callback build open for as long as the fixture lives and aborts it at the end, so
// nothing registered by these scripts is committed. The clock is declared first and therefore
// outlives the runtime.
struct StateRender {
  ManualClock clock;
  zoda::Rc<qjs::ShellRuntime> rc = *qjs::ShellRuntime::new_isolated_with_components_and_dependency_store(counter_registry(), {});
  rizi_vivuz::runtime::ApplicationGenerationRef generation = *rc->new_application_generation();

  StateRender() { rc->callbacks().borrow_mut()->begin(); }
  ~StateRender() { rc->callbacks().borrow_mut()->abort(); }
  std::string run(std::string_view source) { return eval_or_thrown(*rc, rc->main_context(), source); }
};

TEST(RegisteredStates, NativesCreateAndOperateStates) {
  StateRender r;
  // A state's methods are listed before its constructor, and registered components follow the
  // states.
  EXPECT_EQ(r.run("Object.keys(__zoda_components)"), R"(["Counter.read","Counter.add","Counter","Badge"])");
  {
    // This frame has a phase and a generation but no Window or App, which a state's factory needs.
    auto render = bare_frame(scope::Phase::Render, r.generation);
    EXPECT_EQ(r.run("__zoda_components.Counter([1])"),
              "TypeError: retained component state can only be created during a live Window/App call");
  }
  WindowApp w;
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    // The frame is open only while the returned object lives, so callers must keep it in a named
    // variable.
    auto frame = [&](scope::Phase phase) {
      return scope::push(&window, &app, phase, std::nullopt, {}, {}, r.generation);
    };
    const std::string proof = "'" + r.rc->state_proof_name() + "'";
    {
      auto render = frame(scope::Phase::Render);
      EXPECT_EQ(r.run("__zoda_components.Counter(['x'])"), "TypeError: Counter(start) expects a finite number");
      EXPECT_EQ(r.run("__zoda_components.Counter([-1])"), "TypeError: Counter(start) needs a start of at least 0");
      // `var` keeps C and h for the later scripts, including those in the event frame. The handle
      // is 1 because the two refused calls above used up no number.
      EXPECT_EQ(r.run("var C = __zoda_components, h = C.Counter([5]); h"), "1");
      EXPECT_EQ(r.run("C['Counter.read'](" + proof + ", h, [])"), "5");
      EXPECT_EQ(r.run("C['Counter.add'](" + proof + ", h, [1])"),
                "TypeError: state cannot be changed during render or layout");
      // The proof is checked first: a foreign one is reported even though the handle is no number
      // and the phase forbids `add`.
      EXPECT_EQ(r.run("C['Counter.add']('another', 'not a handle', [1])"), "TypeError: state belongs to another runtime");
      // A state stands in for an entity of its kind.
      EXPECT_EQ(r.run("typeof C.Badge([{__componentStateHandle: h, __componentStateProof: " + proof + "}])"),
                "\"number\"");
      // Handle 99 was never given out, so the schema check refuses the argument although its proof
      // is right.
      EXPECT_EQ(r.run("C.Badge([{__componentStateHandle: 99, __componentStateProof: " + proof + "}])"),
                "TypeError: Badge(counter) expects a Counter entity");
    }
    auto event = frame(scope::Phase::Event);
    // 5 + 2 = 7: the `add` refused during render left the number alone, and the handle outlasted
    // the frame that made it.
    EXPECT_EQ(r.run("C['Counter.add'](" + proof + ", h, [2])"), "7");
    EXPECT_EQ(r.run("C['Counter.read'](" + proof + ", 42, [])"), "TypeError: no such counter");
    EXPECT_EQ(r.run("C['Counter.read'](" + proof + ", h, {})"), "TypeError: state operation expects an argument array");
  });
  // Calls refused by the schema or by the factory stored nothing, so one state remains.
  EXPECT_EQ(r.rc->retained_states().borrow()->size(), 1u);
}

TEST(RegisteredStates, ModuleSource) {
  // Script code holds frozen objects, not handles; the WeakMap leads from such an object to its
  // handle. Unwrapping also goes into arrays, but not into the fields of other objects.
  const std::string prologue =
      "const __stateHandles = new WeakMap();\n"
      "const __stateProof = \"proof-1\";\n"
      "function __unwrapState(value) {\n"
      "if (__stateHandles.has(value)) return { __componentStateHandle: __stateHandles.get(value), "
      "__componentStateProof: __stateProof };\n"
      "if (Array.isArray(value)) return value.map(__unwrapState);\n"
      "return value;\n"
      "}\n";
  EXPECT_EQ(registry::FrozenComponentRegistry{}.module_source("proof-1"), prologue);
  registry::FrozenComponentRegistry r = counter_registry();
  // Drops `add`, which leaves one method in the expected text.
  r.states[0].methods.resize(1);
  // A state constructor passes its arguments on as they are and records the new handle, while a
  // component's arguments go through __unwrapState, so that a Counter object reaches Badge as
  // handle and proof.
  EXPECT_EQ(r.module_source("proof-1"),
            prologue +
            "function Counter(...args) { const handle = globalThis.__zoda_components[\"Counter\"](args); const value = "
            "Object.freeze({\"read\": (...args) => globalThis.__zoda_components[\"Counter.read\"](__stateProof, handle, "
            "args),}); __stateHandles.set(value, handle); return value; }\n"
            "export { Counter };\n"
            "function Badge(...args) { return globalThis.__zoda.__element(globalThis.__zoda_components[\"Badge\"](args."
            "map(__unwrapState))); }\n"
            "export { Badge };\n");
}

}  // namespace
