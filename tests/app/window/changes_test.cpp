// Keeping, parking and killing terminals, changes applied only after the core answered, and
// what happens when a shown terminal ends.
#include "tests/app/log_capture.h"
#include "tests/app/window/terminals_fixture.h"

namespace window_changes_test {

using namespace window_test;

// Terminal t1 is shown in the focused pane p1, while its child "sub" runs without a pane. Most
// tests keep, park or kill one of these two.
class Changes : public TerminalsFixture {
 protected:
  void SetUp() override {
    TerminalsFixture::SetUp();
    one_space("t1");
    w->model.focus_pane("p1");
    w->facts["t1"] = Value::object();
    w->facts["sub"] = parse_json(R"({"name": "helper", "parent": "t1"})");
  }
};

TEST_F(Changes, KeepingAShownTerminalFocusesItsPane) {
  w->model.split("p1", layout::Direction::Right, "p2", "t2");
  // The requested place has no effect on a terminal that already has a pane: the reply names that
  // pane with no pending mark, and the core is not called.
  auto r = w->keep_terminal("t2", "tab");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, parse_json(R"({"pane": "p2"})"));
  EXPECT_EQ(w->model.focused_pane(), "p2");
  executor->pump();
  EXPECT_TRUE(core->calls.empty());
}

TEST_F(Changes, KeepRefusals) {
  EXPECT_EQ(w->keep_terminal("ghost", "tab").error(), "no running terminal \"ghost\"");
  w->facts["box/t9"] = Value::object();
  EXPECT_EQ(w->keep_terminal("box/t9", "tab").error(), "A terminal's pane must stay on its own machine.");
  // The rule holds both ways: a remote terminal is refused in a local space, and here the local
  // "sub" is refused in a space on "box". The machine is reset afterwards so that the next keep
  // gets past this check.
  w->model.spaces[0].machine = "box";
  EXPECT_EQ(w->keep_terminal("sub", "tab").error(), "A terminal's pane must stay on its own machine.");
  w->model.spaces[0].machine.reset();
  // This keep is left unanswered on purpose, so "sub" stays marked as changing and both a second
  // keep and a park are refused.
  ASSERT_TRUE(w->keep_terminal("sub", "tab"));
  EXPECT_EQ(w->keep_terminal("sub", "tab").error(), "This terminal already has a pane change in progress.");
  EXPECT_EQ(w->park_terminal("sub").error(), "This terminal already has a pane change in progress.");
  w->model.active.reset();
  w->facts["other"] = Value::object();
  EXPECT_EQ(w->keep_terminal("other", "tab").error(), "no space to keep it in");
}

TEST_F(Changes, AKeptTerminalGetsItsTabOnlyAfterTheCoreAnswered) {
  auto r = w->keep_terminal("sub", "left");
  ASSERT_TRUE(r);
  // The ids of the tab and pane are chosen before the core answers and returned with the pending
  // reply. The caller can hold on to them, since the later placement uses the same ones.
  EXPECT_EQ(*r->find("pending"), Value(true));
  const std::string tab = *r->find("tab")->as_string();
  const std::string pane = *r->find("pane")->as_string();
  EXPECT_FALSE(w->model.pane_of("sub")) << "nothing placed before the core answered";
  executor->pump();
  ASSERT_GE(core->calls.size(), 2u);
  // The labels go out first and the keep second, so a failed label can stop the change before the
  // core is told to keep the terminal.
  EXPECT_EQ(core->calls[0].params,
            parse_json(R"({"terminal": "sub", "labels": {"mirvo.space": "sp1", "mirvo.tab": ")" + tab + R"("}})"));
  EXPECT_EQ(core->calls[1].params, parse_json(R"({"terminal": "sub", "keep": true})"));
  EXPECT_EQ(core->count("terminal.keep"), 1u);
  EXPECT_EQ(w->model.pane_of("sub"), pane);
  // The new tab takes its name from the terminal's listed name.
  EXPECT_EQ(w->model.tab(tab)->name, "helper");
  EXPECT_EQ(w->model.focused_pane(), pane);
  EXPECT_FALSE(w->changing.contains("sub"));
  EXPECT_TRUE(w->pending_changes.empty());
}

