#include "src/model/summary.h"

#include <gtest/gtest.h>

#include "tests/app/model/model_fixture.h"

// A namespace of its own: the using-declarations below stay apart from other test files.
namespace summary_test {

namespace model = mirvo_app::model;
namespace json = support::json;
using model_test::mod;
using model_test::space;
using model_test::tab;
using model_test::term;

// An agent record as a terminal report would leave it.
void summary_agent(model::Model& m, const std::string& address, const char* word, uint64_t changed_at) {
  model::Agent a;
  a.word = word;
  a.changed_at = changed_at;
  m.agents[address] = a;
}

TEST(Summaries, SpacesAndTabsAsScriptsReadThem) {
  model::Model m;
  m.spaces.push_back(space("sp1",
                           {tab("tb1", {term("p1", "t1"), term("p2", "t2"), term("p3", "t3")}),
                            tab("tb2", {mod("m1"), term("p4", "t4")}, "logs")},
                           "", "/home/ann/work"));
  m.spaces.push_back(space("studio/sp2", {}, "remote", "/srv"));
  m.spaces[1].machine = "studio";
  m.active = "sp1";
  m.spaces[0].active = "tb1";
  m.spaces[0].tabs[0].focused = "p2";
  m.spaces[0].tabs[0].zoomed = "p2";
  m.spaces[0].tabs[1].settled = 4242;
  summary_agent(m, "t1", "working", 1000);
  summary_agent(m, "t2", "working", 3000);
  summary_agent(m, "t3", "done", 5000);
  m.agents["t3"].seen = false;
  summary_agent(m, "t4", "idle", 0);
  m.folders["t2"] = model::FolderInfo{"/home/ann/src/app", "feature/x"};

  EXPECT_EQ(json::to_string(model::space_summaries(m, "/home/ann")),
            R"([{"id":"sp1","index":1,"name":"work","named":false,"folder":"/home/ann/work","machine":null,)"
            R"("branch":"feature/x","active":true,"status":"done","tabs":[)"
            R"({"id":"tb1","index":1,"name":"1","named":false,"active":true,"status":"done","panes":3,)"
            R"("zoomed":true,"settled":false,"settled_at":null,"changed_at":5000,"working_since":1000},)"
            R"({"id":"tb2","index":2,"name":"logs","named":true,"active":false,"status":"idle","panes":2,)"
            R"("zoomed":false,"settled":true,"settled_at":4242,"changed_at":null,"working_since":null}]},)"
            R"({"id":"studio/sp2","index":2,"name":"remote","named":true,"folder":"/srv","machine":"studio",)"
            R"("branch":null,"active":false,"status":null,"tabs":[]}])");
}

TEST(Summaries, ActiveMarksFollowTheirOwnFallbacks) {
  model::Model m;
  m.spaces.push_back(space("sp1", {tab("tb1", {mod("m1")}), tab("tb2", {})}));
  m.spaces[0].active = "removed tab";
  m.active = "removed space";

  const json::Value s = model::space_summary(m, m.spaces[0], 1, "/home/ann");
  // No space is active while the model's active id names a space that is gone ...
  EXPECT_EQ(*s.find("active"), json::Value(false));
  // ... but a space always has an active tab: the first when its own id names none.
  const json::Value& tabs = *s.find("tabs");
  EXPECT_EQ(*(*tabs.as_array())[0].find("active"), json::Value(true));
  EXPECT_EQ(*(*tabs.as_array())[1].find("active"), json::Value(false));
  // A tab of mods only has panes but no status, and no branch comes from a mod pane.
  EXPECT_EQ(json::to_string(*(*tabs.as_array())[0].find("panes")), "1");
  EXPECT_TRUE((*tabs.as_array())[0].find("status")->is_null());
  EXPECT_TRUE(s.find("branch")->is_null());
}

}  // namespace summary_test
