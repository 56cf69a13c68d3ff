// The agents list through the harness: priority sections, a done agent looked at keeps its rank
// until the focus leaves it, and the order it publishes for agent.next.
#include <string>
#include <utility>
#include <vector>

#include "src/mods/agent_order.h"
#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::ModHarness;

namespace {

// Two records, of which only t1's status and focused flag vary. t2 is fixed as working, unfocused
// and in space "beta", and its seq of 2 beats t1's 1, so in a shared section t2 comes first.
std::string agents_json(const char* a_status, bool a_focused) {
  return std::string(R"([{"address":"t1","pane":"p1","space":"s1","space_name":"alpha","tab":"tb1","tab_index":1,
    "tab_name":"1","status":")") + a_status + R"(","app":null,"program":{"key":"claude","name":"Claude Code",
    "icon":null,"tint":false,"tile":null,"color":null,"shell":false,"agent":true},"title":"","seq":1,"pinned":false,
    "focused":)" + (a_focused ? "true" : "false") + R"(},
   {"address":"t2","pane":"p2","space":"s2","space_name":"beta","tab":"tb2","tab_index":1,"tab_name":"1",
    "status":"working","app":null,"program":{"key":"claude","name":"Claude Code","icon":null,"tint":false,"tile":null,
    "color":null,"shell":false,"agent":true},"title":"","seq":2,"pinned":false,"focused":false}])";
}

// Whether `a` shows before `b` in the text.
bool before(const std::string& text, std::string_view a, std::string_view b) {
  // Both texts have to be there. npos is the largest size_t, so without the checks a missing `b`
  // would count as coming after `a`.
  const size_t i = text.find(a), j = text.find(b);
  return i != std::string::npos && j != std::string::npos && i < j;
}

}  // namespace

// Takes t1 through three states: done and not focused, idle with the focus on it, then idle after
// the focus went to t2.
TEST_F(ModHarness, ADoneAgentLookedAtStaysDoneUntilTheFocusLeaves) {
  ASSERT_TRUE(load("agents"));
  publish("agents", agents_json("done", false));
  std::string text = render();
  // The chained pairs pin the whole layout: the Done heading, its row alpha, the Working heading,
  // its row beta.
  EXPECT_TRUE(before(text, "Done", "alpha") && before(text, "alpha", "Working") && before(text, "Working", "beta"))
      << text;
  EXPECT_EQ(mirvo_app::mods::stored_agent_order(), (std::vector<std::string>{"t1", "t2"}));

  // The focus reaches t1 while its last published status is still "done", and only then does the
  // status turn to "idle". That order is what makes the row count as looked at while done.
  publish("focused", R"({"space":"s1","tab":"tb1","pane":"p1","terminal":"t1","shown":null,"agent":"t1","cwd":null})");
  publish("agents", agents_json("idle", true));
  text = render();
  EXPECT_TRUE(before(text, "Done", "alpha")) << "looked at while done: still done\n" << text;
  // With a capital this matches the section heading, not the lower-case status value.
  EXPECT_EQ(text.find("Idle"), std::string::npos) << text;

  // Only the focus is published here. The agents records still say that t1 is idle and focused, so
  // the row has to move on the new "focused" value alone. t1 drops from Done to Idle, which lies
  // below Working, and the stored order turns round to t2, t1.
  publish("focused", R"({"space":"s2","tab":"tb2","pane":"p2","terminal":"t2","shown":null,"agent":"t2","cwd":null})");
  text = render();
  EXPECT_TRUE(before(text, "Working", "beta") && before(text, "Idle", "alpha")) << "the focus left it\n" << text;
  EXPECT_EQ(mirvo_app::mods::stored_agent_order(), (std::vector<std::string>{"t2", "t1"}));
  // The order is kept outside the fixture, so it is emptied here; otherwise t2, t1 would still be
  // stored when the next test starts.
  mirvo_app::mods::set_agent_order({});
}