TEST_F(Changes, KeepingBesideSplitsTheFocusedPane) {
  auto r = w->keep_terminal("sub", "right");
  ASSERT_TRUE(r);
  // Unlike "left", which made a tab of its own above, "right" names the existing tab tb1 in the
  // reply.
  EXPECT_EQ(*r->find("tab"), Value("tb1"));
  executor->pump();
  EXPECT_EQ(w->model.tab_of(*w->model.pane_of("sub"))->id, "tb1");
}

TEST_F(Changes, AFailedLabelSendsNoKeepAndChangesNothing) {
  core->answers["terminal.label"].push_back(std::unexpected(support::Error("terminal.label: no reply from core")));
  mirvo_test::LogCapture log;
  ASSERT_TRUE(w->keep_terminal("sub", "tab"));
  executor->pump();
  EXPECT_EQ(core->count("terminal.keep"), 0u);
  EXPECT_FALSE(w->model.pane_of("sub"));
  EXPECT_FALSE(w->changing.contains("sub"));
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(log.count("terminal change for sub failed: terminal.label: no reply from core"), 1u);
}

TEST_F(Changes, AKeepIntoASpaceClosedMeanwhileIsParkedAgain) {
  ASSERT_TRUE(w->keep_terminal("sub", "tab"));
  // The space disappears between the request and the answer. The first label call is the request
  // itself; the second empties both labels again, and the last keep is false, so no label points
  // at a space that is gone.
  w->model.remove_space("sp1");
  executor->pump();
  EXPECT_FALSE(w->model.pane_of("sub"));
  ASSERT_EQ(core->count("terminal.label"), 2u);
  EXPECT_EQ(last("terminal.label"), parse_json(R"({"terminal": "sub", "labels": {"mirvo.space": "", "mirvo.tab": ""}})"));
  EXPECT_EQ(last("terminal.keep"), parse_json(R"({"terminal": "sub", "keep": false})"));
}

TEST_F(Changes, ARemoteKeepHoldsMachineLocalLabels) {
  w->model.add_space("m1/sp2", "", "", model::Tab::with_terminal("m1/tb3", "", "m1/p1", "m1/t0"));
  w->model.spaces.back().machine = "m1";
  w->model.active = "m1/sp2";
  w->documents["m1"].loaded = true;
  w->facts["m1/t7"] = Value::object();
  ASSERT_TRUE(w->keep_terminal("m1/t7", "down"));
  executor->pump();
  // In the window these ids read m1/sp2 and m1/tb3. The labels drop the machine prefix, and the
  // window puts it back when it places the pane.
  EXPECT_EQ(*core->calls[0].params.find("labels"), parse_json(R"({"mirvo.space": "sp2", "mirvo.tab": "tb3"})"));
  EXPECT_EQ(w->model.tab_of(*w->model.pane_of("m1/t7"))->id, "m1/tb3");
}

TEST_F(Changes, ParkingRemovesThePaneAfterTheCoreAnswered) {
  auto r = w->park_terminal("t1");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, parse_json(R"({"pending": true, "terminal": "t1"})"));
  // The pane stays until the core has answered, so a failed park has nothing to restore.
  EXPECT_TRUE(w->model.pane_of("t1"));
  executor->pump();
  EXPECT_FALSE(w->model.pane_of("t1"));
  // A terminal without a pane is parked all the same.
  ASSERT_TRUE(w->park_terminal("sub"));
  executor->pump();
  EXPECT_EQ(core->count("terminal.keep"), 2u);
}

TEST_F(Changes, AMissingReplyIsAFailure) {
  ASSERT_TRUE(w->park_terminal("t1"));
  // An empty reply in place of the real one must count as a failure: the pane stays and one notice
  // is shown.
  w->pending_changes.at("t1").reply = {};  // the reply's channel is gone
  executor->pump();
  EXPECT_TRUE(w->model.pane_of("t1"));
  EXPECT_EQ(toasts().size(), 1u);
}

