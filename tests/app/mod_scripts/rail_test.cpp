// The sidebar narrower than 160 px is a rail in every block of it, however it got there; its
// toggle narrows it and widens it back to the width it had.
#include <string>
#include <vector>

#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::ModHarness;

namespace {

std::string sidebar_of(int px) {
  return R"({"id":"root","children":[{"id":"sidebar","size":{"px":)" + std::to_string(px) + R"(},"children":[]}]})";
}

}  // namespace

TEST_F(ModHarness, BelowOneHundredSixtyPixelsEveryBlockIsARail) {
  struct Case {
    const char* mod;
    const char* props;
    const char* slot;
    const char* records;
    const char* wide;  // a text only the wide sidebar shows
    const char* rail;  // a text only the rail shows, if any
  };
  const Case cases[] = {
      {"spaces", "null", "spaces",
       R"([{"id":"s1","index":1,"name":"api","named":true,"folder":"","machine":null,"branch":null,"active":true,
            "status":"blocked","tabs":[]}])",
       "\"api\"", "\"1\""},
      {"agents", "null", "agents",
       R"([{"address":"t1","pane":"p1","space":"s1","space_name":"alpha","tab":"tb1","tab_index":1,"tab_name":"1",
            "status":"working","app":null,"program":null,"title":"","seq":1,"pinned":false,"focused":false}])",
       "\"alpha\"", "\"1\""},
      {"workspace-chrome", R"({"footer":true})", nullptr, nullptr, "\"Add machine\"", nullptr},
      {"workspace-chrome", "null", nullptr, nullptr, "\"search\"", "panel-left.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mod) + " " + c.props);
    ASSERT_TRUE(load(c.mod, support::json::parse(c.props).value()));
    if (c.slot) publish(c.slot, c.records);
    // Dragged from wide to narrow and back.
    for (int px : {300, 159, 120, 160}) {
      SCOPED_TRACE(px);
      publish("layout", sidebar_of(px));
      const std::string text = render();
      const bool rail = px < 160;
      EXPECT_EQ(text.find(c.wide) != std::string::npos, !rail) << text;
      if (c.rail) EXPECT_EQ(text.find(c.rail) != std::string::npos, rail) << text;
    }
    host->close(*view, 0);
    view.reset();
  }
}

TEST_F(ModHarness, TheToggleNarrowsTheSidebarAndWidensItBackToItsWidth) {
  ASSERT_TRUE(load("workspace-chrome"));
  // Dragged narrow with no width remembered: the toggle widens it to 268.
  publish("layout", sidebar_of(120));
  ASSERT_TRUE(click("toggle"));
  EXPECT_EQ(commands_run(), std::vector<std::string>{R"(layout.resize {"id":"sidebar","px":268})"});
  // Dragged to 330, narrowed by the toggle to 44 on Linux; dragged a little wider, still a rail,
  // the toggle brings the 330 back.
  publish("layout", sidebar_of(330));
  ASSERT_TRUE(click("toggle"));
  EXPECT_EQ(commands_run(), std::vector<std::string>{R"(layout.resize {"id":"sidebar","px":44})"});
  EXPECT_EQ(support::json::to_string(*mirvo_app::mods::shared_store()->get("sidebar.width")), "330");
  EXPECT_EQ(support::json::to_string(*mirvo_app::mods::shared_store()->get("sidebar.collapsed")), "true");
  publish("layout", sidebar_of(90));
  ASSERT_TRUE(click("toggle"));
  EXPECT_EQ(commands_run(), std::vector<std::string>{R"(layout.resize {"id":"sidebar","px":330})"});
  EXPECT_EQ(support::json::to_string(*mirvo_app::mods::shared_store()->get("sidebar.collapsed")), "false");
}
