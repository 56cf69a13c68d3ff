// Panels and the panel registry: panel ids from entity ids, the defaults a panel type gets and its
// hooks reached through a handle, the registry's install, replacement and factories that
// register more, and placeholders standing in for panels nobody rebuilt (through a builder that
// asks the registry first, as loading a layout does), dumping exactly what they were made from.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "../motion/motion_window.h"
#include "kit/base/dock/panel.h"
#include "kit/base/dock/placeholder_panel.h"
#include "kit/base/dock/registry.h"
#include "kit/base/dock/state_convert.h"
#include "support/json.h"
#include "zoda/elements/div_element.h"

namespace kit_dock_panel_registry_test {
namespace {

using dedo_rive::dock::panel_handle;
using dedo_rive::dock::PanelBuildArgs;
using dedo_rive::dock::PanelFactoryFn;
using dedo_rive::dock::PanelHandle;
using dedo_rive::dock::PanelId;
using dedo_rive::dock::PanelInfo;
using dedo_rive::dock::PanelRegistry;
using dedo_rive::dock::PanelState;
using dedo_rive::dock::PlaceholderPanel;
using dedo_rive::dock::register_panel;
using dedo_rive::dock::panel::panel_id;
using zoda::App;
using zoda::Context;
using zoda::Window;

// A panel type that defines only what it must, and counts what reaches it.
struct Counter : dedo_rive::dock::Panel {
  // Serves both as the panel's name and as its whole dumped state, so tests can tell by name which
  // factory built a panel.
  std::string name;
  zoda::FocusHandle focus;
  // Goes up on activation and down on deactivation, so it holds the difference and not the number
  // of calls.
  int activations = 0;
  std::string panel_name(const App&) const { return name; }
  PanelState dump(const App&) const { return PanelState(name); }
  zoda::FocusHandle focus_handle(const App&) const { return focus; }
  void set_active(bool active, Window&, Context<Counter>&) { activations += active ? 1 : -1; }
  zoda::AnyElement render(Window&, Context<Counter>&) { return zoda::element::into_any_element(zoda::div()); }
};

// Creates a new entity on each call, so two counters with the same name are still different
// panels. The lambda refers to the local name and moves from it, so it has to run before this
// function returns.
PanelHandle counter(App& app, std::string name) {
  return panel_handle(app.new_entity<Counter>(
      [&](Context<Counter>& cx) { return Counter{{}, std::move(name), cx.app().focus_handle(), 0}; }));
}

// Puts the callable behind a shared pointer, the form in which the registry takes its factories.
dedo_rive::dock::PanelFactory factory(PanelFactoryFn f) { return zoda::make_rc<PanelFactoryFn>(std::move(f)); }

// The name is captured by value because the factory outlives this call, and it is copied for each
// panel, so one factory can build many.
dedo_rive::dock::PanelFactory named(std::string name) {
  return factory([name](PanelBuildArgs, Window&, App& app) -> std::optional<PanelHandle> { return counter(app, name); });
}

// Builds panels as loading does: the registry first, a placeholder when it answers none; keeps
// every panel so that saving can dump it.
struct RegistryBuilder final : dedo_rive::dock::PanelBuilder, dedo_rive::dock::PanelSource {
  // Window and app are only borrowed, so a builder must not be used after the in_window callback
  // that supplied them.
  Window& window;
  App& app;
  // Keyed by the panel's numeric id. The pane tree stores only ids, so this map is what leads from
  // an id back to its panel.
  std::unordered_map<uint64_t, PanelHandle> panels;

