// Agent attention: status words, alerts with sound and notification, seen markers, and the
// agent queries.
#include "src/mods/agent_order.h"
#include "src/window/terminals/terminals.h"
#include "tests/app/window/terminals_fixture.h"

namespace window_tending_test {

using namespace window_test;

// Puts terminal records into w->facts under their addresses, runs tend_terminals, and checks what
// the pass leaves in the model, the sounds and the overlays. Alerts come from a change between two
// passes, so the alert tests tend once with the old status and again with the new one. The fixture
// makes sp1 the active space: "seen" sits in its tab tb1, while "hidden" and "child" share tb2 as
// panes p2 and p3. Later tests read the agent order and focus, which also depend on an order kept
// in mods, outside the window.
class Tending : public TerminalsFixture {
 protected:
  void SetUp() override {
    TerminalsFixture::SetUp();
    w->layout = *layout::Node::parse(
        R"({"id": "root", "type": "row", "children": [{"id": "a", "type": "block", "content": {"tab": "active"}}]})");
    w->model.add_space("sp1", "front", "/w", model::Tab::with_terminal("tb1", "", "p1", "seen"));
    w->model.add_space("sp2", "back", "/w", model::Tab::with_terminal("tb2", "", "p2", "hidden"));
    w->model.split("p2", layout::Direction::Right, "p3", "child");
    w->model.active = "sp1";
    w->model.select_tab("tb1");
  }
  // Each terminal's record with a status word.
  void report(std::initializer_list<std::pair<const char*, const char*>> words) {
    for (const auto& [address, word] : words) {
      Value& record = w->facts[address];
      // Indexing may just have created the entry, so it is made an object before a field is set.
      // An existing object keeps its other fields, and a null word removes the status alone.
      if (!record.is_object()) record = Value::object();
      if (word) record.set("status", word);
      else record.erase("status");
    }
  }
  size_t toast_count() const { return toasts().size(); }
};

// Terminals already blocked when the window first looks at them raise nothing, yet their status is
// stored in the model for later passes to compare with.
TEST_F(Tending, TheFirstTendingIsSilent) {
  report({{"seen", "blocked"}, {"hidden", "blocked"}});
  w->tend_terminals(true);
  EXPECT_TRUE(w->tended_once);
  EXPECT_TRUE(sounds.empty());
  EXPECT_EQ(toast_count(), 0u);
  EXPECT_EQ(w->model.status("hidden"), model::Status::Blocked);
}

// Each row runs two passes. For "hidden" going from working to idle, the first pass records
// working, and the second must add one "done" sound and one toast. Blocked to error stays silent,
// but error to idle counts as finished, just as working to idle does.
TEST_F(Tending, AlertsByChange) {
  struct Case {
    const char* address;
    const char* before;
    const char* after;
    std::vector<std::string> sounds;
    size_t toasts;
  } cases[] = {
      {"seen", "working", "blocked", {"blocked"}, 0},     // visible: a sound, no notification
      {"hidden", "working", "idle", {"done"}, 1},         // hidden: finished
      {"seen", "working", "idle", {}, 0},                 // visible: nothing
      {"hidden", "blocked", "error", {}, 0},
      {"hidden", "error", "working", {}, 0},
      {"hidden", "error", "idle", {"done"}, 1},
      {"hidden", "working", "blocked", {"blocked"}, 1},
  };
  for (const Case& c : cases) {
    report({{c.address, c.before}});
    w->tend_terminals(false);
    // Drops whatever the "before" status raised, so that only the second pass is measured.
    sounds.clear();
    w->overlays.clear();
    report({{c.address, c.after}});
    w->tend_terminals(false);
    EXPECT_EQ(sounds, c.sounds) << c.address << " " << c.before << " -> " << c.after;
    EXPECT_EQ(toast_count(), c.toasts) << c.address << " " << c.before << " -> " << c.after;
    // The rows share one window. Without this reset, a status left by one row would be the
    // starting point of the next and could raise an alert of its own.
    w->facts.clear();
    w->tend_terminals(false);
    w->model.agents.clear();
  }
}

TEST_F(Tending, TheNotificationNamesTheAgentAndWhereItIs) {
  w->tend_terminals(false);
  w->facts["hidden"] = parse_json(R"({"status": "working", "report": {"app": "claude"}})");
  w->tend_terminals(false);
  // The app is empty in this report, yet the title below still says Claude Code: the name learned
  // from the earlier report is kept.
  w->facts["hidden"] = parse_json(R"({"status": "blocked", "report": {"app": ""}})");
  w->tend_terminals(false);
  // Has to stop the test on failure, because back() below must not be called on an empty list.
  ASSERT_EQ(toast_count(), 1u);
  // The overlay holds only a key; the text and the action are in the props of the copy stored
  // under that key.
  const Value& props = w->copies.at(w->overlays.back().copy_key).instance.props;
  EXPECT_EQ(*props.find("title"), Value("Claude Code needs you"));
  EXPECT_EQ(*props.find("body"), Value("back / 1"));
  EXPECT_EQ(*props.find("level"), Value("error"));
  EXPECT_EQ(*props.find("action"), parse_json(R"({"name": "agent.focus", "args": {"terminal": "hidden"}})"));
}

TEST_F(Tending, SubAgentsNeverAlertAndSettledTabsComeBack) {
  w->tend_terminals(false);
  w->facts["hidden"] = parse_json(R"({"status": "working"})");
  w->facts["child"] = parse_json(R"({"status": "working", "parent": "hidden"})");
  w->tend_terminals(false);
  w->model.settle("tb2", 5);
  ASSERT_TRUE(w->model.tab("tb2")->settled);
  // The same change from working to blocked that alerts for "hidden" further down. Having a parent
  // is what keeps it silent and leaves the tab settled.
  w->facts["child"] = parse_json(R"({"status": "blocked", "parent": "hidden"})");
  w->tend_terminals(false);
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(w->model.tab("tb2")->settled);
  w->facts["hidden"] = parse_json(R"({"status": "blocked"})");
  w->tend_terminals(false);
  EXPECT_EQ(sounds, (std::vector<std::string>{"blocked"}));
  EXPECT_FALSE(w->model.tab("tb2")->settled);
}

// The larger of label and local write wins: label 5 with local 7 gives 7, label 9 with local 7
// gives 9. A leading plus is accepted. A bare plus, a minus, letters, or 2^64, one above the
// largest uint64_t, count as no label, so "x" with local 3 gives 3.
TEST_F(Tending, SeenMarkers) {
  w->active = false;  // nothing is seen now, so only labels and local writes count
  struct Case {
    const char* label;
    std::optional<uint64_t> local;
    std::optional<uint64_t> marker;
  } cases[] = {
      {"+5", std::nullopt, 5}, {"5", 7, 7}, {"9", 7, 9}, {"+", std::nullopt, std::nullopt},
      {"-1", std::nullopt, std::nullopt}, {"x", 3, 3}, {"18446744073709551616", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    w->facts["hidden"] = parse_json(std::string(R"({"status": "idle", "turn": 12, "labels": {"mirvo.seen": ")") +
                                    c.label + R"("}})");
    // Removes the previous row's local write, which would otherwise compete with this row's label.
    w->seen_writes.erase("hidden");
    if (c.local) w->seen_writes["hidden"] = *c.local;
    w->tend_terminals(false);
    EXPECT_EQ(w->model.agents.at("hidden").seen_turn, c.marker) << c.label;
    EXPECT_EQ(w->model.agents.at("hidden").turn, 12u);
  }
  w->facts.clear();
  w->tend_terminals(false);
  EXPECT_TRUE(w->seen_writes.empty()) << "entries of terminals no longer listed go";
}

