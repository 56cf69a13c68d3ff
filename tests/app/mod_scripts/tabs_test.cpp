// The tab bar through the harness: press, release and double press on tabs, the wheel, and the
// side panel remembered per space.
#include <string>
#include <variant>
#include <vector>

#include "tests/app/mod_scripts/mod_harness.h"

namespace {

std::string space_json(const char* id, int index, bool active) {
  return std::string(R"({"id":")") + id + R"(","index":)" + std::to_string(index) + R"(,"name":")" + id +
         R"(","named":true,"folder":"","machine":null,"branch":null,"active":)" + (active ? "true" : "false") +
         R"(,"status":null,"tabs":[{"id":")" + id + R"(-a","index":1,"name":"build","active":true,"zoomed":false,
         "status":null},{"id":")" + id + R"(-b","index":2,"name":"logs","active":false,"zoomed":false,"status":null}]})";
}

std::string spaces_json(bool first_active) {
  return "[" + space_json("s1", 1, first_active) + "," + space_json("s2", 2, !first_active) + "]";
}

// The main layout's side panel: hidden, or showing `panel` in its stack.
std::string layout_json(const char* panel) {
  return std::string(R"({"id":"root","children":[{"id":"panel","hidden":)") + (panel ? "false" : "true") +
         R"(,"children":[{"id":"panel-body","active":")" + (panel ? panel : "files") + R"(","children":[]}]}]})";
}

class TabBar : public mod_harness::ModHarness {
 protected:
  // One phase of a left press on the element `target`: the button going down, or coming up.
  void mouse(std::string_view target, bool down) {
    with_snapshot([&](const mod_harness::qjs::SnapshotInner& snapshot, zoda::Window& w, zoda::App& app) {
      const std::vector<uint32_t> path = path_to(snapshot.description, snapshot.root, target);
      ASSERT_FALSE(path.empty()) << target;
      (void)bubble(snapshot, path, app, [&](const rizi_vivuz::materialize::Behavior& b, auto call) {
        for (const auto& [on, callback] : down ? b.on_mouse_down : b.on_mouse_up)
          if (on == MouseButton::Left)
            call([&, callback] { runtime->dispatch_mouse_button(callback, MouseButton::Left, 1, {}, nullptr, {}, w, app); });
      });
    });
    t.run_until_parked();
  }
};

}  // namespace

TEST_F(TabBar, PressReleaseDoublePressAndTheWheel) {
  ASSERT_TRUE(load("tabs"));
  publish("spaces", spaces_json(true));
  (void)render();
  (void)commands_run();

  struct Case {
    const char* what;
    std::vector<std::pair<const char*, bool>> phases;  // element, down
    int wheel;                                         // a wheel turn after the phases, 0 for none
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"press and release on one tab", {{"tab-s1-b", true}, {"tab-s1-b", false}}, 0, {R"(tab.select {"id":"s1-b"})"}},
      {"released on another tab", {{"tab-s1-b", true}, {"tab-s1-a", false}}, 0, {R"(tab.move {"id":"s1-b","index":1})"}},
      {"a release without a press", {{"tab-s1-a", false}}, 0, {}},
      {"a double press", {{"tab-s1-a", true}, {"tab-s1-a", false}, {"tab-s1-a", true}, {"tab-s1-a", false}}, 0,
       {R"(tab.select {"id":"s1-a"})", R"(tab.rename {"id":"s1-a"})", R"(tab.select {"id":"s1-a"})"}},
      {"wheel up", {}, 3, {"tab.prev {}"}},
      {"wheel down", {}, -3, {"tab.next {}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [target, down] : c.phases) mouse(target, down);
    if (c.wheel) EXPECT_TRUE(wheel("tab-s1-a", float(c.wheel)));
    std::vector<std::string> ran = commands_run();
    for (std::string& line : ran)
      if (line.ends_with(" null")) line.replace(line.size() - 4, 4, "{}");
    EXPECT_EQ(ran, c.want);
    advance(1000);  // presses this far apart are no double press
  }
  // Less than a pixel switches nothing.
  EXPECT_TRUE(wheel("tab-s1-a", 0.5f));
  EXPECT_EQ(commands_run(), std::vector<std::string>{});

  // The right button opens the tab's menu, "+" the new-tab menu; neither selects.
  EXPECT_TRUE(click("tab-s1-b", MouseButton::Right));
  EXPECT_TRUE(click("new"));
  std::vector<std::string> opened, ran;
  for (const auto& r : sent()) {
    if (const auto* open = std::get_if<mirvo_app::mods::Request::OpenOverlay>(&r.what))
      opened.push_back(support::json::to_string(open->request));
    else if (std::holds_alternative<mirvo_app::mods::Request::Run>(r.what))
      ran.push_back("run");
  }
  EXPECT_EQ(ran, std::vector<std::string>{});
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[0].find(R"("mod":"menu")"), std::string::npos) << opened[0];
  EXPECT_NE(opened[0].find(R"("width":200)"), std::string::npos) << opened[0];
  EXPECT_NE(opened[0].find(R"("target":{"tab":"s1-b","space":"s1"})"), std::string::npos) << opened[0];
  EXPECT_NE(opened[1].find(R"("mod":"new-menu")"), std::string::npos) << opened[1];
  EXPECT_NE(opened[1].find(R"("width":250,"height":512)"), std::string::npos) << opened[1];
}