TEST_F(Changes, KillTakesPanelessSubAgentsOneAfterTheOther) {
  // "sub2" is reached through "sub", so the search follows children of children. An empty space
  // label counts as having no space, and so does the number on "odd"; "own" names a space in text
  // and is spared.
  w->facts["sub2"] = parse_json(R"({"parent": "sub", "labels": {"mirvo.space": ""}})");
  w->facts["own"] = parse_json(R"({"parent": "t1", "labels": {"mirvo.space": "sp9"}})");
  w->facts["odd"] = parse_json(R"({"parent": "t1", "labels": {"mirvo.space": 4}})");
  w->kill({"t1"});
  // All targets are marked false before the first answer, and each turns true when its own kill
  // succeeds.
  EXPECT_EQ(w->killed, (std::map<std::string, bool>{{"t1", false}, {"sub", false}, {"sub2", false}, {"odd", false}}));
  ASSERT_EQ(executor->jobs.size(), 1u) << "one core call at a time";
  executor->pump();
  std::vector<std::string> order;
  for (const auto& call : core->calls) order.push_back(*call.params.find("terminal")->as_string());
  // The terminal asked for goes first, and "sub2" comes after its parent "sub".
  EXPECT_EQ(order, (std::vector<std::string>{"t1", "odd", "sub", "sub2"}));
  EXPECT_TRUE(w->killed.at("t1"));
}

TEST_F(Changes, AFailedKillIsToldNotDropped) {
  core->answers["terminal.kill"].push_back(std::unexpected(support::Error("terminal.kill: lost the core")));
  mirvo_test::LogCapture log;
  w->kill({"t1"});
  executor->pump();
  // The failed target loses its mark instead of staying at false, so it no longer counts as being
  // killed.
  EXPECT_FALSE(w->killed.contains("t1"));
  EXPECT_TRUE(w->killed.at("sub")) << "the next target is still tried";
  ASSERT_EQ(toasts().size(), 1u);
  EXPECT_EQ(log.count("cannot end terminal t1: terminal.kill: lost the core"), 1u);
}

TEST_F(Changes, AnEndedTerminalLeavesItsPaneOnlyForAFinalReason) {
  w->model.split("p1", layout::Direction::Right, "p2", "t2");
  w->sync();
  auto* view = dynamic_cast<FakeView*>(w->terms.at("p1").view.get());
  ASSERT_NE(view, nullptr);
  // A lost connection does not say that the terminal itself is over, so the pane stays; "killed"
  // is final and removes it.
  view->ended = "connection reset";
  w->terminal_ended("p1");
  EXPECT_TRUE(w->model.address_of("p1"));
  view->ended = "killed";
  w->terminal_ended("p1");
  EXPECT_FALSE(w->model.address_of("p1"));
  // A swapped-in view's end only ends the swap.
  w->pane_terms["p2"] = "t1";
  // The "#swap" suffix marks the view that stood in for the pane's own terminal. Only the
  // pane_terms entry goes, and p2 keeps t2.
  w->terminal_ended("p2#swap");
  EXPECT_FALSE(w->pane_terms.contains("p2"));
  EXPECT_TRUE(w->model.address_of("p2"));
}

TEST_F(Changes, AnEndedPeekClosesOnlyTheDialog) {
  w->peek_terminal("sub");
  ASSERT_EQ(w->overlays.size(), 1u);
  // The peek's terminal is known by the id of its layout block, which is no pane of the model, so
  // its end can only close the dialog.
  const std::string block = w->overlays[0].layout->children()[1].id;
  w->terminal_ended(block);
  EXPECT_TRUE(w->overlays.empty() || w->overlays[0].id != "terminal-peek");
  EXPECT_TRUE(w->model.address_of("p1"));
}

}  // namespace window_changes_test
