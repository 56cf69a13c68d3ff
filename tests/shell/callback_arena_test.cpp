// The callback arena, handler names, callback arguments, and routes.
#include <gtest/gtest.h>

#include <thread>

#include "kit/shell/engine/quickjs/callbacks.h"
#include "kit/shell/runtime/callback_arena.h"
#include "kit/shell/script_callback.h"
#include "shell_fixture.h"

namespace {

using namespace shell_test;
using Arena = rizi_vivuz::runtime::CallbackArena<int>;
using Entry = rizi_vivuz::runtime::CallbackEntry<int>;

// The int stands in for a script callback, so a test can tell entries apart by value. These
// entries have no owner.
Entry entry(int value, std::optional<uint64_t> call_generation = std::nullopt) { return Entry{call_generation, value, {}, {}}; }

TEST(CallbackArena, BuildsPublishAtCommitAndIdsNeverRestart) {
  Arena arena;
  uint64_t g0 = arena.begin();
  EXPECT_EQ(arena.push(entry(1)), 0u);
  EXPECT_FALSE(arena.get(0).has_value());  // not seen until commit
  arena.commit();
  ASSERT_TRUE(arena.get(0).has_value());
  EXPECT_EQ(arena.get(0)->callback, 1);

  uint64_t g1 = arena.begin();
  // The number goes up by one for each begin, whatever later becomes of the build.
  EXPECT_EQ(g1, g0 + 1);
  EXPECT_EQ(arena.push(entry(2)), 1u);
  arena.abort();
  // Aborting drops the entry but does not give id 1 back, so an old id can never reach a newer
  // callback.
  EXPECT_FALSE(arena.get(1).has_value());

  arena.begin();
  EXPECT_EQ(arena.push(entry(3)), 2u);  // continues after the abort
  uint64_t g3 = arena.begin();           // a second begin drops the first pending list
  EXPECT_EQ(arena.push(entry(4, 99)), 3u);
  arena.commit();
  EXPECT_FALSE(arena.get(2).has_value());
  // The optional call generation is kept with the entry and can be looked up by callback id.
  EXPECT_EQ(arena.call_generation(3), 99u);

  arena.commit();  // nothing pending: nothing happens
  arena.abort();
  // The two are ids 0 and 3; 1 was aborted and 2 was dropped by the second begin.
  EXPECT_EQ(arena.committed_count(), 2u);

  arena.remove_generation(g3);
  EXPECT_FALSE(arena.get(3).has_value());
  EXPECT_TRUE(arena.get(0).has_value());
}

TEST(CallbackArena, PushOutsideABuildIsInertAndConsumesNoId) {
  Arena arena;
  EXPECT_EQ(arena.push(entry(1)), rizi_vivuz::runtime::INERT_CALLBACK_ID);
  EXPECT_FALSE(arena.get(rizi_vivuz::runtime::INERT_CALLBACK_ID).has_value());
  arena.begin();
  // The first entry of a real build still gets 0, so the inert push before it used up no number.
  EXPECT_EQ(arena.push(entry(2)), 0u);
  arena.clear_pending();  // the build stays open, numbering goes on
  EXPECT_EQ(arena.push(entry(3)), 1u);
  arena.commit();
  EXPECT_FALSE(arena.get(0).has_value());
  EXPECT_TRUE(arena.get(1).has_value());
  arena.clear();
  EXPECT_EQ(arena.committed_count(), 0u);
}

TEST(CallbackArena, DroppingASnapshotRemovesExactlyItsGeneration) {
  Arena arena;
  uint64_t generations[4];
  for (uint64_t& g : generations) {
    g = arena.begin();
    // Each entry carries its generation as its value. The four builds of 700 use ids 0 to 2799,
    // with build k starting at 700 * k.
    for (int i = 0; i < 700; ++i) arena.push(entry(static_cast<int>(g)));
    arena.commit();
  }
  arena.remove_generation(generations[1]);
  arena.remove_generation(generations[3]);
  for (uint64_t id = 0; id < 2800; ++id) {
    auto e = arena.get(id);
    // Builds 1 and 3 are gone, which leaves 0 to 699 and 1400 to 2099. For id 1400, id / 700 is 2,
    // the third build.
    bool kept = id < 700 || (id >= 1400 && id < 2100);
    ASSERT_EQ(e.has_value(), kept) << id;
    if (kept) EXPECT_EQ(static_cast<uint64_t>(e->callback), generations[id / 700]);
  }
  // Slots and table places freed by the removal serve later builds.
  arena.begin();
  // These take ids 2800 to 4199. With the 1400 entries that were kept, the total is 2800 again,
  // although the ids themselves are not reused.
  for (int i = 0; i < 1400; ++i) arena.push(entry(-1));
  arena.commit();
  EXPECT_EQ(arena.committed_count(), 2800u);
  EXPECT_EQ(arena.get(4199)->callback, -1);
  EXPECT_EQ(arena.get(0)->callback, static_cast<int>(generations[0]));
}

TEST(CallbackArena, RemovalByOwner) {
  zoda_test::app::TestApp t;
  t.update([](zoda::App& app) {
    auto a = app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
    auto b = app.new_entity<Blank>([](zoda::Context<Blank>&) { return Blank{}; });
    Arena arena;
    arena.begin();
    // The arena is given only a weak handle to the owner, so an entry does not keep its entity
    // alive.
    arena.push(Entry{std::nullopt, 1, a.any().downgrade(), {}});
    arena.push(Entry{std::nullopt, 2, b.any().downgrade(), {}});
    arena.commit();
    arena.begin();
    arena.push(Entry{std::nullopt, 3, a.any().downgrade(), {}});
    // Removal reaches both the open build and the committed entries: id 2 leaves the pending list
    // and id 0 the committed one, while b's id 1 stays.
    arena.remove_owner(a.entity_id());
    EXPECT_EQ(arena.pending_count(), 0u);
    arena.commit();
    EXPECT_FALSE(arena.get(0).has_value());
    EXPECT_TRUE(arena.get(1).has_value());
  });
}

TEST(CallbackArena, ExhaustedCountersAreFatal) {
  Arena arena;
  arena.set_counters_for_test(UINT64_MAX, 0);
  EXPECT_FATAL(arena.begin(), "a shell runtime exhausted its callback generations");
  // The first argument sets the generation counter and the second the id counter. With generations
  // back at 0, begin succeeds and push is what hits the limit.
  arena.set_counters_for_test(0, UINT64_MAX);
  arena.begin();
  EXPECT_FATAL(arena.push(entry(1)), "a shell runtime exhausted its callback ids");
}

TEST(CallbackNames, ExactlyTheKnownHandlers) {
  const char* known[] = {"on_click", "on_hover", "on_change", "on_resize", "on_size_change", "on_confirm",
                         "on_dismiss", "on_step", "on_item_click", "on_item_secondary_click", "on_link_click",
                         "on_mouse_move", "on_mouse_down_out", "on_key_down", "on_key_up", "on_modifiers_changed",
                         "on_drop", "on_scroll_wheel", "on_open_change", "token", "on_token_click", "on_token_hover",
                         "tab_bar", "empty_group", "drop_indicator", "dock"};
  // A known name maps to itself. The lookup is exact, so a different case, a missing letter or a
  // trailing space finds nothing.
  for (const char* name : known) EXPECT_EQ(qjs::callback_op_name(std::string(name)), name);
  for (const char* name : {"on_clicked", "onclick", "on_clic", "", "Dock", "dock "})
    EXPECT_FALSE(qjs::callback_op_name(name).has_value()) << name;
}

TEST(CallbackArguments, NestedListsBecomeArrays) {
  auto rt = isolated_runtime();
  using Arg = qjs::CallbackArgument;
  Arg arg{Arg::List{Arg{1.0}, Arg{std::string("a")}, Arg{Arg::List{Arg{true}}}}};
  auto json = rt->with_js([&](JSContext* ctx) -> qjs::EngineResult<std::string> {
    auto v = qjs::callback_argument_to_js(ctx, arg);
    if (!v) return std::unexpected(v.error());
    JSValue s = JS_JSONStringify(ctx, *v, JS_UNDEFINED, JS_UNDEFINED);
    const char* c = JS_ToCString(ctx, s);
    // The text is copied before JS_FreeCString releases the engine's buffer.
    std::string out = c;
    JS_FreeCString(ctx, c);
    JS_FreeValue(ctx, s);
    JS_FreeValue(ctx, *v);
    return out;
  });
  EXPECT_EQ(json, R"([1,"a",[true]])");
}

// Notes which callback ids arrive and ignores the payload. The vector is not owned, so it must
// outlive the runtime that holds this dispatcher.
struct Recorder : qjs::HostEventDispatch {
  std::vector<uint64_t>* seen;
  explicit Recorder(std::vector<uint64_t>* s) : seen(s) {}
  void dispatch(uint64_t callback, zoda::Box, zoda::Window&, zoda::App&) override { seen->push_back(callback); }
};

TEST(CallbackRoutes, RoutesMapToTheirRuntimeUntilTheLastHolderGoes) {
  using rizi_vivuz::script_callback::ScriptCallbackRoute;
  WindowApp w;
  // The counter is pushed to its end further down and put back from this value, so later tests on
  // the same thread can still create routes.
  uint64_t saved = rizi_vivuz::script_callback::next_route_for_test();
  std::vector<uint64_t> seen;
  auto rt = isolated_runtime();
  rt->set_host_event_dispatch(std::make_unique<Recorder>(&seen));
  // The route holds the runtime weakly. 42 is the callback id that emit hands to the dispatcher,
  // separate from the route's own id.
  auto route = ScriptCallbackRoute::make(rt.downgrade(), 42);
  EXPECT_EQ(route->id(), saved);
  auto gone = ScriptCallbackRoute::make(isolated_runtime().downgrade(), 7);  // its runtime is already gone
  w.in_window([&](zoda::Window& window, zoda::App& app) {
    route->emit(zoda::Box(), window, app);
    gone->emit(zoda::Box(), window, app);  // inert
  });
  // Exactly one dispatch: the route whose runtime is gone adds nothing and does not fail.
  EXPECT_EQ(seen, std::vector<uint64_t>{42});
  uint64_t id = route->id();
  // Both handles share one route, so resetting the first leaves it registered and resetting the
  // second removes it.
  auto copy = route;
  route.reset();
  EXPECT_TRUE(rizi_vivuz::script_callback::route_exists(id));
  copy.reset();
  EXPECT_FALSE(rizi_vivuz::script_callback::route_exists(id));
  gone.reset();
  rizi_vivuz::script_callback::set_next_route_for_test(UINT64_MAX);
  EXPECT_FATAL((void)ScriptCallbackRoute::make(rt.downgrade(), 1), "script callback route id space exhausted");
  rizi_vivuz::script_callback::set_next_route_for_test(saved);
}

TEST(CallbackRoutes, TheFirstRouteOfAThreadIsOne) {
  // Numbering is kept per thread, so a new thread shows the starting value whatever earlier tests
  // have used. An empty runtime handle is enough to be given an id.
  std::thread([] {
    auto route = rizi_vivuz::script_callback::ScriptCallbackRoute::make({}, 1);
    EXPECT_EQ(route->id(), 1u);
  }).join();
}

}  // namespace
