// What counts as shown, and where the keyboard goes back to.
#include "tests/app/window/window_fixture.h"

namespace window_visible_test {

using namespace window_test;

class Shown : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    for (const char* mod : {"head", "notes", "clip"}) add_mod(mod);
    w = open();
    w->layout = *layout::Node::parse(R"({"id": "root", "type": "row", "children": [
      {"id": "a", "type": "block", "content": {"tab": "active", "pane": {"header": {"content": {"mod": "head"}}}}},
      {"id": "b", "type": "block", "content": {"tab": "active"}},
      {"id": "gone", "type": "block", "hidden": true, "content": {"mod": "notes"}}],
      "floating": [{"id": "f1", "content": {"terminal": "t/float"}}, {"id": "f2", "hidden": true, "content": {"mod": "clip"}}]})");
    w->model.add_space("sp1", "", "/w", model::Tab::with_terminal("tb1", "", "p1", "t/1"));
    w->model.split("p1", layout::Direction::Right, "p2", "t/2");
    w->model.tab_of_mut("p1")->focus("p1");
    w->model.active = "sp1";
  }
  std::vector<std::string> terminal_keys() const {
    std::vector<std::string> out;
    for (const auto& [key, address] : w->visible().terminals) out.push_back(key);
    return out;
  }
  std::vector<std::string> copy_keys() const {
    std::vector<std::string> out;
    for (const auto& [key, instance] : w->visible().copies) out.push_back(key);
    return out;
  }
  std::shared_ptr<window::AppWindow> w;
};

TEST_F(Shown, TheTabAreaShowsTheActiveTabOnceAndHiddenPartsNothing) {
  EXPECT_EQ(terminal_keys(), (std::vector<std::string>{"float:f1", "p1", "p2"}));
  EXPECT_EQ(copy_keys(), (std::vector<std::string>{"p1#frame", "p2#frame"}));
}

TEST_F(Shown, AZoomedPaneShowsAloneWhileItExists) {
  w->model.tab_of_mut("p1")->zoomed = "p2";
  EXPECT_EQ(terminal_keys(), (std::vector<std::string>{"float:f1", "p2"}));
  EXPECT_EQ(copy_keys(), std::vector<std::string>{"p2#frame"});
  w->model.tab_of_mut("p1")->zoomed = "nothing";
  EXPECT_EQ(terminal_keys(), (std::vector<std::string>{"float:f1", "p1", "p2"}));
}

TEST_F(Shown, OnlyLoadedShownCopiesReceiveCommands) {
  runtime->failing.insert("notes");
  w->open_overlay("o1", parse_json(R"({"mod": "notes", "kind": "window"})"));
  w->sync();
  std::set<uint64_t> expected;
  for (const char* key : {"p1#frame", "p2#frame"}) expected.insert(*w->copies.at(key).view);
  EXPECT_EQ(world->shown(), expected) << "the overlay's copy failed to load";
}

TEST_F(Shown, ALayoutSwitchClosesTheLayoutsCopiesButKeepsModPanesAndOverlays) {
  layout::Node note("m1", layout::Kind::block(layout::Content{layout::Content::Mod{"notes", Value()}}));
  w->model.add_tab("sp1", model::Tab::with_pane("tb2", "", std::move(note)));
  w->open_overlay("o1", parse_json(R"({"mod": "notes", "kind": "dialog"})"));
  w->sync();
  ASSERT_TRUE(w->copies.contains("p1#frame"));
  w->drop_layout_copies();
  EXPECT_FALSE(w->copies.contains("p1#frame"));
  EXPECT_TRUE(w->copies.contains("m1"));
  EXPECT_TRUE(w->copies.contains("overlay:o1"));
}