// Nothing is published, so this renders the list before any agents value exists.
TEST_F(ModHarness, NoAgentsSaysWhereTheyComeFrom) {
  ASSERT_TRUE(load("agents"));
  const std::string text = render();
  const size_t note = text.find("No agent status yet. Agents show up here when they report their status.");
  // This has to stop the test: the search backwards and the cut below both use `note` as a
  // position.
  ASSERT_NE(note, std::string::npos);
  // Written in "muted", which reads on the sidebar in both appearances ("dim" does not).
  const size_t line = text.rfind("div", note);
  // The cut runs from the nearest "div" before the note up to the note, so it holds that element's
  // own style and a muted colour elsewhere does not count.
  EXPECT_NE(text.substr(line, note - line).find(mirvo_app::settings::colors()->at("muted")), std::string::npos)
      << text.substr(line, note - line);
}

// Long lists build only the rows in view, as laid out, and the wheel brings the rest.
TEST_F(ModHarness, TheSidebarListsBuildOnlyTheRowsInViewAndScroll) {
  // One row per mod with a long list. `slot` is the shared value the records go to, `record`
  // builds the JSON for row i, and `list` is the id of the element that is laid out and scrolled.
  struct Case {
    const char* mod;
    const char* slot;
    std::string (*record)(int);
    const char* list;
    const char* first;  // the ids of the first and the last row, quoted as the text has them
    const char* last;
  };
  const Case cases[] = {
      {"agents", "agents",
       [](int i) {
         // The sequence number falls as i grows, from 99 for row 1 to 40 for row 60. All are
         // working, and the higher number shows first, so t1 is the top row and t60 the bottom
         // one.
         const std::string n = std::to_string(i);
         return R"({"address":"t)" + n + R"(","pane":"p)" + n + R"(","space":"s)" + n + R"(","space_name":"space )" + n +
                R"(","tab":"tb)" + n + R"(","tab_index":1,"tab_name":"1","status":"working","app":null,"program":null,)"
                R"("title":"","seq":)" + std::to_string(100 - i) + R"(,"pinned":false,"focused":false})";
       },
       "agent-list", "\"agent-t1\"", "\"agent-t60\""},
      {"spaces", "spaces",
       [](int i) {
         const std::string n = std::to_string(i);
         return R"({"id":"s)" + n + R"(","index":)" + n + R"(,"name":"space )" + n +
                R"(","named":true,"folder":"","machine":null,"branch":null,"active":false,"status":null,"tabs":[]})";
       },
       "space-list", "\"space-s1\"", "\"space-s60\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mod);
    ASSERT_TRUE(load(c.mod));
    std::string records = "[";
    for (int i = 1; i <= 60; ++i) records += (i > 1 ? "," : "") + c.record(i);
    publish(c.slot, records + "]");
    // At 30 px a row, 60 rows take 1800 px. A height of 300 shows about ten of them, so the last
    // row is far out of view.
    ASSERT_TRUE(laid_out(c.list, 250, 300));
    std::string text = render();
    // The closing quote in the id matters: without it "agent-t1" would also match "agent-t10".
    EXPECT_NE(text.find(c.first), std::string::npos) << text;
    EXPECT_EQ(text.find(c.last), std::string::npos) << "60 rows of 30 px do not fit in 300\n" << text;

    // Far more than the 1500 px there are to scroll, so the list has to stop at its end. A
    // negative amount goes down, a positive one back up.
    ASSERT_TRUE(wheel(c.list, -100000));
    text = render();
    EXPECT_NE(text.find(c.last), std::string::npos) << "scrolled to the end\n" << text;
    EXPECT_EQ(text.find(c.first), std::string::npos) << text;
    ASSERT_TRUE(wheel(c.list, 100000));
    EXPECT_NE(render().find(c.first), std::string::npos);
    // The next case loads another mod into the same fixture, so this copy is closed and its view
    // dropped first.
    host->close(*view, 0);
    view.reset();
  }
}