TEST_F(Tending, RootAgentFollowsAtMost32Parents) {
  for (int i = 1; i <= 40; ++i) w->facts["a" + std::to_string(i)] = Value::object();
  // Stops before 40, so a40 has no parent and ends the chain. From a1, 32 steps lead to a33, where
  // the walk gives up; from a39 a single step reaches the true root.
  for (int i = 1; i < 40; ++i) w->facts["a" + std::to_string(i)].set("parent", "a" + std::to_string(i + 1));
  EXPECT_EQ(w->root_agent("a1"), "a33");
  EXPECT_EQ(w->root_agent("a39"), "a40");
  // A terminal that is its own parent must not hang the walk; the step limit also bounds cycles.
  w->facts["loop"] = parse_json(R"({"parent": "loop"})");
  EXPECT_EQ(w->root_agent("loop"), "loop");
  EXPECT_EQ(w->root_agent("unknown"), "unknown");
}

TEST_F(Tending, AgentQueries) {
  EXPECT_EQ(window::agent_name("claude"), "Claude Code");
  EXPECT_EQ(window::agent_name("dsh-tui"), "DeepSeek Harness");
  EXPECT_EQ(window::agent_name("vim"), "vim");
  EXPECT_EQ(w->shown_agent(), std::nullopt);
  report({{"hidden", "working"}, {"child", "idle"}});
  w->tend_terminals(false);
  EXPECT_EQ(w->agent_order(), (std::vector<std::string>{"hidden", "child"}));
  EXPECT_EQ(w->shown_agent(), "hidden") << "the focused pane is no agent: the first of the order";
  w->focus_agent("child");
  EXPECT_EQ(w->model.focused_pane(), "p3");
  EXPECT_EQ(w->shown_agent(), "child");
  // Moving the pane focus directly does not change the focused agent, unlike focus_agent above,
  // which moved both.
  w->model.focus_pane("p2");
  EXPECT_EQ(w->shown_agent(), "child") << "the focused agent first";
  // No pass runs after this, so shown_agent has to consult the facts themselves and not only what
  // the last pass stored.
  w->facts.erase("child");
  EXPECT_EQ(w->shown_agent(), "hidden") << "a focused agent no longer listed is passed over";
  w->sync();
  // The first argument is a key into terms and the second an address. An unknown key falls back to
  // the view showing the address, a known key works with an unknown address, and null comes back
  // when neither matches.
  EXPECT_EQ(w->agent_view("zz", "hidden"), w->terms.at("p2").view.get());
  EXPECT_EQ(w->agent_view("p3", "nowhere"), w->terms.at("p3").view.get());
  EXPECT_EQ(w->agent_view("zz", "nowhere"), nullptr);
}