TEST_F(TabBar, TheSidePanelIsRememberedPerSpace) {
  ASSERT_TRUE(load("tabs"));
  publish("layout", layout_json(nullptr));
  publish("spaces", spaces_json(true));
  (void)render();
  // Files opened in the first space.
  ASSERT_TRUE(click("panel-files"));
  EXPECT_EQ(commands_run(), (std::vector<std::string>{R"(layout.select {"stack":"panel-body","child":"files"})",
                                                       R"(layout.show {"id":"panel"})"}));
  publish("layout", layout_json("files"));
  (void)render();
  advance(2000);
  // The second space has no choice yet: the panel stays, and what shows is recorded for it; it
  // closes the panel there.
  publish("spaces", spaces_json(false));
  (void)render();
  EXPECT_EQ(commands_run(), std::vector<std::string>{});
  ASSERT_TRUE(click("panel-files"));
  EXPECT_EQ(commands_run(), std::vector<std::string>{R"(layout.hide {"id":"panel"})"});
  publish("layout", layout_json(nullptr));
  (void)render();
  advance(2000);
  (void)render();
  // Back in the first space its Files come back; back in the second the panel goes again.
  publish("spaces", spaces_json(true));
  (void)render();
  EXPECT_EQ(commands_run(), (std::vector<std::string>{R"(layout.select {"stack":"panel-body","child":"files"})",
                                                       R"(layout.show {"id":"panel"})"}));
  publish("layout", layout_json("files"));
  (void)render();
  advance(2000);
  publish("spaces", spaces_json(false));
  (void)render();
  EXPECT_EQ(commands_run(), std::vector<std::string>{R"(layout.hide {"id":"panel"})"});
}

// A panel that shows keeps its button while it is not offered (the welcome or the settings took
// it out), so that it can be closed; once hidden its button goes.
TEST_F(TabBar, AShownPanelNoLongerOfferedCanStillBeClosed) {
  mirvo_app::mods::shared_store()->set("workspace.panels", *support::json::parse(R"(["changes"])"));
  ASSERT_TRUE(load("tabs"));
  publish("spaces", spaces_json(true));
  publish("layout", layout_json("files"));
  ASSERT_TRUE(click("panel-files"));
  EXPECT_EQ(commands_run(), std::vector<std::string>{R"(layout.hide {"id":"panel"})"});
  publish("layout", layout_json(nullptr));
  const std::string text = render();
  EXPECT_EQ(text.find("panel-files"), std::string::npos) << text;
  EXPECT_NE(text.find("panel-changes"), std::string::npos) << text;
}
