// The other layouts' mods through the harness: the Terminals layout's bar and pane header, and
// the retro desktop's roles and key commands.
#include <filesystem>

#include "src/mods/app_dir.h"
#include "tests/app/mod_scripts/mod_harness.h"

using mod_harness::ModHarness;

namespace {

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// One space "api" with two tabs: an agent at work in ~/src/api, and a plain shell.
constexpr std::string_view kSpaces = R"([{"id":"s1","index":1,"name":"api","named":true,"folder":"","machine":null,
  "branch":null,"active":true,"status":"working","tabs":[
  {"id":"t1","index":1,"name":"1","named":false,"active":true,"status":"working","panes":1,"zoomed":false,
   "settled":false,"settled_at":null,"changed_at":null,"working_since":null},
  {"id":"t2","index":2,"name":"logs","named":true,"active":false,"status":"idle","panes":1,"zoomed":false,
   "settled":false,"settled_at":null,"changed_at":null,"working_since":null}]}])";

std::string panes_in(const std::string& home) {
  return R"([{"pane":"p1","terminal":"a1","tab":"t1","title":")" + home + R"(/src/api","cwd":")" + home +
         R"(/src/api","focused":true,"zoomed":false,"program":{"key":"claude","name":"Claude Code",
          "icon":"icons/claude.svg","tint":true,"tile":"tile","color":"#d97757","shell":false,"agent":true}},
         {"pane":"p2","terminal":"a2","tab":"t2","title":"tail -f server.log","cwd":")" + home +
         R"(/logs","focused":false,"zoomed":true,"program":{"key":"shell","name":"bash","icon":null,"tint":false,
          "tile":null,"color":null,"shell":true,"agent":false}}])";
}

}  // namespace

TEST_F(ModHarness, TheTerminalsBarShowsTheSpaceChipTabPillsAndItsFixedColours) {
  ASSERT_TRUE(load("terminals-bar"));
  const std::string home_folder = mirvo_app::mods::home_dir();
  publish("spaces", kSpaces);
  publish("panes", panes_in(home_folder));
  publish("window", R"({"platform":"linux","titlebar":"none","buttons":false,"maximized":false,
                        "fullscreen":false,"active":true})");
  std::string text = render();
  EXPECT_TRUE(has(text, "stack.svg")) << text;
  EXPECT_TRUE(has(text, "api")) << "the space chip names the active space\n" << text;
  EXPECT_TRUE(has(text, "Claude Code")) << "a tab nobody named shows its program\n" << text;
  EXPECT_TRUE(has(text, "logs")) << text;
  EXPECT_TRUE(has(text, "~/src/api")) << "the folder with ~\n" << text;
  EXPECT_TRUE(has(text, "#d97757")) << "the tile in the program's colour\n" << text;
  EXPECT_TRUE(has(text, "#1d1f22")) << "the tray colour\n" << text;
  EXPECT_TRUE(has(text, "#34373c")) << "the active tab\n" << text;
  EXPECT_TRUE(has(text, "dot-t1")) << "working shows a status dot\n" << text;
  EXPECT_FALSE(has(text, "dot-t2")) << "idle shows none\n" << text;
  EXPECT_TRUE(has(text, "command.svg")) << text;
  EXPECT_TRUE(has(text, "plus.svg")) << text;
  EXPECT_FALSE(has(text, "win-close.svg")) << "the window manager draws the buttons\n" << text;

  publish("window", R"({"platform":"linux","titlebar":"none","buttons":true,"maximized":true,
                        "fullscreen":false,"active":true})");
  text = render();
  EXPECT_TRUE(has(text, "win-min.svg")) << text;
  EXPECT_TRUE(has(text, "win-restore.svg")) << "maximized: restore\n" << text;
  EXPECT_TRUE(has(text, "win-close.svg")) << text;
}

TEST_F(ModHarness, TheTerminalsPaneHeaderShowsTheFolderOnlyWhereTheTitleDoesNotSayIt) {
  const std::string home_folder = mirvo_app::mods::home_dir();
  publish("panes", panes_in(home_folder));
  ASSERT_TRUE(load("terminals-pane", *support::json::parse(R"({"pane":"p1","terminal":"a1"})")));
  std::string text = render();
  EXPECT_TRUE(has(text, home_folder + "/src/api")) << text;
  EXPECT_FALSE(has(text, "~/src/api")) << "a title that is a path needs no folder\n" << text;
  EXPECT_TRUE(has(text, "#e8e9eb")) << "focused title\n" << text;
  EXPECT_TRUE(has(text, "#5d6168")) << "the icons' colour\n" << text;
}

TEST_F(ModHarness, TheTerminalsPaneHeaderOfAnUnfocusedPaneWithAProgramTitle) {
  const std::string home_folder = mirvo_app::mods::home_dir();
  publish("panes", panes_in(home_folder));
  ASSERT_TRUE(load("terminals-pane", *support::json::parse(R"({"pane":"p2","terminal":"a2"})")));
  std::string text = render();
  EXPECT_TRUE(has(text, "tail -f server.log")) << text;
  EXPECT_TRUE(has(text, "~/logs")) << text;
  EXPECT_TRUE(has(text, "#a9adb3")) << "unfocused title\n" << text;
}