TEST_F(Shown, RestoringFocusPrefersTheNewestDialogThenTheShownBlockThenThePane) {
  w->sync();
  w->open_overlay("pop", parse_json(R"({"kind": "popup", "mod": "notes"})"));
  w->open_overlay("dlg", parse_json(R"({"mod": "notes"})"));
  w->focused_block = "m1";
  ui->holder = 0;
  w->restore_focus();
  EXPECT_EQ(ui->holder, w->overlays.back().focus);

  w->remove_overlay("dlg");
  w->remove_overlay("pop");
  w->focused_block = "not shown";
  w->restore_focus();
  EXPECT_EQ(ui->holder, w->terms.at("p1").view->own_focus()) << "a block that is not shown is passed over";

  // The find field takes the keyboard while it is open.
  auto* view = static_cast<FakeView*>(w->terms.at("p1").view.get());
  view->find = 4242;
  w->restore_focus();
  EXPECT_EQ(ui->holder, 4242u);

  // A layout of mods only leaves the keyboard with the window.
  w->layout = *layout::Node::parse(R"({"id": "r", "type": "block", "content": {"mod": "notes"}})");
  w->restore_focus();
  EXPECT_EQ(ui->holder, w->focus);
}

TEST_F(Shown, TakingFocusBackLeavesItWhereThePersonPutIt) {
  w->sync();
  w->focused_pane = "p2";
  ui->holder = 999;  // a mod's text field
  w->refocus_pane();
  EXPECT_EQ(ui->holder, 999u);
  ui->holder = w->focus;
  w->refocus_pane();
  EXPECT_EQ(ui->holder, w->terms.at("p2").view->own_focus());
}

TEST_F(Shown, KeyboardCommandsFollowTheTerminalHoldingTheKeyboard) {
  w->sync();
  EXPECT_EQ(w->focused_terminal(w->terms.at("float:f1").view->own_focus()), "float:f1");
  w->focused_pane.reset();
  EXPECT_EQ(w->focused_terminal(0), "p1");
  w->focused_pane = "p2";
  EXPECT_EQ(w->focused_terminal(0), "p2");
}

// An agent block shows the shown agent under the block's id unless that agent has a pane of its
// own; its address counts as shown either way, and the keyboard goes to its view.
TEST_F(Shown, AnAgentBlockShowsTheShownAgent) {
  w->layout = *layout::Node::parse(R"({"id": "ag", "type": "block", "content": {"agent": "main"}})");
  auto addresses = [&] { return w->visible_addresses(); };

  // No agent to show: the block adds nothing and the keyboard stays with the window.
  EXPECT_TRUE(w->visible().terminals.empty());
  EXPECT_TRUE(addresses().empty());
  w->sync();
  w->restore_focus();
  EXPECT_EQ(ui->holder, w->focus);

  // A paneless agent is shown by the block itself.
  w->facts["t/loose"] = Value::object();
  w->focused_agent = "t/loose";
  window::Visible shown = w->visible();
  ASSERT_EQ(shown.terminals.size(), 1u);
  EXPECT_EQ(shown.terminals.begin()->first, "ag");
  EXPECT_EQ(shown.terminals.begin()->second, "t/loose");
  // Once as the block's terminal and once as the shown agent: the list may repeat an address.
  EXPECT_EQ(addresses(), (std::vector<std::string>{"t/loose", "t/loose"}));
  w->sync();
  ASSERT_TRUE(w->terms.contains("ag") && w->terms.at("ag").view);
  EXPECT_EQ(ui->holder, w->terms.at("ag").view->own_focus()) << "sync gives the block's view the keyboard";
  ui->holder = 0;
  w->restore_focus();
  EXPECT_EQ(ui->holder, w->terms.at("ag").view->own_focus());

  // An agent with a pane adds no entry through the block, but its address is still shown.
  w->facts["t/1"] = Value::object();
  w->focused_agent = "t/1";
  EXPECT_TRUE(w->visible().terminals.empty());
  EXPECT_EQ(addresses(), std::vector<std::string>{"t/1"});
}

}  // namespace window_visible_test