  RegistryBuilder(Window& w, App& a) : window(w), app(a) {}
  PanelId build(const PanelState& state, const PanelInfo& info) override {
    // An empty result covers both a name nobody registered and a factory that declined the state.
    std::optional<PanelHandle> built = PanelRegistry::build_panel(state.panel_name, PanelBuildArgs{{}, state, info}, window, app);
    PanelHandle panel = built ? std::move(*built) : PlaceholderPanel::build(state, app);
    // The id has to be read before the handle is moved into the map on the next line.
    const PanelId id = panel->panel_id();
    panels.emplace(static_cast<uint64_t>(id), std::move(panel));
    return id;
  }
  // The lookup uses at(), so an id this builder did not produce throws instead of adding an empty
  // entry.
  std::string panel_name(PanelId id) const override { return panels.at(static_cast<uint64_t>(id))->panel_name(app); }
  bool is_visible(PanelId id) const override { return panels.at(static_cast<uint64_t>(id))->visible(app); }
  PanelState dump(PanelId id) const override { return panels.at(static_cast<uint64_t>(id))->dump(app); }
};

struct PanelRegistryTest : testing::Test, kit_motion_test::MotionWindow {
  // Opens a window with an empty div as content, because the tests need a live window and app but
  // nothing drawn in them.
  void SetUp() override {
    open([](Window&, App&) { return zoda::element::into_any_element(zoda::div()); });
  }
};

TEST_F(PanelRegistryTest, PanelIdsComeFromTheEntityAndNotFromTheHandle) {
  // The first number fills the upper 32 bits and the second the lower 32: {3, 7} gives 3 * 2^32 +
  // 7 = 12884901895.
  EXPECT_EQ(panel_id(zoda::EntityId{3, 7}), PanelId{(uint64_t{3} << 32) | 7});
  t.update([&](App& app) {
    zoda::Entity<Counter> one =
        app.new_entity<Counter>([](Context<Counter>& cx) { return Counter{{}, "a", cx.app().focus_handle(), 0}; });
    PanelHandle first = panel_handle(one), second = panel_handle(one);
    // It has the same name as the first panel but is another entity, which shows that the name
    // plays no part in the id.
    PanelHandle other = counter(app, "a");
    EXPECT_EQ(first->panel_id(), second->panel_id());
    EXPECT_NE(first->panel_id(), other->panel_id());
    EXPECT_EQ(first->panel_id(), panel_id(one.entity_id()));
    EXPECT_EQ(first->as_any().entity_id(), one.entity_id());
    EXPECT_TRUE(first->as_any().downcast<Counter>());
    EXPECT_EQ(first->view().entity_id(), one.entity_id());
  });
}

// Counter defines neither closable, zoomable and visible nor the hooks for zooming, adding and
// removing, so these calls must be answered by what it inherits from Panel.
TEST_F(PanelRegistryTest, APanelTypeGetsTheDefaultsAndItsHooksRunInItsUpdate) {
  in_window([&](Window& window, App& app) {
    PanelHandle panel = counter(app, "Files");
    EXPECT_EQ(panel->panel_name(app), "Files");
    EXPECT_TRUE(panel->closable(app));
    EXPECT_TRUE(panel->zoomable(app));
    EXPECT_TRUE(panel->visible(app));
    panel->set_active(true, window, app);
    panel->set_active(true, window, app);
    panel->set_zoomed(true, window, app);  // the default: nothing
    panel->on_added_to({}, window, app);
    panel->on_removed(window, app);
    // The cast is valid only because counter() made this handle from an Entity<Counter>; it gives
    // access to the entity behind the type-erased handle.
    const auto& typed = static_cast<const dedo_rive::dock::panel::EntityPanel<Counter>&>(*panel);
    // Two activations and no deactivation add up to 2, so both calls reached the entity.
    EXPECT_EQ(typed.entity().read(app).activations, 2);
    EXPECT_EQ(panel->dump(app), PanelState("Files"));
  });
}

TEST_F(PanelRegistryTest, ASecondFactoryReplacesTheFirstAndReleasesIt) {
  in_window([&](Window& window, App& app) {
    PanelRegistry::init(app);
    // Serves as a probe: the factory below holds a copy, so the use count tells whether that
    // factory still exists. The number it points to is not used.
    auto released = std::make_shared<int>(0);
    register_panel(app, "Files", factory([token = std::shared_ptr<int>(released)](PanelBuildArgs, Window&, App& a)
                                             -> std::optional<PanelHandle> { return counter(a, "first"); }));
    EXPECT_EQ(released.use_count(), 2);
    // Registering under a name that is taken replaces the entry, so the old closure and its copy
    // of the probe must go.
    register_panel(app, "Files", named("second"));
    EXPECT_EQ(released.use_count(), 1) << "the replaced factory is released";
    PanelState state("Files");
    std::optional<PanelHandle> built = PanelRegistry::build_panel("Files", {{}, state, state.info}, window, app);
    ASSERT_TRUE(built);
    EXPECT_EQ((*built)->panel_name(app), "second");
    // A name without a factory is an ordinary outcome and gives an empty result, unlike a missing
    // registry, which throws.
    EXPECT_FALSE(PanelRegistry::build_panel("Nobody", {{}, state, state.info}, window, app));
    PanelRegistry::init(app);
    // One entry, because both registrations used the same name and the second init did not reset
    // the map.
    EXPECT_EQ(PanelRegistry::global_mut(app).factories.size(), 1u) << "init keeps an installed registry";
  });
}

TEST_F(PanelRegistryTest, AFactoryMayRegisterPanelsWhileItRuns) {
  in_window([&](Window& window, App& app) {
    // No init comes first, so register_panel has to install the registry itself. The factory
    // replaces its own entry while it runs, so its closure must stay alive until the call returns.
    register_panel(app, "Outer", factory([](PanelBuildArgs, Window&, App& a) -> std::optional<PanelHandle> {
                     register_panel(a, "Inner", named("inner"));
                     register_panel(a, "Outer", named("outer again"));  // even itself
                     return counter(a, "outer");
                   }));
    PanelState state("Outer");
    std::optional<PanelHandle> outer = PanelRegistry::build_panel("Outer", {{}, state, state.info}, window, app);
    ASSERT_TRUE(outer);
    // The running factory's own panel is returned; the replacement applies from the next build of
    // "Outer".
    EXPECT_EQ((*outer)->panel_name(app), "outer");
    // "Inner" is known only because the factory of "Outer" has run, so the order of these two
    // builds matters.
    std::optional<PanelHandle> inner = PanelRegistry::build_panel("Inner", {{}, state, state.info}, window, app);
    ASSERT_TRUE(inner);
    EXPECT_EQ((*inner)->panel_name(app), "inner");
  });
}

TEST_F(PanelRegistryTest, BuildingWithoutARegistryIsAProgrammingError) {
  in_window([&](Window& window, App& app) {
    PanelState state("Files");
    // The exception is the point here, so the unused result is discarded explicitly.
    EXPECT_THROW((void)PanelRegistry::build_panel("Files", {{}, state, state.info}, window, app), zoda::FatalError);
  });
}

TEST_F(PanelRegistryTest, PanelsNobodyRebuiltArePlaceholdersThatDumpExactlyTheirState) {
  // The saved panel's data keeps its keys in their order, and a child it had.
  std::expected<support::json::Value, support::json::ParseError> data =
      support::json::parse(R"({"zeta":1,"alpha":[true,null],"mid":{"b":2,"a":1}})");
  ASSERT_TRUE(data);
  // Carries a child as well as data, so a placeholder that kept only the name or only the payload
  // would fail the comparison below.
  PanelState saved("Preview", {PanelState("Nested")}, PanelInfo{PanelInfo::Panel{*data}});
  // A tab group of two with the second one active: one panel that cannot be rebuilt next to one
  // that can.
  PanelState group("TabPanel", {saved, PanelState("Files")}, PanelInfo{PanelInfo::Tabs{1}});

  in_window([&](Window& window, App& app) {
    // "Preview" is registered but its factory cannot use the state; "Files" builds.
    register_panel(app, "Preview",
                   factory([](PanelBuildArgs, Window&, App&) -> std::optional<PanelHandle> { return std::nullopt; }));
    register_panel(app, "Files", named("Files"));
    RegistryBuilder builder(window, app);
    // Asks the builder for each panel and keeps only the returned ids in the node, in the saved
    // order, so tabs.panels[0] stands for "Preview".
    dedo_rive::dock::layout::PaneNode node = dedo_rive::dock::state_convert::build_node(group, builder);
    const auto& tabs = std::get<dedo_rive::dock::layout::Tabs>(node.kind);
    ASSERT_EQ(tabs.panels.size(), 2u);

    const PanelHandle& placeholder = builder.panels.at(static_cast<uint64_t>(tabs.panels[0]));
    // While it stands in, the placeholder goes by a name of its own; the saved name "Preview"
    // appears only in its dump.
    EXPECT_EQ(placeholder->panel_name(app), "InvalidPanel");
    EXPECT_TRUE(placeholder->closable(app));
    EXPECT_TRUE(placeholder->zoomable(app));
    EXPECT_TRUE(placeholder->visible(app));
    // None of these calls may alter the stored state, which is why the dump is compared after
    // them.
    placeholder->set_active(true, window, app);
    placeholder->set_zoomed(true, window, app);
    placeholder->on_added_to({}, window, app);
    placeholder->on_removed(window, app);
    EXPECT_EQ(placeholder->dump(app), saved);
    EXPECT_EQ(placeholder->dump(app), saved) << "every time";
    EXPECT_EQ(dedo_rive::dock::state::to_json(placeholder->dump(app)), dedo_rive::dock::state::to_json(saved))
        << "the payload's key order included";
    EXPECT_TRUE(placeholder->as_any().downcast<PlaceholderPanel>());

    // Two placeholders of one state have focus handles of their own.
    PanelHandle twin = PlaceholderPanel::build(saved, app);
    // The focus handle belongs to the single placeholder and does not follow from the state it was
    // made from.
    EXPECT_NE(twin->focus_handle(app).id(), placeholder->focus_handle(app).id());

    // The full round trip: the node knows only ids, so the same builder must supply each panel's
    // dump, and the result must equal the saved group, placeholder included.
    EXPECT_EQ(dedo_rive::dock::state_convert::node_to_state(node, builder), group);
  });
}

}  // namespace
}  // namespace kit_dock_panel_registry_test
