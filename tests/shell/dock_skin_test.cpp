// Script dock skins and panels: names, the data objects the chrome gets, the contexts the skin
// records, chrome calls in a layout-phase frame, panels built from classes or retained, and a
// class's release called once.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/base/dock/registry.h"
#include "kit/shell/dock/script_dock.h"
#include "kit/shell/scope/scope.h"
#include "kit/shell/view/script_view.h"
#include "tests/shell/shell_fixture.h"
#include "zoda/app/app.h"
#include "zoda/app/context.h"
#include "zoda/elements/div_element.h"

namespace dock_skin_test {

namespace sd = rizi_vivuz::dock;
using dedo_rive::dock::PanelState;
using support::json::Value;
using zoda::AnyElement;
using zoda::App;
using zoda::Window;

// Records the phase each chrome call ran in.
struct FakeChrome final : sd::DockChrome {
  std::vector<std::string> calls;
  // Writes one entry such as "tab_bar:layout", the call's name and then the phase at that moment,
  // so a single list checks both the order of calls and the frame they ran in.
  void note(const char* what) {
    calls.push_back(std::string(what) + ":" + std::string(rizi_vivuz::scope::phase_name(rizi_vivuz::scope::current_phase())));
  }
  AnyElement tab_bar(const sd::TabGroupContext&, Window&, App&) override {
    note("tab_bar");
    return zoda::element::into_any_element(zoda::div());
  }
  AnyElement empty_group(const sd::TabGroupContext&, Window&, App&) override {
    note("empty_group");
    return zoda::element::into_any_element(zoda::div());
  }
  AnyElement drop_indicator(const sd::DropIndicator&, Window&, App&) override {
    note("drop_indicator");
    return zoda::element::into_any_element(zoda::div());
  }
  // Hands back the content it was given, whereas the other chrome calls make an empty div.
  AnyElement dock(const sd::DockContext&, AnyElement content, Window&, App&) override {
    note("dock");
    return content;
  }
};

// A panel class whose answers are set by the test. `builds` decides whether a view is made and
// `saved` is what serialize returns, while `releases` and `restored` record what was called on it.
struct FakeClass final : sd::PanelScript {
  bool builds = true;
  std::optional<dedo_rive::dock::state::PanelInfo> saved;
  int releases = 0;
  std::vector<std::string> restored;
  // A panel without a class answers true here, so false shows that the class was really asked.
  bool closable() const override { return false; }
  std::optional<zoda::Entity<rizi_vivuz::view::ScriptView>> build(Window&, App& app) override {
    // No view means that the class cannot build the panel now, and build_panel then keeps the
    // saved state in a retained panel.
    if (!builds) return std::nullopt;
    return app.new_entity<rizi_vivuz::view::ScriptView>(
        [](zoda::Context<rizi_vivuz::view::ScriptView>&) { return rizi_vivuz::view::ScriptView(); });
  }
  std::optional<dedo_rive::dock::state::PanelInfo> serialize(const zoda::AnyEntity&, App&) override { return saved; }
  void deserialize(const zoda::Entity<rizi_vivuz::view::ScriptView>&, const Value& value, Window&, App&) override {
    // Kept as JSON text, so a restored string shows up with its quotes.
    restored.push_back(support::json::to_string(value));
  }
  void release(const zoda::AnyEntity&, Window&, App&) override { ++releases; }
};

TEST(DockNames, PrefixesAndRegistration) {
  EXPECT_EQ(std::string_view(sd::panel_name("notes", "files")), "shell:notes/files");
  EXPECT_EQ(std::string_view(sd::intern("a")), std::string_view(sd::intern("a")));
  shell_test::WindowApp w;
  w.t.update([](App& app) {
    // A name that already carries the "shell:" prefix is left as it is, while the bare "files"
    // below gains it. Adding it twice would give a name that matches no registered panel.
    EXPECT_EQ(std::string_view(sd::ScriptPanel::make("shell:x/y", app.new_entity<rizi_vivuz::view::ScriptView>(
        [](zoda::Context<rizi_vivuz::view::ScriptView>&) { return rizi_vivuz::view::ScriptView(); }), app).name),
              "shell:x/y");
    EXPECT_EQ(std::string_view(sd::ScriptPanel::make("files", app.new_entity<rizi_vivuz::view::ScriptView>(
        [](zoda::Context<rizi_vivuz::view::ScriptView>&) { return rizi_vivuz::view::ScriptView(); }), app).name),
              "shell:files");
    auto cls = std::make_shared<FakeClass>();
    // Registration answers the full prefixed name, and that same name is the key of the factory in
    // the app's registry.
    EXPECT_EQ(std::string_view(sd::register_panel("notes", "files", cls, app)), "shell:notes/files");
    EXPECT_TRUE(dedo_rive::dock::PanelRegistry::global_mut(app).factories.contains("shell:notes/files"));
  });
}

TEST(DockData, GroupsIndicatorsAndDocks) {
  shell_test::WindowApp w;
  w.t.update([](App& app) {
    sd::TabGroupContext group;
    group.node = dedo_rive::dock::layout::NodeId{42};
    group.zoomed = true;
    // The group holds one panel, at index 0, so index 1 points past the end. The data passes the
    // index on unchanged, and the tab reports active as false.
    group.active_index = 1;
    auto view = app.new_entity<rizi_vivuz::view::ScriptView>(
        [](zoda::Context<rizi_vivuz::view::ScriptView>&) { return rizi_vivuz::view::ScriptView(); });
    auto panel = app.new_entity<sd::ScriptPanel>(
        [&](zoda::Context<sd::ScriptPanel>&) { return sd::ScriptPanel::make("files", view, app); });
    group.panels.push_back(dedo_rive::dock::panel_handle(panel));
    Value data = sd::tab_group_data(group, app);
    // The whole text is compared, which pins member order and number form: node and panel ids are
    // floating point (42.0), indexes are integers (1). The panel's id is handed out at run time,
    // so the expected text formats the actual one. The tab is closable though the group is not, as
    // the two flags are separate.
    EXPECT_EQ(support::json::to_string(data),
              R"({"node":42.0,"active_index":1,"zoomed":true,"collapsed":false,"locked":true,"draggable":false,)"
              R"("droppable":false,"closable":false,"tabs":[{"index":0,"name":"shell:files","id":)" +
                  support::json::format_f64(double(uint64_t(group.panels[0]->panel_id()))) +
                  R"(,"active":false,"visible":true,"closable":true,"zoomable":true}]})");
    sd::DropIndicator indicator;
    indicator.zone = dedo_rive::dock::DropZone::Center;
    indicator.bounds = {{zoda::px(1), zoda::px(2)}, {zoda::px(3), zoda::px(4)}};
    // The center is not a side dock, so its placement is null, while the left zone below gives
    // "left". The `from` and `to` rectangles were never set and come out as zeros rather than
    // being left out.
    EXPECT_EQ(support::json::to_string(sd::drop_indicator_data(indicator)),
              R"({"placement":null,"bounds":{"x":1.0,"y":2.0,"width":3.0,"height":4.0},)"
              R"("from":{"x":0.0,"y":0.0,"width":0.0,"height":0.0},"to":{"x":0.0,"y":0.0,"width":0.0,"height":0.0}})");
    indicator.zone = dedo_rive::dock::DropZone::Left;
    EXPECT_EQ(*sd::drop_indicator_data(indicator).find("placement"), Value("left"));
    sd::DockContext left;
    left.placement = sd::DockPlacement::Left;
    left.size = 240;
    left.open = true;
    // Only the three fields above are set, so `collapsible` shows its default, false. The size is
    // written as floating point, 240.0.
    EXPECT_EQ(support::json::to_string(sd::dock_data(left)),
              R"({"placement":"left","size":240.0,"open":true,"collapsible":false})");
  });
}

TEST(DockSkin, ChromeRunsInALayoutFrameAndTheSkinRecordsWhatItDrew) {
  shell_test::WindowApp w;
  auto chrome = std::make_shared<FakeChrome>();
  // The skin shares the chrome with the test, so the calls it makes can be read from `chrome`
  // afterwards.
  sd::ScriptDockSkin skin(chrome);
  w.in_window([&](Window& window, App& app) {
    sd::TabGroupContext group;
    // The contexts are looked up by this node number later on, as `tab_group(5)`.
    group.node = dedo_rive::dock::layout::NodeId{5};
    (void)skin.render_tab_bar(group, window, app);
    (void)skin.render_empty(group, window, app);
    (void)skin.render_drop_indicator(sd::DropIndicator{}, window, app);
    sd::DockContext bottom;
    bottom.placement = sd::DockPlacement::Bottom;
    (void)skin.render_dock(bottom, zoda::element::into_any_element(zoda::div()), window, app);
    EXPECT_EQ(rizi_vivuz::scope::current_phase(), std::nullopt);  // every frame was left
  });
  // One entry for each render call, in order, all in the layout phase although the test entered no
  // frame: the skin enters one around each chrome call.
  EXPECT_EQ(chrome->calls,
            (std::vector<std::string>{"tab_bar:layout", "empty_group:layout", "drop_indicator:layout", "dock:layout"}));
  // What was drawn can be looked up, by node number for groups and by placement for docks. Node 6
  // and the left dock were never drawn, so they have no entry.
  EXPECT_TRUE(skin.contexts->tab_group(5));
  EXPECT_FALSE(skin.contexts->tab_group(6));
  EXPECT_TRUE(skin.contexts->dock(sd::DockPlacement::Bottom));
  EXPECT_FALSE(skin.contexts->dock(sd::DockPlacement::Left));
  // The tab groups' renderer is a copy sharing the contexts.
  w.in_window([&](Window& window, App& app) {
    auto groups = skin.tab_group_renderer(window, app);
    // The renderer comes back through a base pointer, so the cast is needed to reach its contexts.
    // Sharing one object means that what the copy records while drawing is found through the
    // original skin too.
    auto* copy = dynamic_cast<sd::ScriptDockSkin*>(groups.get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(ptr_eq(copy->contexts, skin.contexts));
  });
  // Clearing drops the recorded groups, so a lookup cannot find one from an earlier drawing.
  skin.contexts->clear();
  EXPECT_FALSE(skin.contexts->tab_group(5));
}

TEST(DockPanels, RetainedStateSurvivesAndReleaseRunsOnce) {
  shell_test::WindowApp w;
  auto cls = std::make_shared<FakeClass>();
  PanelState saved("shell:notes/files");
  saved.info.variant = dedo_rive::dock::state::PanelInfo::Panel{Value("scroll 12")};
  w.in_window([&](Window& window, App& app) {
    // With the class unable to build, the panel is retained. Its dump must equal the saved state
    // exactly, or saving the layout in the meantime would lose the panel's data. Its closable
    // answer is true, so the class's false is not used.
    cls->builds = false;
    dedo_rive::dock::PanelHandle retained = sd::build_panel(sd::intern("shell:notes/files"), cls, saved, window, app);
    EXPECT_EQ(retained->dump(app), saved);
    EXPECT_TRUE(retained->closable(app));
    cls->builds = true;
    // The same saved state now goes to a class that can build. The class receives the saved value
    // once, after the view exists, and its own closable answer applies.
    dedo_rive::dock::PanelHandle built = sd::build_panel(sd::intern("shell:notes/files"), cls, saved, window, app);
    EXPECT_EQ(cls->restored, std::vector<std::string>{R"("scroll 12")"});
    EXPECT_FALSE(built->closable(app));
    // No serialize result: the name and the default information.
    EXPECT_EQ(built->dump(app), PanelState("shell:notes/files"));
    // The class's answer is changed after the panel was built and the next dump shows it, so dump
    // asks the class each time and keeps no earlier result.
    cls->saved = dedo_rive::dock::state::PanelInfo{dedo_rive::dock::state::PanelInfo::Panel{Value(3)}};
    EXPECT_EQ(built->dump(app).info, *cls->saved);
    // Removal is reported twice on purpose: the class's release must still run once, since it may
    // tear down things that cannot be torn down again.
    built->on_removed(window, app);
    built->on_removed(window, app);
    EXPECT_EQ(cls->releases, 1);
    // A null saved value is not handed to the class.
    PanelState blank("shell:notes/files");
    (void)sd::build_panel(sd::intern("shell:notes/files"), cls, blank, window, app);
    // The count is still 1 from the earlier build, so the blank state added no call.
    EXPECT_EQ(cls->restored.size(), 1u);
  });
}

// Slots nest like a stack, and taking looks at the innermost one alone. With no slot open there is
// nothing to take.
TEST(DockContent, TheSlotGivesItsContentOnceAndRestoresTheOuterOne) {
  EXPECT_FALSE(sd::take_dock_content());
  {
    sd::ContentSlot outer(zoda::element::into_any_element(zoda::div()));
    {
      sd::ContentSlot inner(zoda::element::into_any_element(zoda::div()));
      EXPECT_TRUE(sd::take_dock_content());
      // The first take emptied the inner slot. The second answers nothing and does not fall
      // through to the outer slot, whose content would otherwise be drawn in the wrong dock.
      EXPECT_FALSE(sd::take_dock_content());
    }
    // Leaving the inner block put the outer slot back with its content still untaken.
    EXPECT_TRUE(sd::take_dock_content());
  }
  // Once the last slot has gone the state is as it was at the start, so nothing leaks into later
  // drawing.
  EXPECT_FALSE(sd::take_dock_content());
}

}  // namespace dock_skin_test