// Puts the order scripts set back as it was.
struct RestoreAgentOrder {
  std::vector<std::string> saved = mods::stored_agent_order();
  // Runs on every exit from the test, including a failed ASSERT. The stored order is not part of
  // the window, so it would otherwise carry over into later tests.
  ~RestoreAgentOrder() { mods::set_agent_order(saved); }
};

TEST(AgentOrder, TheScriptsOrderFirstThenTheRestInModelOrder) {
  RestoreAgentOrder restore;
  using List = std::vector<std::string>;
  // Stored names that are not given are skipped, and given names that are not stored follow in
  // their own order: stored gone, C with given A, B, C yields C, A, B. Duplicates on either side
  // collapse to one entry, and nothing given yields nothing.
  const struct {
    List stored;
    List given;
    List expected;
  } cases[] = {
      {{}, {"A", "B", "C"}, {"A", "B", "C"}},
      {{"B", "A"}, {"A", "B", "C"}, {"B", "A", "C"}},
      {{"gone", "C"}, {"A", "B", "C"}, {"C", "A", "B"}},
      {{"B", "B"}, {"A", "B", "A"}, {"B", "A"}},
      {{"A"}, {}, {}},
  };
  for (const auto& c : cases) {
    mods::set_agent_order(c.stored);
    EXPECT_EQ(mods::agent_order(c.given), c.expected) << ::testing::PrintToString(c.stored);
  }
}

TEST_F(Tending, AgentNextAndPrevFollowTheOrderScriptsSet) {
  RestoreAgentOrder restore;
  report({{"seen", "idle"}, {"hidden", "working"}, {"child", "idle"}});
  w->tend_terminals(false);
  EXPECT_EQ(w->agent_order(), (std::vector<std::string>{"seen", "hidden", "child"})) << "model order";
  // "elsewhere" is no agent of this window and drops out; "hidden" is not named and so goes last.
  mods::set_agent_order({"child", "elsewhere", "seen"});
  EXPECT_EQ(w->agent_order(), (std::vector<std::string>{"child", "seen", "hidden"}));
  w->focus_agent("child");
  std::vector<std::string> stepped;
  // Three steps through three agents come back to the start, which shows that next wraps from the
  // last to the first. The prev below wraps the other way, from "child" to "hidden".
  for (int i = 0; i < 3; ++i) {
    w->run("agent.next", Value());
    stepped.push_back(w->shown_agent().value_or(""));
  }
  EXPECT_EQ(stepped, (std::vector<std::string>{"seen", "hidden", "child"}));
  w->run("agent.prev", Value());
  EXPECT_EQ(w->shown_agent(), "hidden");
}

TEST_F(Tending, LostViewsAttachAgainAndLearnTheirSettings) {
  // Creates the views; before this there is no entry for p1 to look up.
  w->sync();
  auto* view = dynamic_cast<FakeView*>(w->terms.at("p1").view.get());
  ASSERT_NE(view, nullptr);
  view->stream_lost = true;
  w->facts["seen"] = parse_json(
      R"({"pid": 42, "foreground": {"cwd": "/src"}, "labels": {"mirvo.right-click": "program"}})");
  w->tend_terminals(false);
  EXPECT_EQ(view->reattached, 1);
  EXPECT_TRUE(view->right_click_to_program);
  EXPECT_EQ(view->told, "/src");
  // Replaces the whole record, so the pid and the folder are gone while the label changes. The
  // setting is still applied although no attach happens.
  w->facts["seen"] = parse_json(R"({"labels": {"mirvo.right-click": "menu"}})");
  w->tend_terminals(false);
  EXPECT_EQ(view->reattached, 1) << "no pid: the terminal is not running";
  EXPECT_FALSE(view->right_click_to_program);
}

TEST_F(Tending, VanishedPanesAreCheckedOnceAtATime) {
  w->tend_terminals(false);
  ASSERT_TRUE(w->closed_check_running);
  // Tends again while the first check is still waiting. A second check would raise the count below
  // from 3 to 6.
  w->tend_terminals(false);
  core->answers["terminal.get"].push_back(parse_json(R"({"reason": "killed"})"));
  // Answers are used in model order, so this one is for "hidden". A failed call does not show that
  // the terminal ended, so its pane stays, while killed and exited remove theirs.
  core->answers["terminal.get"].push_back(std::unexpected(support::Error("terminal.get: lost the core")));
  core->answers["terminal.get"].push_back(parse_json(R"({"reason": "exited"})"));
  executor->pump();
  EXPECT_EQ(core->count("terminal.get"), 3u) << "one check for three panes";
  EXPECT_FALSE(w->closed_check_running);
  EXPECT_FALSE(w->model.pane_of("seen"));
  EXPECT_TRUE(w->model.pane_of("hidden"));
  EXPECT_FALSE(w->model.pane_of("child"));
}

}  // namespace window_tending_test