namespace {

// The terminals with agent t1's sub-agents `kids` (address and status) among them.
std::string terminals_with(const std::vector<std::pair<std::string, std::string>>& kids) {
  // t1 is idle here too, so whatever lifts it out of Idle comes from a sub-agent.
  std::string terminals = R"([{"address":"t1","status":"idle"},{"address":"t2","status":"working"})";
  for (const auto& [address, status] : kids)
    terminals += R"(,{"address":")" + address + R"(","name":"helper )" + address + R"(","parent":"t1","status":")" +
                 status + R"("})";
  return terminals + "]";
}

}  // namespace

TEST_F(ModHarness, AnAgentRanksByItsMostUrgentSubAgent) {
  struct Case {
    const char* kid_status;
    const char* section;  // where the parent shows
  };
  // Blocked and error lift the idle parent to Needs you, and working lifts it to Working. A done
  // sub-agent does not lift it: the parent stays in Idle.
  const Case cases[] = {
      {"blocked", "Needs you"}, {"error", "Needs you"}, {"working", "Working"}, {"done", "Idle"}, {"idle", "Idle"},
  };
  ASSERT_TRUE(load("agents"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kid_status);
    // t1.a stays idle in each case and only t1.b changes, so the parent has to take the more
    // urgent of the two. The same copy stays loaded, and each publish replaces the case before.
    publish("terminals", terminals_with({{"t1.a", "idle"}, {"t1.b", c.kid_status}}));
    publish("agents", agents_json("idle", false));
    const std::string text = render();
    EXPECT_TRUE(before(text, c.section, "\"alpha\"")) << text;
    // Working beside t2: the higher sequence number first.
    if (std::string_view(c.section) == "Working") EXPECT_TRUE(before(text, "\"beta\"", "\"alpha\"")) << text;
    EXPECT_EQ(text.find("\"agent-t1.a\""), std::string::npos) << "a sub-agent is no row of its own\n" << text;
  }
}

TEST_F(ModHarness, SubAgentsShowUnderTheirAgentFoldAndOpenAPeek) {
  ASSERT_TRUE(load("agents"));
  publish("terminals", terminals_with({{"t1.a", "working"}, {"t1.b", "blocked"}}));
  publish("agents", agents_json("idle", false));
  std::string text = render();
  // Each sub-agent's id comes before its branch sign, with "└" for the last one. The blocked t1.b
  // stays below the working t1.a, so urgency ranks the parent without reordering these rows.
  EXPECT_TRUE(before(text, "\"agent-t1\"", "\"sub-t1.a\"") && before(text, "\"sub-t1.a\"", "\"├\"") &&
              before(text, "\"├\"", "\"sub-t1.b\"") && before(text, "\"sub-t1.b\"", "\"└\""))
      << text;
  ASSERT_TRUE(click("sub-t1.b"));
  // The peek alone is expected, so a click on a sub-agent's row must not run its parent's click as
  // well. The empty list expected after the fold shows that each call gives only what ran since
  // the last one.
  EXPECT_EQ(commands_run(), std::vector<std::string>{R"(terminal.peek {"terminal":"t1.b"})"});
  // Folded: the count in the most urgent colour, no sub-agent rows, and the parent's click not run.
  ASSERT_TRUE(click("fold-t1"));
  EXPECT_EQ(commands_run(), std::vector<std::string>{});
  text = render();
  EXPECT_EQ(text.find("\"sub-t1.a\""), std::string::npos) << text;
  const size_t fold = text.find("\"fold-t1\"");
  ASSERT_NE(fold, std::string::npos) << text;
  // The search starts at the fold control, so a "2" earlier in the text cannot stand in for the
  // count of the two sub-agents.
  const size_t count = text.find("text \"2\"", fold);
  EXPECT_NE(count, std::string::npos) << text;
  mirvo_app::mods::set_agent_order({});
}
