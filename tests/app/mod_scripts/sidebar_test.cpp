// The sidebar's mods through the harness: space colours, the status line's palette hint.
#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::ModHarness;

// The mod picks the colours while it renders and keeps them under "space.colors" in the shared
// store, so each check of the store has to follow a render of the list just published.
TEST_F(ModHarness, NewSpacesTakeTheLeastUsedColourAndGoneOnesAreDropped) {
  ASSERT_TRUE(load("spaces"));
  publish("spaces", R"([{"id":"s1","index":1,"name":"api","named":true,"folder":"","machine":null,"branch":null,
                        "active":true,"status":null,"tabs":[]},
                       {"id":"s2","index":2,"name":"~","named":false,"folder":"","machine":null,"branch":null,
                        "active":false,"status":null,"tabs":[]},
                       {"id":"s3","index":3,"name":"web","named":true,"folder":"","machine":null,"branch":null,
                        "active":false,"status":null,"tabs":[]}])");
  const std::string text = render();
  EXPECT_NE(text.find("api"), std::string::npos) << text;
  // The store holds palette names and the drawing holds their hex values, so both are checked:
  // s1's "ansi6" shows as #22a99a.
  EXPECT_NE(text.find("#22a99a"), std::string::npos) << "the first avatar in ansi6\n" << text;
  auto colors = mirvo_app::mods::shared_store()->get("space.colors");
  ASSERT_TRUE(colors);
  EXPECT_EQ(support::json::to_string(*colors), R"({"s1":"ansi6","s3":"ansi3"})") << "\"~\" gets none";

  // A space that went loses its entry; the next one takes the colour used least, the first on a tie.
  publish("spaces", R"([{"id":"s3","index":1,"name":"web","named":true,"folder":"","machine":null,"branch":null,
                        "active":true,"status":null,"tabs":[]},
                       {"id":"s4","index":2,"name":"ops","named":true,"folder":"","machine":null,"branch":null,
                        "active":false,"status":null,"tabs":[]}])");
  (void)render();
  // s3 keeps ansi3 although its index went from 3 to 1, so colours follow the id and not the
  // place. Dropping s1 leaves ansi6 unused again, and s4 gets it.
  EXPECT_EQ(support::json::to_string(*mirvo_app::mods::shared_store()->get("space.colors")),
            R"({"s3":"ansi3","s4":"ansi6"})");
}

TEST_F(ModHarness, TheStatusHintShowsThePaletteKeyAsBound) {
  ASSERT_TRUE(load("workspace-status"));
  // Both agents count towards the total, but only the blocked one needs the user: two agents, one
  // of them waiting.
  publish("agents", R"([{"address":"t1","status":"blocked"},{"address":"t2","status":"working"}])");
  std::string text = render();
  EXPECT_NE(text.find("Ctrl+Shift+P  commands"), std::string::npos) << text;
  EXPECT_NE(text.find("2 agents"), std::string::npos) << text;
  EXPECT_NE(text.find("1 needs you"), std::string::npos) << text;
  publish("agents", R"([{"address":"t1","status":"working"}])");
  EXPECT_NE(render().find("· 1 agent\""), std::string::npos) << "one agent, not \"1 agents\"";
  // These bindings name no key for the palette, so the hint must lose its key and keep the word
  // "commands".
  write("keys.json", R"({"global": {"ctrl-shift-x": "tab.new"}})");
  text = render();
  EXPECT_EQ(text.find("Ctrl+Shift+P"), std::string::npos) << text;
  EXPECT_NE(text.find("commands"), std::string::npos) << text;
}
